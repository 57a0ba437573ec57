// Hiding apps: the hide itself with its "AXHidden" fallback and confirmation poll, the hide key that
// toggles the highlighted card's app, and the batch hide. The cards show the app as hidden at once
// and are set back when the hide fails; every hide also gets the inventory's hide grace and, 3 s
// after the app's latest hide, a reconcile of its windows.
//
// Every hideApp call ends exactly once: a poll whose token a newer hide, an unhide or a session's
// table reset took over reports "superseded", so the batch's counter always reaches zero.

#include "switcher/WindowActions.h"

#include "actions/ActionTrace.h"
#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/OpenSessionState.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

constexpr auto kHiddenReason = SwitcherThumbnailCache::FrozenReason::hidden;

void traceHide(int32_t pid, const QString& phase, ValueDict extra = {})
{
    ActionTrace::shared().trace(QStringLiteral("hide"), [&] {
        extra.emplace(QStringLiteral("pid"), Value(pid));
        extra.emplace(QStringLiteral("phase"), Value(phase));
        return extra;
    });
}

// Runs the completion later on main, never within the call.
void deliverHideOutcome(const WindowActions::HideCompletion& completion, int32_t pid, HideOutcome outcome)
{
    traceHide(pid, outcome == HideOutcome::hidden ? QStringLiteral("hidden") : QStringLiteral("failed"));
    dispatch::main().async([completion, outcome] { completion(outcome); });
}

} // namespace

// --- hideApp ---

void WindowActions::hideApp(const workspace::RunningApplication& app, int32_t pid, HideCompletion completion)
{
    traceEntry(QStringLiteral("hideApp"), [&] { return ValueDict{{QStringLiteral("pid"), Value(pid)}}; });
    // The grace and the reconcile are set up before the app is asked, so they are in place however
    // the request ends.
    SkyLight::markHidden(pid);
    schedulePostHideReconcile(pid);
    const bool native = app.hide();
    traceHide(pid, QStringLiteral("native"), {{QStringLiteral("accepted"), Value(native)}});
    // The app's own report decides, not the return value of hide(): an accepted request that does
    // not show yet still goes on to the accessibility write.
    if (app.isHidden()) return deliverHideOutcome(completion, pid, HideOutcome::hidden);

    const ax::Status status = ax::setAttribute(ax::createApplication(pid), ax::kAXHiddenAttribute, Value(true));
    traceHide(pid, QStringLiteral("ax"), {{QStringLiteral("status"), Value(status)}});
    if (status != ax::kAXErrorSuccess) {
        appLog(QStringLiteral("[AppWindowSwitcher] 隐藏 App 失败 pid=%1 native=%2 ax=%3 系统拒绝")
                   .arg(pid)
                   .arg(logBool(native))
                   .arg(status));
        return deliverHideOutcome(completion, pid, HideOutcome::failed);
    }
    // A successful write just means the request was taken. If the app already reports hidden this
    // ends here, otherwise polling begins.
    if (app.isHidden()) {
        if (!native) appLog(QStringLiteral("[AppWindowSwitcher] 原生 hide 未确认，AX 兜底隐藏成功 pid=%1").arg(pid));
        return deliverHideOutcome(completion, pid, HideOutcome::hidden);
    }
    // The token marks this hide as the latest for the process. A later hide that gets this far
    // overwrites the entry and an unhide erases it; either makes this call's next poll end as
    // superseded.
    const QUuid token = QUuid::createUuid();
    hideConfirmationTokens()[pid] = token;
    const double start = dispatch::uptime();
    dispatch::main().asyncAfter(kHidePollInterval, [weak = Weak(self), pid, token, app, start, native, completion] {
        confirmHidePoll(weak, pid, token, app, start, native, completion);
    });
}

// Checks the token, then the app, then the clock. With the app looked at before the time limit, a
// hide that shows at the very last poll still counts as hidden.
void WindowActions::confirmHidePoll(const Weak& weak, int32_t pid, const QUuid& token,
                                    const workspace::RunningApplication& app, double start, bool native,
                                    const HideCompletion& completion)
{
    std::map<int32_t, QUuid>& tokens = hideConfirmationTokens();
    // The entry is left alone here: if there is one, it belongs to a newer hide, and erasing it
    // would end that one as superseded too.
    if (const auto entry = tokens.find(pid); entry == tokens.end() || entry->second != token) {
        traceHide(pid, QStringLiteral("superseded"));
        return completion(HideOutcome::superseded);
    }
    const double elapsed = dispatch::uptime() - start;
    // Whole milliseconds: an elapsed time of 0.254 s gives the text 254.
    const QString delay = QString::asprintf("%.0f", elapsed * 1000);
    traceHide(pid, QStringLiteral("poll"), {{QStringLiteral("delayMs"), Value(delay.toInt())}});
    if (app.isHidden()) {
        tokens.erase(pid);
        appLog(QStringLiteral("[AppWindowSwitcher] AX 隐藏异步确认成功 pid=%1 延迟=%2ms").arg(pid).arg(delay));
        traceHide(pid, QStringLiteral("hidden"), {{QStringLiteral("delayMs"), Value(delay.toInt())}});
        return completion(HideOutcome::hidden);
    }
    if (elapsed < kHideConfirmTimeout) {
        if (!alive(weak)) return;
        dispatch::main().asyncAfter(kHidePollInterval, [weak, pid, token, app, start, native, completion] {
            confirmHidePoll(weak, pid, token, app, start, native, completion);
        });
        return;
    }
    tokens.erase(pid);
    appLog(QStringLiteral("[AppWindowSwitcher] 隐藏 App 失败 pid=%1 native=%2 ax=0 等待超时 isHidden=false")
               .arg(pid)
               .arg(logBool(native)));
    traceHide(pid, QStringLiteral("failed"), {{QStringLiteral("delayMs"), Value(delay.toInt())}});
    completion(HideOutcome::failed);
}

