// What settles a close whose press said nothing certain: the death checks of an optimistic close
// (every 0.2 s until the window is dead or the confirmation's time-out takes over), the check after
// a press registered without effect, the half-dead recovery that presses a fresh element once, and
// the death fallback whose zombie eviction purges the window's records and checks its death every
// 0.5 s. The close path never counts a window dead by itself: the window monitor decides, from the
// window server when it does not observe the app.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "inventory/AppWindowMonitor.h"
#include "services/AppLog.h"
#include "switcher/CloseBatch.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// The optional fields go into the trace only when the caller gives them: the half-dead and
// fallback phases pass neither, the zombie phase passes both its attempt and its verdict.
void traceRecovery(const QString& phase, uint32_t wid, std::optional<int> attempt = std::nullopt,
                   std::optional<bool> dead = std::nullopt)
{
    CloseTrace::window(QStringLiteral("recovery"), wid, [&] {
        ValueDict fields{{QStringLiteral("phase"), Value(phase)}};
        if (attempt) fields[QStringLiteral("attempt")] = Value(*attempt);
        if (dead) fields[QStringLiteral("dead")] = Value(*dead);
        return fields;
    });
}

void traceDeathCheck(uint32_t wid, int attempt, bool dead)
{
    CloseTrace::window(QStringLiteral("deathCheck"), wid, [&] {
        return ValueDict{{QStringLiteral("attempt"), Value(attempt)}, {QStringLiteral("dead"), Value(dead)}};
    });
}

} // namespace

// --- Death checks of an optimistic close ---

void AppWindowSwitcher::handleCloseDeathVerdict(bool dead, const std::weak_ptr<CloseConfirmation>& weakRecord, int attempt)
{
    // The record is held weakly, so a late verdict finds it gone or already resolved when another
    // path has settled the close. Returning here also ends the chain, because the next check is
    // scheduled further down.
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    if (!record || record->resolved) return;
    traceDeathCheck(record->windowID, attempt, dead);
    if (dead) {
        markCloseConfirmationWindowDied(record->windowID);
        return;
    }
    // The rescue is started on each verdict that the window still lives, before the limit is
    // tested, so the last verdict of the chain starts it as well.
    closeRescue.startMinimizedCloseRescue(record->pid, record->windowID);
    // The test is "greater than", so a verdict whose attempt equals the limit still schedules one
    // more check. That check comes back with the limit plus one and stops here; from then on the
    // confirmation's time-out decides.
    if (attempt > kCloseDeathLastRecheckAttempt) return;
    // The attempt goes through the delay unchanged; recheckCloseDeath adds the one. Counting here
    // as well would halve the number of checks.
    dispatch::main().asyncAfter(kCloseDeathRecheckInterval, [weak = weakSelf(), weakRecord, attempt] {
        if (AppWindowSwitcher* s = alive(weak)) s->recheckCloseDeath(weakRecord, attempt);
    });
}

// Second half of the loop with handleCloseDeathVerdict: it runs after the delay, asks the monitor
// and hands the answer back with the attempt raised by one.
void AppWindowSwitcher::recheckCloseDeath(const std::weak_ptr<CloseConfirmation>& weakRecord, int attempt)
{
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    // The close may have been resolved during the delay, so the record is tested again before the
    // monitor is asked.
    if (!record || record->resolved) return;
    // The callback captures the weak pointer and not the locked record, so a check that is still
    // under way does not keep a finished confirmation alive.
    AppWindowMonitor::shared().confirmCloseDeath(record->pid, record->windowID,
                                                 [weak = weakSelf(), weakRecord, next = attempt + 1](bool dead) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleCloseDeathVerdict(dead, weakRecord, next);
    });
}

// --- The check after a press without effect ---

