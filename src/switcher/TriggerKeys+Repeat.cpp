// Repeating the highlight's step while the trigger is held: the first repeat after the system's
// initial key-repeat delay, then one every 0.28 s, until the trigger key or its modifiers go up.

#include "switcher/TriggerKeys.h"

#include "platform/defaults/Defaults.h"
#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/TriggerKeysHost.h"

#include <cmath>

namespace velmor {

void TriggerKeys::pressTriggerAgain()
{
    keyIsDown = true;
    host.stepSelection();
    armTriggerRepeat();
}

double TriggerKeys::initialKeyRepeatDelay()
{
    const std::optional<QString> text = defaults::string(QStringLiteral("InitialKeyRepeat"));
    if (!text) return triggerRepeatInitialDelayFallback;
    bool ok = false;
    const double value = text->toDouble(&ok);
    // toDouble also takes surrounding white space; the system value is a bare number. A delay of
    // zero or less would repeat at once, and one of many seconds would never repeat while a key is
    // held: both count as unreadable too.
    if (!ok || text->trimmed() != *text || text->isEmpty() || !std::isfinite(value) || value <= 0)
        return triggerRepeatInitialDelayFallback;
    const double delay = value / 60.0;
    return delay > triggerRepeatInitialDelayLimit ? triggerRepeatInitialDelayFallback : delay;
}

bool TriggerKeys::isTriggerHeldForRepeat() const
{
    if (!host.hasPanel() || !keyIsDown) return false;
    if (modifiers == 0) return true;
    const events::ModifierFlags required = modifiers & events::kDeviceIndependentFlagsMask;
    if (required == 0) return false;
    return (events::currentModifierFlags() & required) == required;
}

void TriggerKeys::armTriggerRepeat()
{
    traceEntry(QStringLiteral("armTriggerRepeat"));
    initialRepeatTimer.reset();
    repeatTimer.reset();
    auto weak = weakSelf();
    initialRepeatTimer = std::make_unique<dispatch::Timer>(initialKeyRepeatDelay(), false, [weak](dispatch::Timer&) {
        if (TriggerKeys* t = alive(weak)) t->triggerInitialRepeatFired();
    });
}

void TriggerKeys::triggerInitialRepeatFired()
{
    // The timer is finished; it is let go on the next turn, not inside its own handler.
    if (initialRepeatTimer) dispatch::main().async([done = std::shared_ptr<dispatch::Timer>(std::move(initialRepeatTimer))] {});
    if (!isTriggerHeldForRepeat()) return;
    host.stepSelection();
    startTriggerRepeatTimer();
}

void TriggerKeys::startTriggerRepeatTimer()
{
    repeatTimer.reset();
    auto weak = weakSelf();
    repeatTimer = std::make_unique<dispatch::Timer>(triggerRepeatInterval, true, [weak](dispatch::Timer& timer) {
        TriggerKeys* t = alive(weak);
        if (!t) {
            timer.invalidate();
            return;
        }
        t->triggerRepeatTick();
    });
}

void TriggerKeys::triggerRepeatTick()
{
    if (isTriggerHeldForRepeat()) host.stepSelection();
    else stopTriggerRepeat();
}

void TriggerKeys::stopTriggerRepeat()
{
    if (initialRepeatTimer) initialRepeatTimer->invalidate();
    if (repeatTimer) repeatTimer->invalidate();
    // Either may be the timer whose handler is running now; it goes on the next turn.
    if (initialRepeatTimer || repeatTimer)
        dispatch::main().async([a = std::shared_ptr<dispatch::Timer>(std::move(initialRepeatTimer)),
                                b = std::shared_ptr<dispatch::Timer>(std::move(repeatTimer))] {});
}

void TriggerKeys::handleTriggerKeyUpEvent(const events::AppEvent& event)
{
    const std::optional<events::KeyCode> batchKey = recordedKeyCode(SwitcherActionKey::batchAction);
    if (batchKey && *batchKey == event.keyCode) batchKeyDown = false;
    if (event.keyCode == keyCode && keyIsDown) stopRepeatOnTriggerKeyUp();
}

void TriggerKeys::stopRepeatOnTriggerKeyUp()
{
    keyIsDown = false;
    stopTriggerRepeat();
    appLog(QStringLiteral("[AppWindowSwitcher] 触发主键已抬起，停止按住自动重复"));
}

} // namespace velmor
