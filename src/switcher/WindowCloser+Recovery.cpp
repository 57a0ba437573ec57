// What settles a close whose press said nothing certain: the death checks of an optimistic close
// (every 0.2 s until the window is dead or the confirmation's time-out takes over), the check after
// a press registered without effect, the half-dead recovery that presses a fresh element once, and
// the death fallback whose zombie eviction purges the window's records and checks its death every
// 0.5 s. The close path never counts a window dead by itself: the window monitor decides, from the
// window server when it does not observe the app.

#include "switcher/WindowCloser.h"

#include "actions/CloseTrace.h"
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "services/AppLog.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/WindowCloserHost.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// The phases "halfDead" and "fallback" pass neither attempt nor dead, so those fields are left out
// of the trace rather than written with a made-up value; the phase "zombie" passes both.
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

void WindowCloser::handleCloseDeathVerdict(bool dead, const std::weak_ptr<CloseConfirmation>& weakRecord, int attempt)
{
    // The chain holds the record weakly and looks it up again at each step. A record that was
    // freed or resolved in the meantime, by its time-out for example, ends the chain here without
    // a trace.
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    if (!record || record->resolved) return;
    traceDeathCheck(record->windowID, attempt, dead);
    if (dead) {
        markCloseConfirmationWindowDied(record->windowID);
        return;
    }
    // Each negative verdict asks for the rescue again, the last one included, because a window
    // minimized in the Dock can swallow the close.
    rescue.startMinimizedCloseRescue(record->pid, record->windowID);
    // The limit is tested on the verdict, not on the recheck: verdict 6 still schedules one, which
    // comes back as 7 and stops. Counted from 0 that is seven rechecks, with at least 1.4 s of
    // waiting. Stopping leaves the record unresolved, so its own time-out has to settle it.
    if (attempt > kCloseDeathLastRecheckAttempt) return;
    dispatch::main().asyncAfter(kCloseDeathRecheckInterval, [weak = weakSelf(), weakRecord, attempt] {
        if (WindowCloser* c = alive(weak)) c->recheckCloseDeath(weakRecord, attempt);
    });
}

void WindowCloser::recheckCloseDeath(const std::weak_ptr<CloseConfirmation>& weakRecord, int attempt)
{
    // Looked up afresh because the record may have been resolved during the 0.2 s wait; the
    // monitor is then not asked at all. The attempt number goes up here, once for each recheck.
    const std::shared_ptr<CloseConfirmation> record = weakRecord.lock();
    if (!record || record->resolved) return;
    AppWindowMonitor::shared().confirmCloseDeath(record->pid, record->windowID,
                                                 [weak = weakSelf(), weakRecord, next = attempt + 1](bool dead) {
        if (WindowCloser* c = alive(weak)) c->handleCloseDeathVerdict(dead, weakRecord, next);
    });
}

// --- The check after a press without effect ---

void WindowCloser::verifyCloseAfterPress(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    if (!host.hasPanel()) return;
    // The check is worth making while the switcher still shows or tracks the window: as a card, in
    // the close queue, as a pending close or as a ghost of a running effect. A recheck enters
    // through here again, so losing all four during the wait ends the chain.
    if (!host.cardIndex(wid) && !host.closeBatch().isQueued(wid) && !containsWindow(closes.pendingCloseWindowIDs, wid) &&
        !host.closeBatch().state().closeGhostInfo.contains(wid))
        return;
    const int32_t pid = app.processIdentifier();
    AppWindowMonitor::shared().confirmCloseDeath(pid, wid, [weak = weakSelf(), wid, app, attempt, pid](bool dead) {
        WindowCloser* c = alive(weak);
        if (!c) return;
        traceDeathCheck(wid, attempt, dead);
        if (dead) {
            c->markCloseConfirmationWindowDied(wid);
            return;
        }
        c->rescue.startMinimizedCloseRescue(pid, wid);
        // Counted from 0, verdicts 0 and 1 each schedule another check 0.2 s later and verdict 2
        // gives up with a log line, which makes three checks in all. Giving up changes no
        // registration here.
        if (attempt > 1) {
            appLog(QStringLiteral("[AppWindowSwitcher] 关窗后多次核验仍未移除 windowID=%1").arg(wid));
            return;
        }
        dispatch::main().asyncAfter(kPostPressRecheckInterval, [weak, wid, app, attempt] {
            if (WindowCloser* again = alive(weak)) again->verifyCloseAfterPress(wid, app, attempt + 1);
        });
    });
}

// --- Half-dead recovery ---

