// The close action key: one press closes the first card from the highlight on that is not closing
// already. A card on another Space is refused; the window of a hidden app gets a fresh element
// first (its old ones are usually stale while hidden), from the background or by bringing the app
// back on screen and polling; a card without an element resolves one on demand. The highlight then
// moves on, so that the next press takes the next card.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/LiveThumbnails.h"

#include "actions/CloseTrace.h"
#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "switcher/CloseBatch.h"
#include "switcher/SwitcherToasts.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// Picks a target, refuses it or starts its close, then moves the highlight. The element work and
// the press may finish much later on other queues, so this returns before the window's fate is
// known.
void AppWindowSwitcher::closeSelectedWindow()
{
    if (!enterCardAction(QStringLiteral("closeSelectedWindow"), &AppWindowSwitcher::closeSelectedWindow)) return;
    consumePendingNavigationCapture();
    if (currentWindows.empty()) {
        closeSwitcher();
        return;
    }
    // The target can lie beyond the highlight, since cards already closing are skipped. The code
    // below therefore works with the target and not with currentIndex.
    const std::optional<int> target = nextClosableCardIndex();
    if (!target) {
        appLog(QStringLiteral("[AppWindowSwitcher] 连关忽略：全部卡片均已在关闭队列 pending=%1 队列=%2")
                   .arg(closeIDsText(pendingCloseWindowIDs), closeIDsText(closeBatchPart->state().closeQueue)));
        CloseTrace::window(QStringLiteral("refused"), selectedWindowID().value_or(0),
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("allClosing"))}}; });
        return;
    }
    // The card is copied, so the calls below may change currentWindows without leaving a dangling
    // reference.
    const AXWindowInfo card = currentWindows[size_t(*target)];
    const uint32_t wid = card.windowID;
    CloseTrace::window(QStringLiteral("requested"), wid,
                       [&] { return ValueDict{{QStringLiteral("index"), Value(*target)}}; });
    if (isWindowOnOtherSpace(wid, card.desktopIndex)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止关闭，拦截 currentIndex=%1 targetIndex=%2 总数=%3 "
                              "busyPending=%4 wid=%5")
                   .arg(currentIndex)
                   .arg(*target)
                   .arg(currentWindows.size())
                   .arg(pendingCloseWindowIDs.size())
                   .arg(wid));
        CloseTrace::window(QStringLiteral("refused"), wid,
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("otherSpace"))}}; });
        SwitcherToasts::showCrossSpaceBlockedHUD();
        // The highlight moves on even though the close was refused. If it stayed, every further
        // press would find this same card and be refused again.
        moveSelection(+1);
        return;
    }
    // The owner may have quit since the cards were built. Then there is no process to ask, and the
    // highlight stays where it is.
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(card.owner.pid);
    if (!app) {
        CloseTrace::window(QStringLiteral("refused"), wid,
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("noApp"))}}; });
        return;
    }
    liveThumbnailsPart->pauseLiveThumbnailRefresh();
    // The hidden-app path needs a bundle identifier, because its preflight finds the application's
    // location by it. Minimized cards and apps without an identifier go straight to the normal
    // attempt.
    if (app->isHidden() && !card.isMinimized && app->bundleIdentifier()) closeWindowOfHiddenApp(wid, *app);
    else attemptCloseWindow(wid, *app, false);
    closeBatchPart->advanceSelectionAfterCloseRequest(*target);
}

// Searches from the highlight to the end and then wraps to the start. With five cards, the
// highlight on 3 and cards 3 and 4 closing, it tries 3, 4 and 0 and returns 0. Empty means that
// there are no cards or all of them are closing.
std::optional<int> AppWindowSwitcher::nextClosableCardIndex() const
{
    const int n = int(currentWindows.size());
    if (n == 0) return std::nullopt;
    const std::set<uint32_t> closing = closingWindowIDs();
    // The empty list must be ruled out first: with n = 0 the upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    const int start = std::clamp(currentIndex, 0, n - 1);
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (!closing.contains(currentWindows[size_t(i)].windowID)) return i;
    }
    return std::nullopt;
}

bool AppWindowSwitcher::skipsHiddenAppElementLookup(const QString& bundleID)
{
    // Only the identifier is lowered, so the literal must stay in lower case or it would never
    // match.
    return bundleID.toLower() == u"com.tencent.workbuddy.mac";
}

