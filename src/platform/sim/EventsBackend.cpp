#include "platform/sim/EventsBackend.h"

#include "platform/sim/Desktop.h"

namespace velmor::sim {

events::ModifierFlags EventsBackend::currentModifierFlags()
{
    return desktop.withWorld([](const World& w) { return w.modifierFlags; });
}

} // namespace velmor::sim
