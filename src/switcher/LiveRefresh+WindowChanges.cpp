// How the window monitor's news reaches the cards of an open session: created and destroyed windows
// start a live refresh (the all-apps part's refresh in an all-apps session), minimize changes mark
// their card, hiding an app freezes its cards' last frames and showing it again brings them back to
// life.

#include "switcher/LiveRefresh.h"

#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/LiveRefreshHost.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/PanelReflow.h"
#include "switcher/ThumbnailCapture.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/OpenSession.h"

#include <set>

namespace velmor {

void LiveRefresh::handleSessionWindowChange(const AppWindowChange& change, int32_t pid)
{
    // The news must be about the given pid, and that pid must still be the session's app; late
    // news of an earlier app is ignored.
    if (change.app.processIdentifier() != pid || !session.app() || session.app()->processIdentifier() != pid)
        return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        // Called for created windows too, where it returns at once. It comes before the reload so
        // that a pending close is settled while its card is still there.
        handlePendingCloseWindowDestroyed(change.windowID, change.kind);
        // The pending close may have ended the session.
        if (session.app()) loadAppWindowsForLiveRefresh(*session.app(), change);
        return;
    case AppWindowChange::Kind::minimized:
    // The app's windows stay the same here, so the card is marked without loading the list again.
    case AppWindowChange::Kind::unminimized: applyMinimizedChange(change.windowID, change.kind); return;
    }
}

void LiveRefresh::handleGlobalSessionWindowChange(const AppWindowChange& change)
{
    if (!session.isGlobal()) return;
    switch (change.kind) {
    case AppWindowChange::Kind::created:
    case AppWindowChange::Kind::destroyed:
        if (change.kind == AppWindowChange::Kind::destroyed) SwitcherThumbnailCache::removeEntry(change.windowID);
        // The generation goes along so that the all-apps part knows which session the news belongs
        // to.
        host.allApps().handleGlobalWindowChange(change.windowID, change.kind, session.generation());
        return;
    case AppWindowChange::Kind::minimized:
    case AppWindowChange::Kind::unminimized: applyMinimizedChange(change.windowID, change.kind); return;
    }
}

// The steps depend on their order: the frames are frozen or released first, then the cards are
// marked, then the panel is reloaded. Only after showing the app again are thumbnails captured
// anew.
void LiveRefresh::handleAppHiddenStateChange(const workspace::RunningApplication& app, bool hidden)
{
    if (!host.hasPanel()) return;
    const int32_t pid = app.processIdentifier();
    // An all-apps session also holds other apps' cards, so the app's own are picked by pid.
    // Minimized ones are included.
    std::set<uint32_t> ids;
    for (const AXWindowInfo& card : session.cards())
        if (card.owner.pid == pid) ids.insert(card.windowID);
    const auto hiddenReason = SwitcherThumbnailCache::FrozenReason::hidden;

    if (!hidden) {
        // Lifts the hidden reason alone. The minimized reason is lifted in applyMinimizedChange,
        // when the window itself comes back.
        SwitcherThumbnailCache::unfreezeApp(SwitcherThumbnailCache::bits(hiddenReason), pid);
        // Until a new live frame arrives the card shows its thumbnail; minimized cards keep theirs.
        for (const AXWindowInfo& card : session.cards())
            if (ids.contains(card.windowID) && !card.isMinimized)
                host.liveThumbnails().frames()->box(card.windowID)->setImage(std::nullopt);
    } else {
        // Only cards not yet marked hidden are frozen, so a repeated notice does not freeze them a
        // second time. This reads isAppHidden and must therefore run before the loop below sets
        // it.
        std::set<uint32_t> unmarked;
        for (const AXWindowInfo& card : session.cards())
            if (card.owner.pid == pid && !card.isAppHidden) unmarked.insert(card.windowID);
        if (!unmarked.empty()) host.liveThumbnails().freezeLastFrames(unmarked, hiddenReason);
    }

    int changed = 0;
    for (size_t i = 0; i < session.cards().size(); ++i) {
        const AXWindowInfo& card = session.cards()[i];
        // Skipping cards that already have the right mark keeps the count at real changes, which
        // decides below whether hiding needs a reload.
        if (card.owner.pid != pid || card.isAppHidden == hidden) continue;
        session.updateCard(i, [hidden](AXWindowInfo& marked) { marked.isAppHidden = hidden; });
        ++changed;
    }
    const std::vector<uint32_t> cards = PanelReflow::windowIDs(session.cards());
    PanelReflow& reflow = host.reflow();
    if (hidden) {
        // Hiding that changed no card needs no reload. Showing goes on even with a count of zero,
        // because the live frames were cleared above and the thumbnails are to be captured again.
        if (changed == 0) return;
        host.reloadSwitcherContent(false);
        reflow.traceRefresh(QStringLiteral("hidden"), cards, false);
        return;
    }
    host.reloadSwitcherContent(false);
    appLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                          "取消隐藏恢复缩略图刷新 pid=%1 windows=%2 mode=%3")
               .arg(pid)
               .arg(ids.size())
               .arg(SwitcherSettings::thumbnailRefresh()));
    reflow.traceRefresh(QStringLiteral("unhidden"), cards, false);
    host.thumbnailCapture().recaptureThumbnails(ids);
}

} // namespace velmor
