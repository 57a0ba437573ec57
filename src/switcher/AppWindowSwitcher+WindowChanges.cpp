// How the window monitor's news reaches the cards of an open session: created and destroyed windows
// start a live refresh, minimize changes mark their card, hiding an app freezes its cards' last
// frames and showing it again brings them back to life; a closed card leaves by a reflow, and a
// fresh inventory met during a close batch keeps the ghosts where they are.

#include "switcher/AppWindowSwitcher.h"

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

void AppWindowSwitcher::handleSessionWindowChange(const AppWindowChange& change, int32_t pid)
{
    if (change.app.processIdentifier() != pid || !currentApp || currentApp->processIdentifier() != pid) return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        handlePendingCloseWindowDestroyed(change.windowID, change.kind);
        // The pending close may have ended the session.
        if (currentApp) loadAppWindowsForLiveRefresh(*currentApp, change);
        return;
    case AppWindowChange::Kind::minimized:
    case AppWindowChange::Kind::unminimized: applyMinimizedChange(change.windowID, change.kind); return;
    }
}

void AppWindowSwitcher::handleGlobalSessionWindowChange(const AppWindowChange& change)
{
    if (!isGlobalSession) return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        allApps().handleGlobalWindowChange(change.windowID, change.kind, sessionGeneration);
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
    for (const AXWindowInfo& card : currentWindows)
        if (card.owner.pid == pid) ids.insert(card.windowID);
    const auto hiddenReason = SwitcherThumbnailCache::FrozenReason::hidden;

    if (!hidden) {
        SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(hiddenReason), pid);
        // Until a new live frame arrives the card shows its thumbnail; minimized cards keep theirs.
        for (const AXWindowInfo& card : currentWindows)
            if (ids.contains(card.windowID) && !card.isMinimized) liveThumbnailsPart->frames()->box(card.windowID)->setImage(std::nullopt);
    } else {
        std::set<uint32_t> unmarked;
        for (const AXWindowInfo& card : currentWindows)
            if (card.owner.pid == pid && !card.isAppHidden) unmarked.insert(card.windowID);
        if (!unmarked.empty()) liveThumbnailsPart->freezeLastFrames(unmarked, hiddenReason);
    }

    int changed = 0;
    for (AXWindowInfo& card : currentWindows) {
        if (card.owner.pid != pid || card.isAppHidden == hidden) continue;
        card.isAppHidden = hidden;
        ++changed;
    }
    const std::vector<uint32_t> cards = windowIDs(currentWindows);
    if (hidden) {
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
    thumbnailCapturePart->recaptureThumbnails(ids);
}

void AppWindowSwitcher::removeClosedCard(uint32_t wid)
{
    const auto it = std::find_if(currentWindows.begin(), currentWindows.end(),
                                 [&](const AXWindowInfo& card) { return card.windowID == wid; });
    if (it == currentWindows.end()) return;
    const size_t index = size_t(it - currentWindows.begin());
    std::vector<AXWindowInfo> windows = currentWindows;
    std::vector<std::optional<QImage>> thumbnails = currentThumbnails;
    windows.erase(windows.begin() + ptrdiff_t(index));
    if (index < thumbnails.size()) thumbnails.erase(thumbnails.begin() + ptrdiff_t(index));
    // The only card stays on the panel.
    if (windows.empty()) return;
    if (!switcherWindow()) {
        currentWindows = std::move(windows);
        currentThumbnails = std::move(thumbnails);
        return;
    }
    const std::optional<uint32_t> preferred = selectedWindowID();
    const std::vector<uint32_t> before = windowIDs(currentWindows);
    panelReflowPart->reflowPanelAfterDeadCardRemoval([&] {
        currentWindows = std::move(windows);
        currentThumbnails = std::move(thumbnails);
        const int last = int(currentWindows.size()) - 1;
        if (preferred == wid) {
            // The selection stays at the same place.
            currentIndex = std::min(last, int(index));
            return;
        }
        const auto kept = preferred ? std::find_if(currentWindows.begin(), currentWindows.end(),
                                                   [&](const AXWindowInfo& card) { return card.windowID == *preferred; })
                                    : currentWindows.end();
        currentIndex = kept != currentWindows.end() ? int(kept - currentWindows.begin()) : std::min(last, currentIndex);
    });
    panelReflowPart->traceRefresh(QStringLiteral("liveRefresh"), before, true);
}

void AppWindowSwitcher::applyInventoryDuringCloseBatch(const std::vector<AXWindowInfo>& windows)
{
    closeBatchPart->keepLiveWindows(windows);
    const std::map<uint32_t, AXWindowInfo> fresh = cardsByWindowID(windows);
    std::set<uint32_t> vanished;
    for (const auto& [wid, ghost] : closeBatchPart->state().closeGhostInfo)
        if (!fresh.contains(wid)) vanished.insert(wid);
    if (vanished.empty()) return;

    std::vector<AXWindowInfo> merged;
    std::set<uint32_t> present;
    for (const AXWindowInfo& card : currentWindows) {
        if (!present.insert(card.windowID).second) continue;
        if (vanished.contains(card.windowID)) merged.push_back(closeBatchPart->state().closeGhostInfo.at(card.windowID));
        else if (const auto it = fresh.find(card.windowID); it != fresh.end()) merged.push_back(it->second);
        else present.erase(card.windowID);
    }
    std::set<uint32_t> current;
    for (const AXWindowInfo& card : currentWindows) current.insert(card.windowID);
    for (const AXWindowInfo& card : windows)
        if (!current.contains(card.windowID) && present.insert(card.windowID).second) merged.push_back(card);

    const std::vector<uint32_t> before = windowIDs(currentWindows);
    if (windowIDs(merged) == before) return;
    const PanelReflow::ThumbnailsByWindowID thumbnails = panelReflowPart->currentThumbnailsByWindowID();
    currentWindows = std::move(merged);
    currentThumbnails.clear();
    for (const AXWindowInfo& card : currentWindows) {
        const auto it = thumbnails.find(card.windowID);
        currentThumbnails.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }
    reloadSwitcherContent(false);
    thumbnailCapturePart->captureMissingThumbnails(std::set<uint32_t>(before.begin(), before.end()));
    panelReflowPart->traceRefresh(QStringLiteral("closeBatch"), before, false);
}

} // namespace velmor
