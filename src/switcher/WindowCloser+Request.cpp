// The close action key: one press closes the first card from the highlight on that is not closing
// already. A card on another Space is refused; the window of a hidden app gets a fresh element
// first (its old ones are usually stale while hidden), from the background or by bringing the app
// back on screen and polling; a card without an element resolves one on demand. The highlight then
// moves on, so that the next press takes the next card.

#include "switcher/WindowCloser.h"

#include "actions/CloseTrace.h"
#include "inventory/SkyLight.h"
#include "inventory/SkyLightState.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowCloserHost.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

void WindowCloser::closeSelectedWindow()
{
    // The host gets a way to call this method again and decides whether this run may go on; when
    // it says no, nothing below has happened yet.
    if (!host.enterCardAction(QStringLiteral("closeSelectedWindow"), [this] { closeSelectedWindow(); })) return;
    host.consumePendingNavigationCapture();
    if (host.cards().empty()) {
        host.closeSwitcher();
        return;
    }
    // An empty list was handled above, so no target here means that each card's window is already
    // closing. The key press is then logged and refused, and the highlight stays.
    const std::optional<int> target = nextClosableCardIndex();
    if (!target) {
        appLog(QStringLiteral("[AppWindowSwitcher] 连关忽略：全部卡片均已在关闭队列 pending=%1 队列=%2")
                   .arg(closeIDsText(closes.pendingCloseWindowIDs), closeIDsText(host.closeBatch().state().closeQueue)));
        CloseTrace::window(QStringLiteral("refused"), host.selectedWindowID().value_or(0),
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("allClosing"))}}; });
        return;
    }
    // A copy, not a reference: the calls below can change the host's list while the card's values
    // are still needed.
    const AXWindowInfo card = host.cards()[size_t(*target)];
    const uint32_t wid = card.windowID;
    CloseTrace::window(QStringLiteral("requested"), wid,
                       [&] { return ValueDict{{QStringLiteral("index"), Value(*target)}}; });
    // The test is on the target, which may lie beyond the highlight. The refusal asks for one step
    // from the highlight, not for a jump past the target: with the highlight on 2 and the target
    // at 4, it asks for a move of one from 2.
    if (host.isWindowOnOtherSpace(wid, card.desktopIndex)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止关闭，拦截 currentIndex=%1 targetIndex=%2 总数=%3 "
                              "busyPending=%4 wid=%5")
                   .arg(host.selectedIndex())
                   .arg(*target)
                   .arg(host.cards().size())
                   .arg(closes.pendingCloseWindowIDs.size())
                   .arg(wid));
        CloseTrace::window(QStringLiteral("refused"), wid,
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("otherSpace"))}}; });
        host.showCrossSpaceBlockedHUD();
        host.moveSelection(+1);
        return;
    }
    // The process may have ended since the card was listed. Unlike the refusal above, this one
    // moves no highlight and shows no message.
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(card.owner.pid);
    if (!app) {
        CloseTrace::window(QStringLiteral("refused"), wid,
                           [] { return ValueDict{{QStringLiteral("reason"), Value(QStringLiteral("noApp"))}}; });
        return;
    }
    host.pauseLiveThumbnailRefresh();
    // The detour for hidden apps needs all three conditions. A minimized window goes to the plain
    // attempt even when its app is hidden, and so does an app without a bundle identifier, which
    // the preflight needs to find and reopen the app.
    if (app->isHidden() && !card.isMinimized && app->bundleIdentifier()) closeWindowOfHiddenApp(wid, *app);
    else attemptCloseWindow(wid, *app, false);
    // Both paths above may still be waiting for background work. The highlight moves on without
    // knowing how the close ends, which lets the key be pressed in quick succession.
    host.closeBatch().advanceSelectionAfterCloseRequest(*target);
}

std::optional<int> WindowCloser::nextClosableCardIndex() const
{
    const int n = int(host.cards().size());
    // Must come before the clamp and the remainder below: with no cards the upper bound would be
    // -1, below the lower one, and the remainder would divide by zero.
    if (n == 0) return std::nullopt;
    const std::set<uint32_t> closing = host.closeBatch().closingWindowIDs();
    // A highlight outside the list is brought to the nearest card before the search starts.
    const int start = std::clamp(host.selectedIndex(), 0, n - 1);
    // Visits each card once and wraps at the end. With 5 cards, the highlight on 3 and the windows
    // of 3 and 4 closing, the indices tried are 3, 4 and then 0, which is returned.
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (!closing.contains(host.cards()[size_t(i)].windowID)) return i;
    }
    return std::nullopt;
}

