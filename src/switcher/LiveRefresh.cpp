// A single-app session's cards kept in step with the app's windows while the panel is up: each
// created or destroyed window loads the app's windows again and the fresh list replaces the cards
// (in place when the order is the same, by a reflow otherwise); a window that was asked to close and
// went away settles its close; a minimize or unminimize from outside marks its card; a closed card
// leaves by a reflow, and a fresh inventory met during a close batch keeps the ghosts where they are.

#include "switcher/LiveRefresh.h"

#include "services/AppLog.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveRefreshHost.h"
#include "switcher/LoadedWindows.h"
#include "switcher/PanelReflow.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCloser.h"
#include "switcher/WindowInventory.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/OpenSession.h"

#include <algorithm>
#include <set>

namespace velmor {

namespace {

// Gives the name used in the log; a value outside the four kinds yields an empty string.
QString kindName(AppWindowChange::Kind kind)
{
    switch (kind) {
    case AppWindowChange::Kind::created: return QStringLiteral("created");
    case AppWindowChange::Kind::destroyed: return QStringLiteral("destroyed");
    case AppWindowChange::Kind::minimized: return QStringLiteral("minimized");
    case AppWindowChange::Kind::unminimized: return QStringLiteral("unminimized");
    }
    return {};
}

} // namespace

// The shared pointer owns just a slot holding this object's address. It goes with the part, so
// weak copies held by late callbacks then find nothing.
LiveRefresh::LiveRefresh(OpenSession& session, LiveRefreshHost& host)
    : session(session), host(host), self(std::make_shared<LiveRefresh*>(this))
{
}

LiveRefresh::~LiveRefresh() = default;

// Apps are compared by process identifier, so a relaunched app with a new pid does not count as
// the session's app. Without a session app the answer is false.
bool LiveRefresh::isSessionApp(const workspace::RunningApplication& app) const
{
    const std::optional<workspace::RunningApplication>& current = session.app();
    return current && current->processIdentifier() == app.processIdentifier();
}

// The map is ordered by window id, not by place on the panel, so it serves lookups only.
std::map<uint32_t, AXWindowInfo> LiveRefresh::cardsByWindowID(const std::vector<AXWindowInfo>& cards)
{
    std::map<uint32_t, AXWindowInfo> byID;
    for (const AXWindowInfo& card : cards) byID.emplace(card.windowID, card); // the first card wins
    return byID;
}

// The generation is read when the load starts and compared when it ends, which discards answers
// for an earlier session. The change travels along for the log; the new list alone decides what
// happens to the cards.
void LiveRefresh::loadAppWindowsForLiveRefresh(const workspace::RunningApplication& app, const AppWindowChange& change)
{
    Weak weak = self;
    const int generation = session.generation();
    host.windowInventory().loadAppWindows(WindowLoadUse::loadAppWindowsForLiveRefresh, generation, app, false, nullptr,
                                          [weak, generation, app, change](const LoadedWindows& record) {
                                              if (LiveRefresh* r = alive(weak))
                                                  r->handleLiveInventoryResult(record, generation, app, change);
                                          });
}

void LiveRefresh::handleLiveInventoryResult(const LoadedWindows& record, int generation,
                                            const workspace::RunningApplication& app, const AppWindowChange& change)
{
    if (session.generation() != generation || !isSessionApp(app)) return;
    applyLiveInventoryRefresh(change.windowID, change.kind, app, record.cards, record.hasRetryableUnresolved,
                              record.isAuthoritative);
}

// Settles pending closes first, then picks one road: merging while a close batch has ghosts,
// replacing the cards from a filled list, closing the switcher on a certain empty list, or keeping
// the cards on an uncertain one.
void LiveRefresh::applyLiveInventoryRefresh(uint32_t wid, AppWindowChange::Kind kind,
                                            const workspace::RunningApplication& app,
                                            const std::vector<AXWindowInfo>& cards, bool hasRetryableUnresolved,
                                            bool isAuthoritative)
{
    const int32_t pid = app.processIdentifier();
    // An outdated list could name closed windows or lack new ones, so it must neither settle
    // closes nor replace cards.
    if (!isAuthoritative) {
        appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存已过期，保留现有卡片 pid=%1").arg(pid));
        return;
    }
    PanelReflow& reflow = host.reflow();
    WindowCloser& closer = host.windowCloser();
    const std::vector<uint32_t> before = PanelReflow::windowIDs(session.cards());

    // A window asked to close that the list no longer names has gone. With 21 and 22 pending and
    // 20 and 22 listed, 21 is settled and 22 stays pending.
    if (!closer.pendingCloseWindowIDs().empty()) {
        std::set<uint32_t> listed;
        for (const AXWindowInfo& card : cards) listed.insert(card.windowID);
        // Collected first and settled in a second loop, because settling may change the pending
        // list this one walks.
        std::vector<uint32_t> gone;
        for (uint32_t pending : closer.pendingCloseWindowIDs())
            if (!listed.contains(pending)) gone.push_back(pending);
        for (uint32_t closed : gone) {
            // Without the effect only the pending mark is cleared. The card needs no removal of
            // its own, since the fresh list replaces the cards further down.
            if (WindowCloser::isCloseEffectModeOn()) settleDeadPendingCloseWithEffect(closed);
            else closer.cancelPendingClose(closed);
        }
    }

    // Asked after the pending closes were settled, so it sees the ghosts as they stand now.
    // Replacing the cards outright would take the ghosts off the panel, as the fresh list does not
    // name their windows.
    if (!host.closeBatch().state().closeGhostInfo.empty()) {
        applyInventoryDuringCloseBatch(cards);
        return;
    }

    if (!cards.empty()) {
        // The thumbnails are gathered by window id before the cards change, so each can follow its
        // window to a new place.
        const PanelReflow::ThumbnailsByWindowID thumbnails = reflow.currentThumbnailsByWindowID();
        const std::vector<AXWindowInfo> fresh = PanelReflow::distinctCards(cards);
        // The order counts as well as the set: 11, 12 against 12, 11 is a difference and leads to
        // the reflow while the panel is up.
        const bool sameOrder = PanelReflow::windowIDs(fresh) == PanelReflow::windowIDs(session.cards());
        if (!host.hasPanel() || sameOrder) {
            // The same windows in the same order: only their data changes, without animation.
            reflow.replaceCards(fresh, thumbnails, reflow.selectedWindowID());
        } else {
            reflow.reflowPanelAfterLiveRefresh(fresh, thumbnails, reflow.selectedWindowID());
        }
        // Passes the windows that already had a thumbnail before the refresh, so the capture can
        // tell which ones lack it.
        host.thumbnailCapture().captureMissingThumbnails(PanelReflow::windowIDsWithThumbnail(thumbnails));
        reflow.traceRefresh(QStringLiteral("liveRefresh"), before, host.hasPanel() && !sameOrder);
        return;
    }
    // An empty list closes the switcher only when no window was left unresolved. If a retry could
    // still find one, the cards stay.
    if (!hasRetryableUnresolved) {
        appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口列表为空，关闭切换器 pid=%1 kind=%2 事件wid=%3")
                   .arg(pid)
                   .arg(kindName(kind))
                   .arg(wid));
        host.closeSwitcher();
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存不确定，保留现有卡片 pid=%1").arg(pid));
}

// Settles a close whose window is known to be gone, in the mode with the close effect. When the
// batch drops the card itself, nothing is left to do; otherwise the death is recorded before the
// close lands.
void LiveRefresh::settleDeadPendingCloseWithEffect(uint32_t wid)
{
    if (host.closeBatch().dropPrunedCardsOfDeadWindows(wid)) return;
    host.windowCloser().markCloseConfirmationWindowDied(wid);
    host.closeBatch().landConfirmedClose(wid);
}

void LiveRefresh::handlePendingCloseWindowDestroyed(uint32_t wid, AppWindowChange::Kind kind)
{
    if (kind != AppWindowChange::Kind::destroyed) return;
    WindowCloser& closer = host.windowCloser();
    const std::vector<uint32_t>& pending = closer.pendingCloseWindowIDs();
    // Only windows the switcher asked to close are settled here. For others the card goes with the
    // reload the caller starts next.
    if (std::find(pending.begin(), pending.end(), wid) == pending.end()) return;
    if (WindowCloser::isCloseEffectModeOn()) {
        settleDeadPendingCloseWithEffect(wid);
        return;
    }
    // The pending mark is cleared before the card goes, so the reload that follows does not settle
    // the same close again.
    closer.cancelPendingClose(wid);
    removeClosedCard(wid);
}

void LiveRefresh::applyMinimizedChange(uint32_t wid, AppWindowChange::Kind kind)
{
    const std::vector<AXWindowInfo>& cards = session.cards();
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const AXWindowInfo& card) { return card.windowID == wid; });
    if (it == cards.end()) return;
    const bool minimized = kind == AppWindowChange::Kind::minimized;
    // Comes before the check for an unchanged mark, so the frozen frame is released even when the
    // card already counts as not minimized.
    if (!minimized) SwitcherThumbnailCache::unfreezeWindow(SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::minimized), wid);
    // News the card already reflects causes no reload.
    if (it->isMinimized == minimized) return;
    session.setCardMinimized(size_t(it - cards.begin()), minimized);
    host.reloadSwitcherContent(false);
    // Marking changes neither the ids nor their order, so the list read afterwards still serves as
    // the one before.
    const std::vector<uint32_t> ids = PanelReflow::windowIDs(session.cards());
    host.reflow().traceRefresh(QStringLiteral("minimized"), ids, false);
}

