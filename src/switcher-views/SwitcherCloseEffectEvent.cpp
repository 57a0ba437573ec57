/*
 * Keeps the close effects' observers in a single registry, which also tells the trace helper
 * whether an event is worth building.
 */
#include "switcher-views/SwitcherCloseEffectEvent.h"

#include "services/SinkRegistry.h"

namespace velmor {

namespace {

SinkRegistry<SwitcherCloseEffectObserver>& observers()
{
    // Built on first use, so it exists however early an observer is added.
    static SinkRegistry<SwitcherCloseEffectObserver> registry;
    return registry;
}

} // namespace

int addCloseEffectObserver(SwitcherCloseEffectObserver observer) { return observers().add(std::move(observer)); }

void removeCloseEffectObserver(int token) { observers().remove(token); }

bool closeEffectTraceActive() { return !observers().isEmpty(); }

void emitCloseEffectEvent(const SwitcherCloseEffectEvent& event) { observers().call(event); }

} // namespace velmor