bool WindowCloser::skipsHiddenAppElementLookup(const QString& bundleID)
{
    return bundleID.toLower() == u"com.tencent.workbuddy.mac";
}

// --- Hidden apps ---

void WindowCloser::closeWindowOfHiddenApp(uint32_t wid, const workspace::RunningApplication& app)
{
    // The set is the guard against a second preflight for the same window: a failed insert means
    // one is under way. Each way out of the chain has to erase the entry, or later close requests
    // for this window would be dropped here.
    if (!closes.hiddenClosePreflightWindowIDs.insert(wid).second) return;
    host.closeBatch().cancelDeferredShrink();
    if (skipsHiddenAppElementLookup(app.bundleIdentifier().value_or(QString()))) {
        appLog(QStringLiteral("[AppWindowSwitcher] WorkBuddy 隐藏态跳过无效直关，直接回屏预检 wid=%1").arg(wid));
        // True tells the preflight that the window was registered above; with false its own insert
        // would fail and it would return without doing anything.
        runHiddenAppClosePreflight(wid, app, true);
        return;
    }
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = resolveHiddenAppElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            WindowCloser* c = alive(weak);
            if (!c) return;
            // The card may have gone while the lookup ran, so the registration is given up and no
            // close is tried.
            const std::optional<size_t> index = c->host.cardIndex(wid);
            if (!c->host.hasPanel() || !index) {
                c->closes.hiddenClosePreflightWindowIDs.erase(wid);
                return;
            }
            // The registration is kept on purpose: the preflight takes it over and erases it when
            // it ends.
            if (!element) {
                appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态后台解析无鲜元素，回退回屏预检 wid=%1").arg(wid));
                c->runHiddenAppClosePreflight(wid, app, true);
                return;
            }
            // The preflight is over before the attempt begins. Card and cache both get the fresh
            // element first, so that the attempt does not start from the stale one.
            c->closes.hiddenClosePreflightWindowIDs.erase(wid);
            c->host.setCardElement(*index, *element);
            {
                std::lock_guard guard(SkyLight::lock());
                SkyLight::cacheElement(app.processIdentifier(), wid, *element);
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态后台取到鲜元素直接关窗（不切 Space）wid=%1").arg(wid));
            c->attemptCloseWindow(wid, app, false);
            // Scheduled in addition to the press, on this path where the app stays hidden; the
            // path that brings the app back on screen does not do it.
            MinimizedCloseRescue::scheduleCloseAppleEvent(wid, app.processIdentifier());
        });
    });
}

std::optional<ax::Element> WindowCloser::resolveHiddenAppElement(int32_t pid, uint32_t wid)
{
    // Read before waiting for the queue, so the resolver gets the generation from the start of the
    // request and not one that changed while earlier work was running.
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue inventory;
    {
        // The lock covers fetching the queue and is released before the wait. Held across the
        // wait, it would stall its other users, and could deadlock if work on the queue needed it.
        std::lock_guard guard(SkyLight::lock());
        inventory = SkyLight::inventoryQueue(pid);
    }
    // Blocks until the queue has run the lookup, which is also why the closure may capture local
    // values by reference.
    return inventory.syncResult([&] { return SkyLight::resolveFreshElement(pid, wid, generation); });
}