// Builds the shorter lists from copies and lets the session take them in one step. A window
// without a card changes nothing, so a second call for the same window has no effect.
void LiveRefresh::removeClosedCard(uint32_t wid)
{
    const std::vector<AXWindowInfo>& cards = session.cards();
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const AXWindowInfo& card) { return card.windowID == wid; });
    if (it == cards.end()) return;
    const size_t index = size_t(it - cards.begin());
    std::vector<AXWindowInfo> windows = cards;
    std::vector<std::optional<QImage>> thumbnails = session.thumbnails();
    windows.erase(windows.begin() + ptrdiff_t(index));
    if (index < thumbnails.size()) thumbnails.erase(thumbnails.begin() + ptrdiff_t(index));
    // The only card stays on the panel.
    if (windows.empty()) return;
    // Without a panel there is nothing to animate, so the session gets the lists directly and
    // keeps its selected index.
    if (!host.hasPanel()) {
        session.replaceCards(std::move(windows), std::move(thumbnails), session.selectedIndex());
        return;
    }
    PanelReflow& reflow = host.reflow();
    const std::optional<uint32_t> preferred = reflow.selectedWindowID();
    // Taken now because cards refers to the session's own list, which the replacement below
    // changes.
    const std::vector<uint32_t> before = PanelReflow::windowIDs(cards);
    // As in dropDeadCards, the callable moves the local lists out, so it must run once and within
    // this call.
    reflow.reflowPanelAfterDeadCardRemoval([&] {
        const int last = int(windows.size()) - 1;
        int selected = 0;
        if (preferred == wid) {
            // The selection stays at the same place.
            selected = std::min(last, int(index));
        } else {
            const auto kept = preferred ? std::find_if(windows.begin(), windows.end(),
                                                       [&](const AXWindowInfo& card) { return card.windowID == *preferred; })
                                        : windows.end();
            // Another selected window keeps the selection at its new place: when 31 of 31, 32, 33
            // goes and 33 was selected, the index becomes 1. Without a match the old index is
            // capped at the last card.
            selected = kept != windows.end() ? int(kept - windows.begin()) : std::min(last, session.selectedIndex());
        }
        session.replaceCards(std::move(windows), std::move(thumbnails), selected);
    });
    reflow.traceRefresh(QStringLiteral("liveRefresh"), before, true);
}