// --- Hidden apps ---

void AppWindowSwitcher::closeWindowOfHiddenApp(uint32_t wid, const workspace::RunningApplication& app)
{
    // The set works as a gate: while an id is in it, another request for the same window returns
    // here. Each way out of the preflight must erase the id, or the window could not enter this
    // path again.
    if (!hiddenClosePreflightWindowIDs.insert(wid).second) return;
    // The deferred shrink tests the queue, the running effects and the pending closes, but not the
    // preflight set. Left armed, it could resize the panel while this window still waits for its
    // element.
    closeBatchPart->cancelDeferredShrink();
    if (skipsHiddenAppElementLookup(app.bundleIdentifier().value_or(QString()))) {
        appLog(QStringLiteral("[AppWindowSwitcher] WorkBuddy 隐藏态跳过无效直关，直接回屏预检 wid=%1").arg(wid));
        runHiddenAppClosePreflight(wid, app, true);
        return;
    }
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = resolveHiddenAppElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            AppWindowSwitcher* s = alive(weak);
            if (!s) return;
            const std::optional<size_t> index = s->cardIndex(wid);
            if (!s->switcherWindow() || !index) {
                // The panel or the card vanished during the lookup. The id is still released, so
                // that a later session can close this window.
                s->hiddenClosePreflightWindowIDs.erase(wid);
                return;
            }
            if (!element) {
                appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态后台解析无鲜元素，回退回屏预检 wid=%1").arg(wid));
                // The id stays registered and true is passed. With false, the preflight would try
                // to insert it again, fail and return without doing anything.
                s->runHiddenAppClosePreflight(wid, app, true);
                return;
            }
            s->hiddenClosePreflightWindowIDs.erase(wid);
            s->currentWindows[*index].window = element;
            {
                std::lock_guard guard(SkyLight::lock());
                SkyLight::cacheElement(app.processIdentifier(), wid, *element);
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态后台取到鲜元素直接关窗（不切 Space）wid=%1").arg(wid));
            s->attemptCloseWindow(wid, app, false);
            MinimizedCloseRescue::scheduleCloseAppleEvent(wid, app.processIdentifier());
        });
    });
}

// Blocks the calling thread until the app's inventory queue has run the lookup, which is why
// closeWindowOfHiddenApp calls it from a background queue and not from the main one.
std::optional<ax::Element> AppWindowSwitcher::resolveHiddenAppElement(int32_t pid, uint32_t wid)
{
    // The generation is read before the wait for the queue, so the lookup receives the value from
    // the time of the request and not from the time it gets its turn.
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue inventory;
    {
        // The lock is held only to fetch the queue. Holding it through the blocking call would
        // stall every other user of the lock for the whole lookup.
        std::lock_guard guard(SkyLight::lock());
        inventory = SkyLight::inventoryQueue(pid);
    }
    return inventory.syncResult([&] { return SkyLight::resolveFreshElement(pid, wid, generation); });
}

// Brings the app back on screen and then polls for a listed element. The flag tells whether the
// caller has already put the id into the gate; if not, the same insert and shrink cancellation
// happen here.
void AppWindowSwitcher::runHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app,
                                                   bool alreadyRegistered)
{
    const std::optional<QString> bundleID = app.bundleIdentifier();
    if (!bundleID) {
        hiddenClosePreflightWindowIDs.erase(wid);
        attemptCloseWindow(wid, app, false);
        return;
    }
    if (!alreadyRegistered) {
        if (!hiddenClosePreflightWindowIDs.insert(wid).second) return;
        closeBatchPart->cancelDeferredShrink();
    }
    const int32_t pid = app.processIdentifier();
    SkyLight::markUnhidden(pid);
    app.activate();
    app.unhide();
    appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检：先回屏取鲜元素 pid=%1 wid=%2").arg(pid).arg(wid));
    if (const std::optional<QString> location = workspace::urlForApplication(*bundleID)) {
        workspace::openApplication(*location, workspace::OpenConfiguration{.activates = true},
                                   [wid](std::optional<workspace::RunningApplication>, std::optional<QString> error) {
                                       // A failed launch request is only logged. The polling below
                                       // does not depend on it, since activate and unhide were
                                       // already called and may be enough.
                                       if (!error) return;
                                       appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检 openApplication 失败 "
                                                             "wid=%1 error=%2")
                                                  .arg(wid)
                                                  .arg(*error));
                                   });
    } else {
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检未找到应用路径 bundleID=%1 wid=%2，仅靠 unhide/activate")
                   .arg(*bundleID)
                   .arg(wid));
    }
    // The first poll waits so that the app has time to come back on screen; its attempt number is
    // 0.
    dispatch::main().asyncAfter(kHiddenClosePreflightDelay, [weak = weakSelf(), wid, app] {
        if (AppWindowSwitcher* s = alive(weak)) s->pollHiddenAppClosePreflight(wid, app, 0);
    });
}

