// How the window monitor's news reaches the cards of an open session: created and destroyed windows
// start a live refresh, minimize changes mark their card, hiding an app freezes its cards' last
// frames and showing it again brings them back to life; a closed card leaves by a reflow, and a
// fresh inventory met during a close batch keeps the ghosts where they are.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include "switcher/LiveThumbnails.h"

#include "switcher/ThumbnailCapture.h"

#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/AllAppsAggregator.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/CloseBatch.h"

#include <algorithm>
#include <set>

namespace velmor {

// Takes the news of one app's monitor for a session of that app. Created and destroyed windows
// lead to a new load of the app's windows, while minimize changes touch the card they name and
// load nothing.
void AppWindowSwitcher::handleSessionWindowChange(const AppWindowChange& change, int32_t pid)
{
    // Three process IDs must agree: the one in the change, the one the monitor was set up for and
    // the session's own. Late news for process 40 is dropped once the session shows process 52 or
    // has no app.
    if (change.app.processIdentifier() != pid || !session().app() || session().app()->processIdentifier() != pid) return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        // Has to come before the refresh, and the app is read again afterwards for that reason.
        // Created windows pass through here too; the kind tells the two apart.
        handlePendingCloseWindowDestroyed(change.windowID, change.kind);
        // The pending close may have ended the session.
        if (session().app()) loadAppWindowsForLiveRefresh(*session().app(), change);
        return;
    case AppWindowChange::Kind::minimized:
    case AppWindowChange::Kind::unminimized: applyMinimizedChange(change.windowID, change.kind); return;
    }
}

void AppWindowSwitcher::handleGlobalSessionWindowChange(const AppWindowChange& change)
{
    // The counterpart for a session of all apps. There is no process ID to compare, so the
    // session's kind is the one test; the generation goes along with the change to tie it to this
    // session.
    if (!session().isGlobal()) return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        allApps().handleGlobalWindowChange(change.windowID, change.kind, session().generation());
        return;
    case AppWindowChange::Kind::minimized:
    case AppWindowChange::Kind::unminimized: applyMinimizedChange(change.windowID, change.kind); return;
    }
}

void AppWindowSwitcher::handleAppHiddenStateChange(const workspace::RunningApplication& app, bool hidden)
{
    if (!switcherWindow()) return;
    const int32_t pid = app.processIdentifier();
    std::set<uint32_t> ids;
    // Cards are matched by the owner's process ID, so this works in a session of one app and in
    // one that mixes several.
    for (const AXWindowInfo& card : session().cards())
        if (card.owner.pid == pid) ids.insert(card.windowID);
    const auto hiddenReason = SwitcherThumbnailCache::FrozenReason::hidden;

    if (!hidden) {
        // The mask carries the hidden reason alone, so this call does not ask for freezes made for
        // another reason to be lifted.
        SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(hiddenReason), pid);
        // Until a new live frame arrives the card shows its thumbnail; minimized cards keep theirs.
        for (const AXWindowInfo& card : session().cards())
            if (ids.contains(card.windowID) && !card.isMinimized) liveThumbnailsPart->frames()->box(card.windowID)->setImage(std::nullopt);
    } else {
        // Collects just the cards not yet marked hidden, so a repeated notice does not freeze them
        // again over their last good frame. It has to run before markAppHidden below, which
        // changes the very flag tested here.
        std::set<uint32_t> unmarked;
        for (const AXWindowInfo& card : session().cards())
            if (card.owner.pid == pid && !card.isAppHidden) unmarked.insert(card.windowID);
        if (!unmarked.empty()) liveThumbnailsPart->freezeLastFrames(unmarked, hiddenReason);
    }

    const int changed = session().markAppHidden(pid, hidden);
    const std::vector<uint32_t> cards = windowIDs(session().cards());
    if (hidden) {
        // A hide that marked no card changes nothing on the panel, so the redraw is skipped.
        // Showing an app again has no such exit: even with no mark changed, its pictures must be
        // redrawn and captured anew.
        if (changed == 0) return;
        reloadSwitcherContent(false);
        panelReflowPart->traceRefresh(QStringLiteral("hidden"), cards, false);
        return;
    }
    reloadSwitcherContent(false);
    appLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                          "取消隐藏恢复缩略图刷新 pid=%1 windows=%2 mode=%3")
               .arg(pid)
               .arg(ids.size())
               .arg(SwitcherSettings::thumbnailRefresh()));
    panelReflowPart->traceRefresh(QStringLiteral("unhidden"), cards, false);
    // Asked for last, after the redraw, for each of the app's cards. The set includes minimized
    // ones, although their live frame was left alone above.
    thumbnailCapturePart->recaptureThumbnails(ids);
}