// Merges a fresh list into the cards while closes are under way: vanished ghosts hold their
// places, living windows get their new data, and new windows go to the end.
void LiveRefresh::applyInventoryDuringCloseBatch(const std::vector<AXWindowInfo>& windows)
{
    CloseBatch& batch = host.closeBatch();
    // Runs before the ghosts are read, so that those it changes are seen in their new state below.
    batch.keepLiveWindows(windows);
    const std::map<uint32_t, AXWindowInfo> fresh = cardsByWindowID(windows);
    std::set<uint32_t> vanished;
    for (const auto& [wid, ghost] : batch.state().closeGhostInfo)
        if (!fresh.contains(wid)) vanished.insert(wid);
    // With no ghost missing from the list the cards stay as they are; windows that are new in it
    // are not added on this pass either.
    if (vanished.empty()) return;

    const std::vector<AXWindowInfo>& cards = session.cards();
    std::vector<AXWindowInfo> merged;
    std::set<uint32_t> present;
    // Follows the present order of the cards. With cards 41, 42, 43, a vanished ghost 42 and a
    // fresh list of 41 and 44, this keeps 41 and the stored card of 42 and drops 43; the loop
    // further down appends 44.
    for (const AXWindowInfo& card : cards) {
        // A window id met a second time is skipped, so each window gets one card at most.
        if (!present.insert(card.windowID).second) continue;
        if (vanished.contains(card.windowID)) merged.push_back(batch.state().closeGhostInfo.at(card.windowID));
        else if (const auto it = fresh.find(card.windowID); it != fresh.end()) merged.push_back(it->second);
        else present.erase(card.windowID);
    }
    std::set<uint32_t> current;
    for (const AXWindowInfo& card : cards) current.insert(card.windowID);
    // Only windows without a card before are appended, each once even if the list repeats it, so
    // no existing card changes its place.
    for (const AXWindowInfo& card : windows)
        if (!current.contains(card.windowID) && present.insert(card.windowID).second) merged.push_back(card);

    const std::vector<uint32_t> before = PanelReflow::windowIDs(cards);
    // Compares ids and order only. A merge that differs just in the cards' data ends here without
    // touching the session.
    if (PanelReflow::windowIDs(merged) == before) return;
    PanelReflow& reflow = host.reflow();
    const PanelReflow::ThumbnailsByWindowID thumbnails = reflow.currentThumbnailsByWindowID();
    std::vector<std::optional<QImage>> mergedThumbnails;
    // Gives each merged card an entry at the same index, empty when it has no thumbnail, so both
    // lists keep the same length.
    for (const AXWindowInfo& card : merged) {
        const auto it = thumbnails.find(card.windowID);
        mergedThumbnails.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }
    session.replaceCards(std::move(merged), std::move(mergedThumbnails), session.selectedIndex());
    host.reloadSwitcherContent(false);
    // Passes the ids from before the merge, so the windows appended above are not among them.
    host.thumbnailCapture().captureMissingThumbnails(std::set<uint32_t>(before.begin(), before.end()));
    reflow.traceRefresh(QStringLiteral("closeBatch"), before, false);
}

} // namespace velmor