void WindowCloser::runHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app,
                                                   bool alreadyRegistered)
{
    const std::optional<QString> bundleID = app.bundleIdentifier();
    // Without a bundle identifier the app cannot be looked up for reopening, so the preflight is
    // skipped for a direct attempt. Erasing is harmless if the window was not registered.
    if (!bundleID) {
        closes.hiddenClosePreflightWindowIDs.erase(wid);
        attemptCloseWindow(wid, app, false);
        return;
    }
    if (!alreadyRegistered) {
        if (!closes.hiddenClosePreflightWindowIDs.insert(wid).second) return;
        host.closeBatch().cancelDeferredShrink();
    }
    const int32_t pid = app.processIdentifier();
    // Marked before the app is actually asked to show itself, so the record does not lag behind
    // the change.
    SkyLight::markUnhidden(pid);
    app.activate();
    app.unhide();
    appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检：先回屏取鲜元素 pid=%1 wid=%2").arg(pid).arg(wid));
    // Opening the app comes on top of the activate and unhide calls above. Its completion handler
    // just logs an error: the polling below starts whether the open succeeds, fails or has no path
    // to work with.
    if (const std::optional<QString> location = workspace::urlForApplication(*bundleID)) {
        workspace::openApplication(*location, workspace::OpenConfiguration{.activates = true},
                                   [wid](std::optional<workspace::RunningApplication>, std::optional<QString> error) {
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
    // The first poll, number 0, waits 0.12 s to give the app time to come back on screen.
    dispatch::main().asyncAfter(kHiddenClosePreflightDelay, [weak = weakSelf(), wid, app] {
        if (WindowCloser* c = alive(weak)) c->pollHiddenAppClosePreflight(wid, app, 0);
    });
}

void WindowCloser::pollHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app, int attempt)
{
    // Each poll is one lookup in the background and one judgement on main; the next is scheduled
    // from the judgement, so two polls of one chain do not overlap.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app, attempt] {
        const std::optional<ax::Element> element = MinimizedCloseRescue::listedWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, attempt, element] {
            if (WindowCloser* c = alive(weak)) c->finishHiddenAppClosePreflightPoll(wid, app, attempt, element);
        });
    });
}

void WindowCloser::finishHiddenAppClosePreflightPoll(uint32_t wid, const workspace::RunningApplication& app,
                                                          int attempt, const std::optional<ax::Element>& element)
{
    // Checked before the result is used: when the card or panel has gone, the polling ends and
    // even a found element is ignored.
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!host.hasPanel() || !index) {
        closes.hiddenClosePreflightWindowIDs.erase(wid);
        return;
    }
    CloseTrace::window(QStringLiteral("preflight"), wid, [&] {
        return ValueDict{{QStringLiteral("attempt"), Value(attempt)}, {QStringLiteral("found"), Value(element.has_value())}};
    });
    const int32_t pid = app.processIdentifier();
    // The order matters: the registration ends, the card and the cache get the element, the
    // attempt is recorded, and then the close starts with all of that in place.
    if (element) {
        closes.hiddenClosePreflightWindowIDs.erase(wid);
        host.setCardElement(*index, *element);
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
    // Polls 0 to 14 schedule another one and poll 15 gives up, which makes sixteen polls and at
    // least 1.92 s of waiting, the first delay included. Giving up still tries the close, with
    // whatever element the card holds.
    if (attempt > kHiddenClosePreflightLastAttempt) {
        closes.hiddenClosePreflightWindowIDs.erase(wid);
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检等满仍无鲜元素，回落旧关窗链 wid=%1").arg(wid));
        attemptCloseWindow(wid, app, false);
        return;
    }
    dispatch::main().asyncAfter(kHiddenClosePreflightInterval, [weak = weakSelf(), wid, app, attempt] {
        if (WindowCloser* c = alive(weak)) c->pollHiddenAppClosePreflight(wid, app, attempt + 1);
    });
}

// --- Cards without an element ---

void WindowCloser::resolveElementForClose(const workspace::RunningApplication& app, uint32_t wid)
{
    // The lookup runs away from main because accessibility calls wait for the other app.
    dispatch::global(dispatch::QoS::userInitiated).async([weak = weakSelf(), wid, app] {
        const std::optional<ax::Element> element = WindowActions::resolveWindowElement(app.processIdentifier(), wid);
        dispatch::main().async([weak, wid, app, element] {
            WindowCloser* c = alive(weak);
            if (!c) return;
            // Found again by window ID after the lookup. If the card has left or the panel is
            // closed, the request ends without an eviction.
            const std::optional<size_t> index = c->host.cardIndex(wid);
            if (!c->host.hasPanel() || !index) return;
            // The element is stored on the card before the attempt is started again, so the new
            // attempt can find it there.
            if (element) {
                c->host.setCardElement(*index, *element);
                c->attemptCloseWindow(wid, app, false);
                return;
            }
            appLog(QStringLiteral("[AppWindowSwitcher] 跨 Space 窗口按需解析 AX 元素失败 windowID=%1").arg(wid));
            // A window with no element to be found may no longer exist. The eviction purges its
            // records and lets the monitor decide whether it is dead.
            c->evictZombieWindow(wid, app, 0);
        });
    });
}

} // namespace velmor