// Takes one closed window out of the session and keeps the selection sensible. An ID without a
// card is ignored, so a second call for the same window does no harm.
void AppWindowSwitcher::removeClosedCard(uint32_t wid)
{
    const auto it = std::find_if(session().cards().begin(), session().cards().end(),
                                 [&](const AXWindowInfo& card) { return card.windowID == wid; });
    if (it == session().cards().end()) return;
    const size_t index = size_t(it - session().cards().begin());
    // Edits copies, so the session's lists stay whole and in step until both are replaced
    // together, and an early return leaves them untouched.
    std::vector<AXWindowInfo> windows = session().cards();
    std::vector<std::optional<QImage>> thumbnails = session().thumbnails();
    windows.erase(windows.begin() + ptrdiff_t(index));
    // The picture list can be shorter than the card list, so the index is checked before erasing.
    if (index < thumbnails.size()) thumbnails.erase(thumbnails.begin() + ptrdiff_t(index));
    // The only card stays on the panel.
    if (windows.empty()) return;
    if (!switcherWindow()) {
        session().replaceCards(std::move(windows), std::move(thumbnails));
        return;
    }
    // Both are read before the reflow: the selected ID is needed to find the same card again, and
    // the old order goes to the trace.
    const std::optional<uint32_t> preferred = selectedWindowID();
    const std::vector<uint32_t> before = windowIDs(session().cards());
    // The change is passed as a function for the reflow to run at its own moment. It captures
    // locals by reference and moves the lists out, so it must run before this call returns, and
    // only once.
    panelReflowPart->reflowPanelAfterDeadCardRemoval([&] {
        session().replaceCards(std::move(windows), std::move(thumbnails));
        const int last = int(session().cards().size()) - 1;
        // With cards 10, 20, 30 and 20 closed while selected, index 1 now holds 30. If 30 was the
        // closed one, index 2 is past the end and the limit gives 1, which is 20.
        if (preferred == wid) {
            // The selection stays at the same place.
            session().select(std::min(last, int(index)));
            return;
        }
        // Another card was selected, so it is followed by ID. With 30 selected at index 2 and 10
        // closed, it is found at index 1. Without a match the old index is kept, limited to the
        // last card.
        const auto kept = preferred ? std::find_if(session().cards().begin(), session().cards().end(),
                                                   [&](const AXWindowInfo& card) { return card.windowID == *preferred; })
                                    : session().cards().end();
        session().select(kept != session().cards().end() ? int(kept - session().cards().begin()) : std::min(last, session().selectedIndex()));
    });
    panelReflowPart->traceRefresh(QStringLiteral("liveRefresh"), before, true);
}

// Merges a new inventory into the cards while closes are under way. With cards 1, 2, 3, a ghost
// for 2 and an inventory of 1 and 4, the result is 1, 2, 4: the ghost holds its place, 3 leaves
// and 4 joins at the end.
void AppWindowSwitcher::applyInventoryDuringCloseBatch(const std::vector<AXWindowInfo>& windows)
{
    closeBatchPart->keepLiveWindows(windows);
    const std::map<uint32_t, AXWindowInfo> fresh = cardsByWindowID(windows);
    std::set<uint32_t> vanished;
    // A ghost counts as vanished when the inventory no longer lists its window. If none has, the
    // cards are left as they are.
    for (const auto& [wid, ghost] : closeBatchPart->state().closeGhostInfo)
        if (!fresh.contains(wid)) vanished.insert(wid);
    if (vanished.empty()) return;

    std::vector<AXWindowInfo> merged;
    std::set<uint32_t> present;
    for (const AXWindowInfo& card : session().cards()) {
        // A second card with the same ID is skipped, so each window appears once in the merged
        // list.
        if (!present.insert(card.windowID).second) continue;
        if (vanished.contains(card.windowID)) merged.push_back(closeBatchPart->state().closeGhostInfo.at(card.windowID));
        else if (const auto it = fresh.find(card.windowID); it != fresh.end()) merged.push_back(it->second);
        else present.erase(card.windowID);
    }
    // Separate from present, because a card dropped above was taken out of that set again. The
    // loop below adds windows that had no card before, and its insert also skips repeats within
    // the inventory.
    std::set<uint32_t> current;
    for (const AXWindowInfo& card : session().cards()) current.insert(card.windowID);
    for (const AXWindowInfo& card : windows)
        if (!current.contains(card.windowID) && present.insert(card.windowID).second) merged.push_back(card);

    const std::vector<uint32_t> before = windowIDs(session().cards());
    // The same IDs in the same order mean no card came, left or moved, so the panel is not
    // redrawn.
    if (windowIDs(merged) == before) return;
    // Positions have shifted, so pictures are fetched by window ID, and before replaceCards
    // changes the session they come from. A new window gets an empty entry, which keeps both lists
    // the same length.
    const PanelReflow::ThumbnailsByWindowID thumbnails = panelReflowPart->currentThumbnailsByWindowID();
    OpenSession::Thumbnails pictures;
    for (const AXWindowInfo& card : merged) {
        const auto it = thumbnails.find(card.windowID);
        pictures.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }
    session().replaceCards(std::move(merged), std::move(pictures));
    reloadSwitcherContent(false);
    // The IDs from before the merge are passed as already handled, which leaves the newly added
    // windows, 4 in the example above, to be captured.
    thumbnailCapturePart->captureMissingThumbnails(std::set<uint32_t>(before.begin(), before.end()));
    panelReflowPart->traceRefresh(QStringLiteral("closeBatch"), before, false);
}

} // namespace velmor