// Keeps one pending reconcile per process. With a delay of 3 s, hides at 0 s and 2 s give a single
// reconcile at 5 s, because the second cancels the first.
void WindowActions::schedulePostHideReconcile(int32_t pid)
{
    std::map<int32_t, PostHideWorkItem>& items = postHideWorkItems();
    if (const auto earlier = items.find(pid); earlier != items.end() && earlier->second.item) earlier->second.item->cancel();
    auto item = dispatch::WorkItem::create([weak = Weak(self), pid] {
        // The entry goes before the liveness check, so the table is tidied even when the object is
        // gone.
        postHideWorkItems().erase(pid);
        if (alive(weak)) AppWindowMonitor::shared().reconcileAfterHide(pid);
    });
    items[pid] = PostHideWorkItem{item, dispatch::uptime() + kPostHideReconcileDelay};
    dispatch::main().asyncAfter(kPostHideReconcileDelay, item);
}

// --- Cards ---

void WindowActions::setAppHiddenOnCards(int32_t pid, bool hidden)
{
    host.markAppHidden(pid, hidden);
}

// Looks forward from the highlight, wrapping round, for a card of another app. With apps A, B, B,
// A and index 1 highlighted it tries 2, then takes 3. If the other cards all belong to the same
// app the highlight stays.
void WindowActions::moveHighlightOffApp(int32_t pid)
{
    const std::vector<AXWindowInfo>& cards = host.cards();
    const int selected = host.selectedIndex();
    const size_t count = cards.size();
    if (selected < 0 || size_t(selected) >= count) return;
    for (size_t step = 1; step < count; ++step) {
        const size_t index = (size_t(selected) + step) % count;
        if (cards[index].owner.pid != pid) {
            host.setSelectedIndex(int(index));
            return;
        }
    }
}

// Undoes a hide the cards showed in advance: picture released, cards set back, content reloaded.
// The hide key passes select to get the highlight back on the app, on its first card rather than
// the one it left; the batch passes false so that a failure does not move the highlight.
void WindowActions::revertAppHidden(int32_t pid, bool select)
{
    SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(kHiddenReason), pid);
    setAppHiddenOnCards(pid, false);
    if (select) {
        const std::vector<AXWindowInfo>& cards = host.cards();
        const auto first =
            std::find_if(cards.begin(), cards.end(), [pid](const AXWindowInfo& card) { return card.owner.pid == pid; });
        if (first != cards.end()) host.setSelectedIndex(int(first - cards.begin()));
    }
    host.reloadSwitcherContent(false);
}

// --- Hide key ---

void WindowActions::toggleHideSelectedApp()
{
    if (!host.enterCardAction(QStringLiteral("toggleHideSelectedApp"), [this] { toggleHideSelectedApp(); })) return;
    host.consumePendingNavigationCapture();
    const std::vector<AXWindowInfo>& cards = host.cards();
    const int selected = host.selectedIndex();
    if (!session.isPanelOpen() || selected < 0 || size_t(selected) >= cards.size()) return;
    // Copied now, because cards is a reference to the list that the steps below change.
    const uint32_t wid = cards[size_t(selected)].windowID;
    const int32_t pid = cards[size_t(selected)].owner.pid;
    std::set<uint32_t> appWindowIDs;
    // One card marked hidden is enough to turn the key into an unhide for the whole app, so its
    // cards all move in the same direction.
    bool showing = false;
    for (const AXWindowInfo& card : cards) {
        if (card.owner.pid != pid) continue;
        appWindowIDs.insert(card.windowID);
        showing = showing || card.isAppHidden;
    }
    // Freezing comes before the hide request goes out, as a hidden window no longer gives a fresh
    // picture.
    if (showing) SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(kHiddenReason), pid);
    else host.freezeLastFrames(appWindowIDs, kHiddenReason);
    setAppHiddenOnCards(pid, !showing);

    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
    if (!showing) {
        // No running app was found for the process, so the cards just marked are set back at once.
        if (!app) return revertAppHidden(pid, true);
        hideApp(*app, pid, [weak = Weak(self), pid](HideOutcome outcome) {
            if (WindowActions* s = alive(weak)) s->finishToggleHide(pid, outcome);
        });
    } else {
        // A confirmation still polling for the app is superseded by the unhide.
        hideConfirmationTokens().erase(pid);
        if (app) app->unhide();
        SkyLight::markUnhidden(pid);
        appLog(QStringLiteral("[AppWindowSwitcher] 恢复显示选中 App pid=%1 wid=%2").arg(pid).arg(wid));
    }
    // Applies to hide and unhide alike. hideApp reports its outcome in a later turn of the main
    // thread, so a failure finds the highlight already moved and can bring it back.
    moveHighlightOffApp(pid);
    host.reloadSwitcherContent(false);
}