void AppWindowSwitcher::verifyCloseAfterPress(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    if (!switcherWindow()) return;
    // A window is worth checking while it has a card, waits in the queue, is pending or is shown
    // as a ghost. Once none of these holds, the chain ends without a verdict. Each repeat passes
    // through this test again, so it also stops a chain whose window was settled during the wait.
    if (!cardIndex(wid) && !closeBatchPart->isQueued(wid) && !containsWindow(pendingCloseWindowIDs, wid) &&
        !closeBatchPart->state().closeGhostInfo.contains(wid))
        return;
    const int32_t pid = app.processIdentifier();
    AppWindowMonitor::shared().confirmCloseDeath(pid, wid, [weak = weakSelf(), wid, app, attempt, pid](bool dead) {
        AppWindowSwitcher* s = alive(weak);
        if (!s) return;
        traceDeathCheck(wid, attempt, dead);
        if (dead) {
            s->markCloseConfirmationWindowDied(wid);
            return;
        }
        s->closeRescue.startMinimizedCloseRescue(pid, wid);
        // A chain begun at attempt 0 makes three checks: the verdicts of attempts 0 and 1 each
        // schedule another, and that of attempt 2 writes the log line and gives up.
        if (attempt > 1) {
            appLog(QStringLiteral("[AppWindowSwitcher] 关窗后多次核验仍未移除 windowID=%1").arg(wid));
            return;
        }
        dispatch::main().asyncAfter(kPostPressRecheckInterval, [weak, wid, app, attempt] {
            if (AppWindowSwitcher* again = alive(weak)) again->verifyCloseAfterPress(wid, app, attempt + 1);
        });
    });
}

// --- Half-dead recovery ---

void AppWindowSwitcher::recoverHalfDeadClose(uint32_t wid, const workspace::RunningApplication& app)
{
    // The lookup asks the other process through accessibility and can block, so it runs on a
    // background queue. Cards and other switcher state are touched only after the hop back to the
    // main queue.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = MinimizedCloseRescue::listedWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            AppWindowSwitcher* s = alive(weak);
            if (!s) return;
            traceRecovery(QStringLiteral("halfDead"), wid);
            // Without a listed element there is nothing to press, so the death fallback takes
            // over. This comes before the panel and card test, so the fallback runs even if the
            // card has gone meanwhile.
            if (!element) {
                appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复无鲜元素 windowID=%1，转判死兜底").arg(wid));
                s->fallBackToDeathCheck(wid, app);
                return;
            }
            // The index is looked up after the background work, because cards can be removed or
            // reordered while it runs. An index taken earlier could put the element on another
            // window's card.
            const std::optional<size_t> index = s->cardIndex(wid);
            if (!s->switcherWindow() || !index) return;
            s->currentWindows[*index].window = element;
            {
                // The lock covers only the cache write. The inner block releases it before the log
                // line and before the press is queued.
                std::lock_guard guard(SkyLight::lock());
                SkyLight::cacheElement(app.processIdentifier(), wid, *element);
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复换鲜元素 windowID=%1，重关一次").arg(wid));
            // The press also leaves the main queue. The element is captured unwrapped, which is
            // valid because the empty case returned above.
            dispatch::global(dispatch::QoS::userInitiated).async([weak, wid, app, element = *element] {
                const bool success = pressCloseButton(element);
                dispatch::main().async([weak, wid, app, success] {
                    AppWindowSwitcher* again = alive(weak);
                    if (!again) return;
                    // A failed press is not repeated: control passes to the fallback, so one
                    // recovery presses the fresh element once at most.
                    if (!success) {
                        appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复后鲜元素仍关不动 windowID=%1，转判死兜底").arg(wid));
                        again->fallBackToDeathCheck(wid, app);
                        return;
                    }
                    appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复成功 windowID=%1").arg(wid));
                    // A successful press does not prove that the window died. In effect mode the
                    // optimistic close starts and brings its own death checks; in the other mode
                    // this method does nothing more.
                    if (isCloseEffectModeOn()) again->beginOptimisticClose(wid, app);
                });
            });
        });
    });
}

// --- Death fallback and zombie eviction ---

void AppWindowSwitcher::fallBackToDeathCheck(uint32_t wid, const workspace::RunningApplication& app)
{
    traceRecovery(QStringLiteral("fallback"), wid);
    if (isCloseEffectModeOn()) {
        // The id is taken out before it is registered again, so registerPendingClose finds it
        // absent whether or not this close was already pending.
        std::erase(pendingCloseWindowIDs, wid);
        registerPendingClose(wid);
        schedulePostPressVerification(wid, app);
    }
    // Eviction runs in both modes and starts its own count at 0, independent of the post-press
    // verification scheduled above.
    evictZombieWindow(wid, app, 0);
}

