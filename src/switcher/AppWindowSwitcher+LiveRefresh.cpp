// A single-app session's cards kept in step with the app's windows while the panel is up: each
// created or destroyed window loads the app's windows again and the fresh list replaces the cards
// (in place when the order is the same, by a reflow otherwise); a window that was asked to close
// and went away settles its close; a minimize or unminimize from outside marks its card.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include "switcher/ThumbnailCapture.h"

#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowCloser.h"
#include "switcher/WindowInventory.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>
#include <set>

namespace velmor {

namespace {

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

std::map<uint32_t, AXWindowInfo> AppWindowSwitcher::cardsByWindowID(const std::vector<AXWindowInfo>& cards)
{
    std::map<uint32_t, AXWindowInfo> byID;
    for (const AXWindowInfo& card : cards) byID.emplace(card.windowID, card); // the first card wins
    return byID;
}

void AppWindowSwitcher::loadAppWindowsForLiveRefresh(const workspace::RunningApplication& app,
                                                     const AppWindowChange& change)
{
    auto weak = weakSelf();
    const int generation = session().generation();
    windowInventoryPart->loadAppWindows(WindowLoadUse::loadAppWindowsForLiveRefresh, generation, app, false, nullptr,
                                        [weak, generation, app, change](const LoadedWindows& record) {
                                            if (AppWindowSwitcher* s = alive(weak))
                                                s->handleLiveInventoryResult(record, generation, app, change);
                                        });
}

void AppWindowSwitcher::handleLiveInventoryResult(const LoadedWindows& record, int generation,
                                                  const workspace::RunningApplication& app,
                                                  const AppWindowChange& change)
{
    if (session().generation() != generation || !session().app() ||
        session().app()->processIdentifier() != app.processIdentifier())
        return;
    applyLiveInventoryRefresh(change.windowID, change.kind, app, record.cards, record.hasRetryableUnresolved,
                              record.isAuthoritative);
}

void AppWindowSwitcher::applyLiveInventoryRefresh(uint32_t wid, AppWindowChange::Kind kind,
                                                  const workspace::RunningApplication& app,
                                                  const std::vector<AXWindowInfo>& cards,
                                                  bool hasRetryableUnresolved, bool isAuthoritative)
{
    const int32_t pid = app.processIdentifier();
    if (!isAuthoritative) {
        appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存已过期，保留现有卡片 pid=%1").arg(pid));
        return;
    }
    const std::vector<uint32_t> before = windowIDs(session().cards());

    if (!windowCloserPart->pendingCloseWindowIDs().empty()) {
        std::set<uint32_t> listed;
        for (const AXWindowInfo& card : cards) listed.insert(card.windowID);
        std::vector<uint32_t> gone;
        for (uint32_t pending : windowCloserPart->pendingCloseWindowIDs())
            if (!listed.contains(pending)) gone.push_back(pending);
        for (uint32_t closed : gone) {
            if (WindowCloser::isCloseEffectModeOn()) {
                if (closeBatchPart->dropPrunedCardsOfDeadWindows(closed)) continue;
                windowCloserPart->markCloseConfirmationWindowDied(closed);
                closeBatchPart->landConfirmedClose(closed);
            } else {
                windowCloserPart->cancelPendingClose(closed);
            }
        }
    }

    if (!closeBatchPart->state().closeGhostInfo.empty()) {
        applyInventoryDuringCloseBatch(cards);
        return;
    }

    if (!cards.empty()) {
        const PanelReflow::ThumbnailsByWindowID thumbnails = panelReflowPart->currentThumbnailsByWindowID();
        const std::vector<AXWindowInfo> fresh = PanelReflow::distinctCards(cards);
        const bool sameOrder = windowIDs(fresh) == windowIDs(session().cards());
        if (!switcherWindow() || sameOrder) {
            // The same windows in the same order: only their data changes, without animation.
            panelReflowPart->replaceCards(fresh, thumbnails, selectedWindowID());
        } else {
            panelReflowPart->reflowPanelAfterLiveRefresh(fresh, thumbnails, selectedWindowID());
        }
        thumbnailCapturePart->captureMissingThumbnails(PanelReflow::windowIDsWithThumbnail(thumbnails));
        panelReflowPart->traceRefresh(QStringLiteral("liveRefresh"), before, switcherWindow() && !sameOrder);
        return;
    }
    if (!hasRetryableUnresolved) {
        appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口列表为空，关闭切换器 pid=%1 kind=%2 事件wid=%3")
                   .arg(pid)
                   .arg(kindName(kind))
                   .arg(wid));
        closeSwitcher();
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存不确定，保留现有卡片 pid=%1").arg(pid));
}

void AppWindowSwitcher::handlePendingCloseWindowDestroyed(uint32_t wid, AppWindowChange::Kind kind)
{
    if (kind != AppWindowChange::Kind::destroyed) return;
    if (std::find(windowCloserPart->pendingCloseWindowIDs().begin(), windowCloserPart->pendingCloseWindowIDs().end(), wid) == windowCloserPart->pendingCloseWindowIDs().end())
        return;
    if (WindowCloser::isCloseEffectModeOn()) {
        if (closeBatchPart->dropPrunedCardsOfDeadWindows(wid)) return;
        windowCloserPart->markCloseConfirmationWindowDied(wid);
        closeBatchPart->landConfirmedClose(wid);
        return;
    }
    windowCloserPart->cancelPendingClose(wid);
    removeClosedCard(wid);
}

void AppWindowSwitcher::applyMinimizedChange(uint32_t wid, AppWindowChange::Kind kind)
{
    const auto it = std::find_if(session().cards().begin(), session().cards().end(),
                                 [&](const AXWindowInfo& card) { return card.windowID == wid; });
    if (it == session().cards().end()) return;
    const bool minimized = kind == AppWindowChange::Kind::minimized;
    if (!minimized) SwitcherThumbnailCache::unfreezeWindow(SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::minimized), wid);
    if (it->isMinimized == minimized) return;
    session().setCardMinimized(size_t(it - session().cards().begin()), minimized);
    reloadSwitcherContent(false);
    const std::vector<uint32_t> ids = windowIDs(session().cards());
    panelReflowPart->traceRefresh(QStringLiteral("minimized"), ids, false);
}

} // namespace velmor