// One poll: the lookup runs in the background and its result is judged on the main queue. The next
// poll is scheduled only from there, so two lookups of one chain never overlap.
void AppWindowSwitcher::pollHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app, attempt] {
        const std::optional<ax::Element> element = MinimizedCloseRescue::listedWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, attempt, element] {
            if (AppWindowSwitcher* s = alive(weak)) s->finishHiddenAppClosePreflightPoll(wid, app, attempt, element);
        });
    });
}

void AppWindowSwitcher::finishHiddenAppClosePreflightPoll(uint32_t wid, const workspace::RunningApplication& app,
                                                          int attempt, const std::optional<ax::Element>& element)
{
    // The card is searched anew in each poll, because other closes can shift or remove cards
    // between two polls.
    const std::optional<size_t> index = cardIndex(wid);
    if (!switcherWindow() || !index) {
        hiddenClosePreflightWindowIDs.erase(wid);
        return;
    }
    CloseTrace::window(QStringLiteral("preflight"), wid, [&] {
        return ValueDict{{QStringLiteral("attempt"), Value(attempt)}, {QStringLiteral("found"), Value(element.has_value())}};
    });
    const int32_t pid = app.processIdentifier();
    if (element) {
        hiddenClosePreflightWindowIDs.erase(wid);
        // The element goes onto the card before the close is attempted, because attemptCloseWindow
        // is given only the window id and no element.
        currentWindows[*index].window = element;
        {
            std::lock_guard guard(SkyLight::lock());
            SkyLight::cacheElement(pid, wid, *element);
        }
        {
            std::lock_guard guard(SkyLight::lock());
            SkyLight::recordCloseAttempt(pid, wid);
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检回屏取到鲜元素，接续关窗 wid=%1 attempt=%2").arg(wid).arg(attempt));
        attemptCloseWindow(wid, app, false);
        return;
    }
    // With a limit of L, the polls 0 to L + 1 are made. After the last one the close is still
    // attempted, with whatever element the card holds.
    if (attempt > kHiddenClosePreflightLastAttempt) {
        hiddenClosePreflightWindowIDs.erase(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检等满仍无鲜元素，回落旧关窗链 wid=%1").arg(wid));
        attemptCloseWindow(wid, app, false);
        return;
    }
    dispatch::main().asyncAfter(kHiddenClosePreflightInterval, [weak = weakSelf(), wid, app, attempt] {
        if (AppWindowSwitcher* s = alive(weak)) s->pollHiddenAppClosePreflight(wid, app, attempt + 1);
    });
}

// --- Cards without an element ---

void AppWindowSwitcher::resolveElementForClose(const workspace::RunningApplication& app, uint32_t wid)
{
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = resolveWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            AppWindowSwitcher* s = alive(weak);
            if (!s) return;
            // This path has no gate entry to release, so a vanished panel or card just ends it.
            const std::optional<size_t> index = s->cardIndex(wid);
            if (!s->switcherWindow() || !index) return;
            if (element) {
                s->currentWindows[*index].window = element;
                s->attemptCloseWindow(wid, app, false);
                return;
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 跨 Space 窗口按需解析 AX 元素失败 windowID=%1").arg(wid));
            // Without an element no press is possible, so the window is treated as a possible
            // zombie. Unlike fallBackToDeathCheck, this does not register a pending close first.
            s->evictZombieWindow(wid, app, 0);
        });
    });
}

} // namespace velmor