// One round of the eviction: it takes the monitor's element, purges the window's records and asks
// for a death check. The verdict handler calls it again while the window lives, so the purge is
// repeated in each round.
void AppWindowSwitcher::evictZombieWindow(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    const int32_t pid = app.processIdentifier();
    const auto observed = monitor.observedApps().find(pid);
    // If the monitor is stopped or does not observe this app, the round ends before the purge, and
    // no verdict or further round follows.
    if (!monitor.isRunning() || observed == monitor.observedApps().end()) return;
    std::optional<ax::Element> element;
    // The element is copied out before the purge. A window the monitor has no element for leaves
    // it empty, and the death check still runs with the ids alone.
    if (const auto it = observed->second.windowElements.find(wid); it != observed->second.windowElements.end())
        element = it->second;
    {
        std::lock_guard guard(SkyLight::lock());
        SkyLight::purgeWindow(pid, wid);
    }
    monitor.runCloseDeathCheck(pid, wid, element, [weak = weakSelf(), wid, app, attempt](bool dead) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleZombieEvictionVerdict(dead, attempt, wid, app);
    });
}

// A dead verdict simply ends the chain, and no card is removed here. A live one leads to another
// evictZombieWindow round after the interval, until the limit is passed.
void AppWindowSwitcher::handleZombieEvictionVerdict(bool dead, int attempt, uint32_t wid,
                                                    const workspace::RunningApplication& app)
{
    traceRecovery(QStringLiteral("zombie"), wid, attempt, dead);
    if (dead) return;
    // With a limit of L, the verdicts of attempts 0 to L each schedule another round and attempt L
    // + 1 gives up, which makes L + 2 checks in all.
    if (attempt > kZombieEvictionLastRecheckAttempt) {
        appLog(QStringLiteral("[AppWindowSwitcher] 僵尸窗驱逐等满宽限仍未移除 windowID=%1").arg(wid));
        return;
    }
    dispatch::main().asyncAfter(kZombieEvictionInterval, [weak = weakSelf(), wid, app, attempt] {
        if (AppWindowSwitcher* s = alive(weak)) s->evictZombieWindow(wid, app, attempt + 1);
    });
}

// --- The minimized-window rescue's host ---

bool AppWindowSwitcher::CloseRescueHost::hasPanel() const
{
    return bool(s.switcherWindow());
}

bool AppWindowSwitcher::CloseRescueHost::isTrackedForCloseRescue(uint32_t wid) const
{
    // A window can lose its card while its close is still being settled, so ghosts and
    // confirmation records count as tracked too.
    if (s.cardIndex(wid) || s.closeBatchPart->state().closeGhostInfo.contains(wid)) return true;
    return std::any_of(s.closeConfirmationInfos.begin(), s.closeConfirmationInfos.end(),
                       [wid](const std::shared_ptr<CloseConfirmation>& r) { return r->windowID == wid; });
}

std::optional<ax::Element> AppWindowSwitcher::CloseRescueHost::cardElement(uint32_t wid) const
{
    // An empty result has two meanings that the caller cannot tell apart: the window has no card,
    // or its card holds no element.
    const std::optional<size_t> index = s.cardIndex(wid);
    return index ? s.currentWindows[*index].window : std::nullopt;
}

void AppWindowSwitcher::CloseRescueHost::markCardUnminimized(uint32_t wid)
{
    // The flag also steers later closes: closeSelectedWindow takes the hidden-app path only for
    // cards that are not minimized.
    if (const std::optional<size_t> index = s.cardIndex(wid)) s.currentWindows[*index].isMinimized = false;
}

void AppWindowSwitcher::CloseRescueHost::setCardElement(uint32_t wid, const ax::Element& element)
{
    if (const std::optional<size_t> index = s.cardIndex(wid)) s.currentWindows[*index].window = element;
}

void AppWindowSwitcher::CloseRescueHost::rearmCloseConfirmationTimeout(uint32_t wid, dispatch::Seconds seconds)
{
    for (const std::shared_ptr<CloseConfirmation>& record : s.closeConfirmationInfos) {
        // A record of an earlier switcher session may carry the same window id, so the generation
        // must match too. Only the first match is rearmed.
        if (record->windowID != wid || record->sessionGeneration != s.sessionGeneration) continue;
        // The old time-out is cancelled before the new one is armed; otherwise it would still fire
        // at the earlier moment and cut the extension short.
        if (record->timeoutWorkItem) record->timeoutWorkItem->cancel();
        s.armCloseConfirmationTimeout(record, seconds);
        break;
    }
}

} // namespace velmor
