// Keeping an open all-apps panel true to the windows: a window created or destroyed, a window action
// and the end of a full-screen change each run the aggregation again for the same session and apply
// its cards. Live changes run one aggregation at a time; one that arrives meanwhile is not lost but
// folded into a single further run once the running one lands.

#include "switcher/AppWindowSwitcher.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "services/AppLog.h"

#include <algorithm>

namespace velmor {

// --- Live changes ---

void AppWindowSwitcher::handleGlobalWindowChange(uint32_t wid, AppWindowChange::Kind kind, int generation)
{
    if (kind == AppWindowChange::Kind::created) globallyClosedWindowIDs.erase(wid);
    else if (kind == AppWindowChange::Kind::destroyed) globallyClosedWindowIDs.insert(wid);
    handlePendingCloseWindowDestroyed(wid, kind);
    if (allAppsInventoryInFlight) {
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合在途，跳过本次实时变化 wid=%1").arg(wid));
        allAppsLiveChangeSkipped = true;
        return;
    }
    startAllAppsLiveRefresh(generation);
}

void AppWindowSwitcher::startAllAppsLiveRefresh(int generation)
{
    const int owner = claimAllAppsInventory();
    auto weak = weakSelf();
    startAllAppsInventory(generation, false, [weak, generation, owner](std::optional<std::vector<AXWindowInfo>> cards) {
        dispatch::main().async([weak, generation, owner, cards = std::move(cards)] {
            if (AppWindowSwitcher* s = alive(weak)) s->applyAllAppsLiveRefresh(generation, cards, owner);
        });
    });
}

void AppWindowSwitcher::applyAllAppsLiveRefresh(int generation, const std::optional<std::vector<AXWindowInfo>>& cards,
                                                int owner)
{
    releaseAllAppsInventory(owner);
    const bool sameSession = switcherWindow && isGlobalSession && sessionGeneration == generation;
    if (!sameSession) {
        allAppsLiveChangeSkipped = false;
        return;
    }
    if (cards) {
        if (!closeGhostInfo.empty()) applyInventoryDuringCloseBatch(*cards);
        else applyAllAppsCards(*cards, QStringLiteral("allAppsLive"));
    }
    // A change skipped while this run was in flight may be missing from its snapshot.
    if (allAppsLiveChangeSkipped && switcherWindow && isGlobalSession && sessionGeneration == generation &&
        !allAppsInventoryInFlight) {
        allAppsLiveChangeSkipped = false;
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合落地，补跑在途期间跳过的实时变化"));
        startAllAppsLiveRefresh(generation);
    }
}

// --- After a window action ---

void AppWindowSwitcher::scheduleAllAppsRepullAfterAction(uint32_t wid, std::optional<bool> expectedMinimized,
                                                         std::optional<bool> expectedFullscreen)
{
    const int generation = sessionGeneration;
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kAllAppsActionRepullDelay, [weak, generation, wid, expectedMinimized,
                                                           expectedFullscreen] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || !s->isOpenGlobalSession(generation)) return;
        s->startAllAppsInventory(generation, false, [weak, generation, wid, expectedMinimized,
                                                     expectedFullscreen](std::optional<std::vector<AXWindowInfo>> cards) {
            dispatch::main().async([weak, generation, wid, expectedMinimized, expectedFullscreen, cards = std::move(cards)] {
                if (AppWindowSwitcher* later = alive(weak))
                    later->applyAllAppsRepullAfterAction(generation, cards, wid, expectedMinimized, expectedFullscreen);
            });
        });
    });
}

void AppWindowSwitcher::applyAllAppsRepullAfterAction(int generation,
                                                      const std::optional<std::vector<AXWindowInfo>>& cards, uint32_t wid,
                                                      std::optional<bool> expectedMinimized,
                                                      std::optional<bool> expectedFullscreen)
{
    if (!isOpenGlobalSession(generation) || !cards || cards->empty()) return;
    std::vector<AXWindowInfo> arbitrated = *cards;
    // The window server may not show the action's outcome yet: the acted-on card keeps what the
    // action made of it unless its element says otherwise.
    for (AXWindowInfo& card : arbitrated) {
        if (card.windowID != wid) continue;
        if (expectedFullscreen) {
            card.isFullscreen = *expectedFullscreen;
            card.isMinimized = false;
        } else if (expectedMinimized == false) {
            if (card.isMinimized && card.window)
                card.isMinimized = ax::copyAttribute(*card.window, ax::kAXMinimizedAttribute).value.asBool().value_or(false);
        } else if (expectedMinimized == true && !card.isMinimized) {
            if (!card.window || ax::copyAttribute(*card.window, ax::kAXMinimizedAttribute).value.asBool() == true)
                card.isMinimized = true;
            else
                manuallyMinimizedWindowIDs.erase(wid);
        }
    }
    applyAllAppsCards(arbitrated, QStringLiteral("allAppsAction"));
}

// --- After a full-screen exit ---

void AppWindowSwitcher::scheduleAllAppsRefreshAfterFullscreenExit()
{
    if (!isGlobalSession) return;
    const int generation = sessionGeneration;
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kFullscreenTransitionWindow + kAllAppsFullscreenExitMargin, [weak, generation] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || !s->isOpenGlobalSession(generation)) return;
        s->startAllAppsInventory(generation, false, [weak, generation](std::optional<std::vector<AXWindowInfo>> cards) {
            dispatch::main().async([weak, generation, cards = std::move(cards)] {
                if (AppWindowSwitcher* later = alive(weak)) later->applyAllAppsRefreshAfterFullscreenExit(generation, cards);
            });
        });
    });
}

void AppWindowSwitcher::applyAllAppsRefreshAfterFullscreenExit(int generation,
                                                               const std::optional<std::vector<AXWindowInfo>>& cards)
{
    if (!isOpenGlobalSession(generation) || !cards || cards->empty()) return;
    applyAllAppsCards(*cards, QStringLiteral("allAppsFullscreenExit"));
}

// --- Applying ---

bool AppWindowSwitcher::isOpenGlobalSession(int generation) const
{
    return switcherWindow && isGlobalSession && sessionGeneration == generation;
}

void AppWindowSwitcher::applyAllAppsCards(const std::vector<AXWindowInfo>& cards, const QString& cause)
{
    const std::vector<uint32_t> before = windowIDs(currentWindows);
    refreshOpenPanelCards(cards);
    // An empty list has closed the panel.
    if (switcherWindow) traceRefresh(cause, before, windowIDs(currentWindows) != before);
}

} // namespace velmor