void WindowActions::finishToggleHide(int32_t pid, HideOutcome outcome)
{
    if (!session.isPanelOpen()) return;
    switch (outcome) {
    case HideOutcome::hidden: return host.reloadSwitcherContent(false);
    case HideOutcome::failed: return revertAppHidden(pid, true);
    // The key's own unhide, a newer hide or a new session took the app over: theirs is the last word.
    case HideOutcome::superseded: return;
    }
}

// --- Batch hide ---

std::optional<AXWindowInfo> WindowActions::batchExcludedCard() const
{
    // The result is empty when the setting includes the highlighted card or no card is
    // highlighted. batchHideApps spares the card's whole app, batchMinimizeWindows just its
    // window.
    if (SwitcherSettings::batchActionIncludesSelected()) return std::nullopt;
    const std::vector<AXWindowInfo>& cards = host.cards();
    const int selected = host.selectedIndex();
    if (selected < 0 || size_t(selected) >= cards.size()) return std::nullopt;
    return cards[size_t(selected)];
}

void WindowActions::batchHideApps()
{
    if (!host.enterCardAction(QStringLiteral("batchHideApps"), [this] { batchHideApps(); })) return;
    if (!session.isPanelOpen()) return;
    const std::optional<AXWindowInfo> excluded = batchExcludedCard();
    const std::vector<AXWindowInfo>& cards = host.cards();

    std::vector<std::pair<int32_t, workspace::RunningApplication>> targets;
    std::set<int32_t> seen, targetPIDs;
    for (const AXWindowInfo& card : cards) {
        const int32_t pid = card.owner.pid;
        // One target per process, however many cards it has. The hidden check comes first, so a
        // hidden card does not use up its app's turn. For processes 10, 10, 20 with the
        // highlighted 20 excluded, the one target is 10.
        if (card.isAppHidden || !seen.insert(pid).second) continue;
        if (excluded && excluded->owner.pid == pid) continue;
        const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
        if (!app) continue;
        targets.emplace_back(pid, *app);
        targetPIDs.insert(pid);
    }
    if (targets.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏无未隐藏 App，卡片数=%1").arg(cards.size()));
        return;
    }
    // Covers each card of a targeted app, since hiding takes all its windows, not just the card
    // that put it on the list.
    std::set<uint32_t> frozen;
    for (const AXWindowInfo& card : cards)
        if (targetPIDs.contains(card.owner.pid)) frozen.insert(card.windowID);
    host.freezeLastFrames(frozen, kHiddenReason);
    for (int32_t pid : targetPIDs) setAppHiddenOnCards(pid, true);
    host.reloadSwitcherContent(false);

    // Shared by the completions, which run after this method has returned. The full count is set
    // before the first hide is issued, so no early answer can bring it to zero.
    auto progress = std::make_shared<BatchHideProgress>(
        BatchHideProgress{int(targets.size()), int(targets.size()), 0, session.sessionGeneration()});
    for (const auto& [pid, app] : targets) {
        hideApp(app, pid, [weak = Weak(self), progress, pid](HideOutcome outcome) {
            if (WindowActions* s = alive(weak)) s->finishBatchHideItem(progress, pid, outcome);
        });
    }
}

void WindowActions::finishBatchHideItem(const std::shared_ptr<BatchHideProgress>& progress, int32_t pid,
                                        HideOutcome outcome)
{
    // An answer from an earlier session is dropped whole, so it can't touch the new session's
    // cards.
    if (!session.isPanelOpen() || session.sessionGeneration() != progress->sessionGeneration) return;
    --progress->remaining;
    if (outcome == HideOutcome::hidden) ++progress->succeeded;
    // Superseded counts as not hidden but is no failure of this batch: whoever took over decides the cards.
    else if (outcome == HideOutcome::failed) revertAppHidden(pid, false);
    // The last answer closes the batch. Three hides ending hidden, failed and superseded take
    // remaining from 3 to 0 with succeeded at 1, which is enough for the refresh.
    if (progress->remaining != 0) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 批量隐藏完成 请求=%1 成功=%2").arg(progress->requested).arg(progress->succeeded));
    if (progress->succeeded >= 1) refreshAfterBatchAction(true);
}

} // namespace velmor