void WindowCloser::recoverHalfDeadClose(uint32_t wid, const workspace::RunningApplication& app)
{
    // The work changes threads four times: the lookup runs in the background, cards and caches are
    // touched on main, the press goes to the background because accessibility calls wait for the
    // other app, and its result is judged on main. The closer is looked up again after each return
    // to main.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = MinimizedCloseRescue::listedWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            WindowCloser* c = alive(weak);
            if (!c) return;
            traceRecovery(QStringLiteral("halfDead"), wid);
            // This comes before the card test, so a window without a fresh element reaches the
            // death fallback even if its card or the panel has gone.
            if (!element) {
                appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复无鲜元素 windowID=%1，转判死兜底").arg(wid));
                c->fallBackToDeathCheck(wid, app);
                return;
            }
            // The index is taken after the lookup, not before it, since cards can move or vanish
            // while the background work runs. Without a panel or card the recovery ends with no
            // press.
            const std::optional<size_t> index = c->host.cardIndex(wid);
            if (!c->host.hasPanel() || !index) return;
            c->host.setCardElement(*index, *element);
            {
                // The braces keep the lock to the cache write, so it is free again before the
                // press is queued.
                std::lock_guard guard(SkyLight::lock());
                SkyLight::cacheElement(app.processIdentifier(), wid, *element);
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复换鲜元素 windowID=%1，重关一次").arg(wid));
            dispatch::global(dispatch::QoS::userInitiated).async([weak, wid, app, element = *element] {
                const bool success = pressCloseButton(element);
                dispatch::main().async([weak, wid, app, success] {
                    WindowCloser* again = alive(weak);
                    if (!again) return;
                    // A second failure goes to the death fallback and not back into this method,
                    // which is what limits the recovery to one extra press.
                    if (!success) {
                        appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复后鲜元素仍关不动 windowID=%1，转判死兜底").arg(wid));
                        again->fallBackToDeathCheck(wid, app);
                        return;
                    }
                    appLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复成功 windowID=%1").arg(wid));
                    // Success means that the app accepted the action, not that the window is gone.
                    // With the effect on, the optimistic close takes over from here; with it off,
                    // this path adds nothing further.
                    if (isCloseEffectModeOn()) again->beginOptimisticClose(wid, app);
                });
            });
        });
    });
}

// --- Death fallback and zombie eviction ---

void WindowCloser::fallBackToDeathCheck(uint32_t wid, const workspace::RunningApplication& app)
{
    traceRecovery(QStringLiteral("fallback"), wid);
    if (isCloseEffectModeOn()) {
        // Any earlier entry is dropped before the window is registered again, so the old place in
        // the press order does not survive beside the new one.
        std::erase(closes.pendingCloseWindowIDs, wid);
        registerPendingClose(wid);
        schedulePostPressVerification(wid, app);
    }
    // The eviction runs in both effect modes and starts counting at 0.
    evictZombieWindow(wid, app, 0);
}

void WindowCloser::evictZombieWindow(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    const int32_t pid = app.processIdentifier();
    const auto observed = monitor.observedApps().find(pid);
    // Without a running monitor that observes this app there is nothing to evict from: no purge,
    // no check, and no later attempt, as the next one is scheduled from the verdict.
    if (!monitor.isRunning() || observed == monitor.observedApps().end()) return;
    // Stays empty when the monitor holds no element for the window; the death check is run all the
    // same. The element is copied out before the purge below.
    std::optional<ax::Element> element;
    if (const auto it = observed->second.windowElements.find(wid); it != observed->second.windowElements.end())
        element = it->second;
    {
        // Purged on every attempt, not just the first, so records cached again during the wait are
        // dropped as well.
        std::lock_guard guard(SkyLight::lock());
        SkyLight::purgeWindow(pid, wid);
    }
    monitor.runCloseDeathCheck(pid, wid, element, [weak = weakSelf(), wid, app, attempt](bool dead) {
        if (WindowCloser* c = alive(weak)) c->handleZombieEvictionVerdict(dead, attempt, wid, app);
    });
}

void WindowCloser::handleZombieEvictionVerdict(bool dead, int attempt, uint32_t wid,
                                                    const workspace::RunningApplication& app)
{
    traceRecovery(QStringLiteral("zombie"), wid, attempt, dead);
    // The trace above is written first, so the final positive verdict shows up in it too.
    if (dead) return;
    // Verdicts 0 to 11 each schedule another attempt and verdict 12 gives up: thirteen checks at
    // most, with twelve waits of 0.5 s, or 6 s, between them.
    if (attempt > kZombieEvictionLastRecheckAttempt) {
        appLog(QStringLiteral("[AppWindowSwitcher] 僵尸窗驱逐等满宽限仍未移除 windowID=%1").arg(wid));
        return;
    }
    // The retry goes through the whole eviction again, so the monitor test, the element lookup and
    // the purge are repeated. It does not ask for the panel, and so goes on after the switcher has
    // closed.
    dispatch::main().asyncAfter(kZombieEvictionInterval, [weak = weakSelf(), wid, app, attempt] {
        if (WindowCloser* c = alive(weak)) c->evictZombieWindow(wid, app, attempt + 1);
    });
}

} // namespace velmor
