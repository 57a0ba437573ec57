/*
 * Keeps the grid's observers in one shared registry and passes each emitted event to it.
 */
#include "switcher-views/SwitcherGridEvent.h"

#include "services/SinkRegistry.h"

namespace velmor {

namespace {

SinkRegistry<SwitcherGridObserver>& observers()
{
    // Built on first use, so observers can be added even during static initialisation.
    static SinkRegistry<SwitcherGridObserver> registry;
    return registry;
}

} // namespace

int addGridObserver(SwitcherGridObserver observer) { return observers().add(std::move(observer)); }

void removeGridObserver(int token) { observers().remove(token); }

bool gridTraceActive() { return !observers().isEmpty(); }

void emitGridEvent(const SwitcherGridEvent& event) { observers().call(event); }

} // namespace velmor
