#pragma once
#include "platform/events/EventTypes.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

namespace velmor::events {

// Keyboard and mouse state, and later global hot keys, event taps and event monitors.
class Service {
public:
    virtual ~Service() = default;

    // The modifiers held now, apart from any event in flight. Any thread.
    virtual ModifierFlags currentModifierFlags() = 0;
};

} // namespace velmor::events
