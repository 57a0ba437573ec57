/*
 * Turns flags-changed events from two monitors into one value and a change signal. Both monitors
 * share one handler, which posts the raw flags to the main queue, where receive() compares them
 * with the last value and signals only a difference.
 */
#include "tutorial/ModifierFlagsObserver.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/events/EventTypes.h"

#include <QPointer>

namespace velmor {

ModifierFlagsObserver::~ModifierFlagsObserver() { stop(); }

void ModifierFlagsObserver::start()
{
    stop();
    const events::EventMask mask = events::eventMask(events::kEventFlagsChanged);
    // The handlers outlive nothing: a monitor's late event finds the observer gone and is dropped.
    QPointer<ModifierFlagsObserver> weak(this);
    auto deliver = [weak](events::ModifierFlags rawFlags) {
        dispatch::main().async([weak, rawFlags] {
            if (weak) weak->receive(rawFlags);
        });
    };
    global = events::addGlobalMonitor(mask, [deliver](const events::AppEvent& event) { deliver(event.modifierFlags); });
    local = events::addLocalMonitor(mask, [deliver](const events::AppEvent& event) -> std::optional<events::AppEvent> {
        deliver(event.modifierFlags);
        return event;
    });
}

// Leaves heldFlags as it was, so flags() still answers the last value afterwards.
void ModifierFlagsObserver::stop()
{
    global.reset();
    local.reset();
}

void ModifierFlagsObserver::receive(events::ModifierFlags rawFlags)
{
    // Masking comes before the comparison, so events that differ only in device-dependent bits
    // emit nothing.
    const events::ModifierFlags value = rawFlags & events::kDeviceIndependentFlagsMask;
    if (value == heldFlags) return;
    heldFlags = value;
    emit flagsChanged();
}

} // namespace velmor
