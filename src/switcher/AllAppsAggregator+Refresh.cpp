// Keeping an open all-apps panel true to the windows: a window created or destroyed, a window action
// and the end of a full-screen change each run the aggregation again for the same session and apply
// its cards. Live changes run one aggregation at a time; one that arrives meanwhile is not lost but
// folded into a single further run once the running one lands.

#include "switcher/AllAppsAggregator.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "services/AppLog.h"
#include "switcher/AllAppsHost.h"
#include "switcher/OpenSessionState.h"

namespace velmor {

// --- Live changes ---

void AllAppsAggregator::handleGlobalWindowChange(uint32_t wid, AppWindowChange::Kind kind, int generation)
{
    if (kind == AppWindowChange::Kind::created) closedWindowIDs.erase(wid);
    else if (kind == AppWindowChange::Kind::destroyed) closedWindowIDs.insert(wid);
    host.handlePendingCloseWindowDestroyed(wid, kind);
    if (allAppsInventoryInFlight) {
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合在途，跳过本次实时变化 wid=%1").arg(wid));
        allAppsLiveChangeSkipped = true;
        return;
    }
    startAllAppsLiveRefresh(generation);
}

void AllAppsAggregator::startAllAppsLiveRefresh(int generation)
{
    const int owner = claimAllAppsInventory();
    auto weak = weakSelf();
    startAllAppsInventory(generation, false, [weak, generation, owner](std::optional<std::vector<AXWindowInfo>> cards) {
        dispatch::main().async([weak, generation, owner, cards = std::move(cards)] {
            if (AllAppsAggregator* s = alive(weak)) s->applyAllAppsLiveRefresh(generation, cards, owner);
        });
    });
}

void AllAppsAggregator::applyAllAppsLiveRefresh(int generation, const std::optional<std::vector<AXWindowInfo>>& cards,
                                                int owner)
{
    releaseAllAppsInventory(owner);
    if (!session.isOpenGlobalSession(generation)) {
        allAppsLiveChangeSkipped = false;
        return;
    }
    if (cards && !host.takeInventoryIntoCloseBatch(*cards)) host.applyRefreshedCards(*cards, QStringLiteral("allAppsLive"));
    // A change skipped while this run was in flight may be missing from its snapshot.
    if (allAppsLiveChangeSkipped && session.isOpenGlobalSession(generation) && !allAppsInventoryInFlight) {
        allAppsLiveChangeSkipped = false;
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合落地，补跑在途期间跳过的实时变化"));
        startAllAppsLiveRefresh(generation);
    }
}

// --- After a window action ---

void AllAppsAggregator::scheduleAllAppsRepullAfterAction(uint32_t wid, std::optional<bool> expectedMinimized,
                                                         std::optional<bool> expectedFullscreen)
{
    const int generation = session.sessionGeneration();
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kAllAppsActionRepullDelay, [weak, generation, wid, expectedMinimized,
                                                           expectedFullscreen] {
        AllAppsAggregator* s = alive(weak);
        if (!s || !s->session.isOpenGlobalSession(generation)) return;
        s->startAllAppsInventory(generation, false, [weak, generation, wid, expectedMinimized,
                                                     expectedFullscreen](std::optional<std::vector<AXWindowInfo>> cards) {
            dispatch::main().async([weak, generation, wid, expectedMinimized, expectedFullscreen, cards = std::move(cards)] {
                if (AllAppsAggregator* later = alive(weak))
                    later->applyAllAppsRepullAfterAction(generation, cards, wid, expectedMinimized, expectedFullscreen);
            });
        });
    });
}

void AllAppsAggregator::applyAllAppsRepullAfterAction(int generation,
                                                      const std::optional<std::vector<AXWindowInfo>>& cards, uint32_t wid,
                                                      std::optional<bool> expectedMinimized,
                                                      std::optional<bool> expectedFullscreen)
{
    if (!session.isOpenGlobalSession(generation) || !cards || cards->empty()) return;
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
                host.forgetManualMinimize(wid);
        }
    }
    host.applyRefreshedCards(arbitrated, QStringLiteral("allAppsAction"));
}

// --- After a full-screen exit ---

void AllAppsAggregator::scheduleAllAppsRefreshAfterFullscreenExit()
{
    if (!session.isGlobalSession()) return;
    const int generation = session.sessionGeneration();
    auto weak = weakSelf();
    dispatch::main().asyncAfter(OpenSessionState::kFullscreenTransitionWindow + kAllAppsFullscreenExitMargin, [weak, generation] {
        AllAppsAggregator* s = alive(weak);
        if (!s || !s->session.isOpenGlobalSession(generation)) return;
        s->startAllAppsInventory(generation, false, [weak, generation](std::optional<std::vector<AXWindowInfo>> cards) {
            dispatch::main().async([weak, generation, cards = std::move(cards)] {
                if (AllAppsAggregator* later = alive(weak)) later->applyAllAppsRefreshAfterFullscreenExit(generation, cards);
            });
        });
    });
}

void AllAppsAggregator::applyAllAppsRefreshAfterFullscreenExit(int generation,
                                                               const std::optional<std::vector<AXWindowInfo>>& cards)
{
    if (!session.isOpenGlobalSession(generation) || !cards || cards->empty()) return;
    host.applyRefreshedCards(*cards, QStringLiteral("allAppsFullscreenExit"));
}

} // namespace velmor
