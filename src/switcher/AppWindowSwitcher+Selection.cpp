// Moving the highlight one card and repeating the move while the trigger is held: the first repeat
// after the system's initial key-repeat delay, then one every 0.28 s.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/ThumbnailCapture.h"

#include "platform/defaults/Defaults.h"
#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "switcher/SwitcherActionKey.h"

#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueDict;

void AppWindowSwitcher::moveSelection(int direction)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, direction] {
            if (AppWindowSwitcher* s = alive(weak)) s->moveSelection(direction);
        });
        return;
    }
    traceEntry(QStringLiteral("moveSelection"),
               [&] { return ValueDict{{QStringLiteral("direction"), Value(direction)}}; });
    const int n = int(currentWindows.size());
    if (n == 0) return;
    const std::set<uint32_t> busy = closingWindowIDs();

    int start = currentIndex;
    if (pendingNavigationWindowID) {
        auto it = std::find_if(currentWindows.begin(), currentWindows.end(),
                               [&](const AXWindowInfo& card) { return card.windowID == *pendingNavigationWindowID; });
        if (it != currentWindows.end()) start = int(it - currentWindows.begin());
        else pendingNavigationWindowID.reset();
    }
    int candidate = start;
    for (int step = 0; step < n; ++step) {
        candidate = (((candidate + direction) % n) + n) % n;
        if (!busy.contains(currentWindows[size_t(candidate)].windowID)) break;
    }
    // Every card is closing: nothing is left to highlight.
    if (busy.contains(currentWindows[size_t(candidate)].windowID)) return;

    if (candidate != start && split().isPopupOpen()) {
        split().closeSplitLayoutPopup(true);
        appLog(QStringLiteral("[AppWindowSwitcher] 高亮切换关闭分屏弹窗 index=%1").arg(candidate));
    }

    const int perPage = std::max(1, panelWindows().pageLayout().cardsPerPage);
    manualNavForward = direction > 0;
    const int from = currentIndex;
    bool preload = false;
    if (candidate / perPage != currentIndex / perPage) {
        const int count = int(currentThumbnails.size());
        const int s = std::min(count, (candidate / perPage) * perPage);
        const int e = std::min(count, s + perPage);
        for (int i = s; i < e; ++i)
            if (!currentThumbnails[size_t(i)]) preload = true;
    } else {
        preload = pendingNavigationWindowID.has_value();
    }
    pendingNavigationWindowID.reset();
    currentIndex = candidate;
    reloadSwitcherContent(false);
    if (sessionTrace)
        sessionTrace(SwitcherSessionEvent::moved, ValueDict{{QStringLiteral("from"), Value(from)},
                                                    {QStringLiteral("to"), Value(candidate)},
                                                    {QStringLiteral("direction"), Value(direction)},
                                                    {QStringLiteral("page"), Value(candidate / perPage)}});
    if (preload) thumbnailCapturePart->startTargetQualityPreload(candidate);
}

double AppWindowSwitcher::initialKeyRepeatDelay()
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

bool AppWindowSwitcher::isTriggerHeldForRepeat() const
{
    if (!switcherWindow() || !triggerKeyIsDown) return false;
    if (triggerModifiers == 0) return true;
    const events::ModifierFlags required = triggerModifiers & events::kDeviceIndependentFlagsMask;
    if (required == 0) return false;
    return (events::currentModifierFlags() & required) == required;
}

void AppWindowSwitcher::armTriggerRepeat()
{
    traceEntry(QStringLiteral("armTriggerRepeat"));
    triggerInitialRepeatTimer.reset();
    triggerRepeatTimer.reset();
    auto weak = weakSelf();
    triggerInitialRepeatTimer = std::make_unique<dispatch::Timer>(initialKeyRepeatDelay(), false, [weak](dispatch::Timer&) {
        if (AppWindowSwitcher* s = alive(weak)) s->triggerInitialRepeatFired();
    });
}

void AppWindowSwitcher::triggerInitialRepeatFired()
{
    // The timer is finished; it is let go on the next turn, not inside its own handler.
    if (triggerInitialRepeatTimer) dispatch::main().async([done = std::shared_ptr<dispatch::Timer>(std::move(triggerInitialRepeatTimer))] {});
    if (!isTriggerHeldForRepeat()) return;
    moveSelection(pressDirection());
    startTriggerRepeatTimer();
}

void AppWindowSwitcher::startTriggerRepeatTimer()
{
    triggerRepeatTimer.reset();
    auto weak = weakSelf();
    triggerRepeatTimer = std::make_unique<dispatch::Timer>(triggerRepeatInterval, true, [weak](dispatch::Timer& timer) {
        AppWindowSwitcher* s = alive(weak);
        if (!s) {
            timer.invalidate();
            return;
        }
        s->triggerRepeatTick();
    });
}

void AppWindowSwitcher::triggerRepeatTick()
{
    if (isTriggerHeldForRepeat()) moveSelection(pressDirection());
    else stopTriggerRepeat();
}

void AppWindowSwitcher::stopTriggerRepeat()
{
    if (triggerInitialRepeatTimer) triggerInitialRepeatTimer->invalidate();
    if (triggerRepeatTimer) triggerRepeatTimer->invalidate();
    // Either may be the timer whose handler is running now; it goes on the next turn.
    if (triggerInitialRepeatTimer || triggerRepeatTimer)
        dispatch::main().async([a = std::shared_ptr<dispatch::Timer>(std::move(triggerInitialRepeatTimer)),
                                b = std::shared_ptr<dispatch::Timer>(std::move(triggerRepeatTimer))] {});
}

void AppWindowSwitcher::handleTriggerKeyUpEvent(const events::AppEvent& event)
{
    const std::optional<events::KeyCode> batchKey = recordedKeyCode(SwitcherActionKey::batchAction);
    if (batchKey && *batchKey == event.keyCode) batchActionKeyIsDown = false;
    if (event.keyCode == triggerKeyCode && triggerKeyIsDown) stopRepeatOnTriggerKeyUp();
}

void AppWindowSwitcher::stopRepeatOnTriggerKeyUp()
{
    triggerKeyIsDown = false;
    stopTriggerRepeat();
    appLog(QStringLiteral("[AppWindowSwitcher] 触发主键已抬起，停止按住自动重复"));
}

} // namespace velmor
