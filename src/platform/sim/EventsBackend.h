#pragma once
#include "platform/events/Service.h"

namespace velmor::sim {

class Desktop;

// The simulated keyboard and mouse; for now the modifiers held.
class EventsBackend final : public events::Service {
public:
    explicit EventsBackend(Desktop& desktop) : desktop(desktop) {}

    events::ModifierFlags currentModifierFlags() override;

private:
    Desktop& desktop;
};

} // namespace velmor::sim
