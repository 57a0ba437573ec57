// The all-apps hot key's run: with no all-apps panel open, every running app's windows are
// aggregated, the cards whose windows died meanwhile are swept out, and the survivors open a global
// session. One run of a press or a live change is in flight at a time; a single-app panel opened
// while it runs always wins.

#include "switcher/AllAppsAggregator.h"

#include "services/AppLog.h"
#include "switcher/AllAppsHost.h"
#include "switcher/OpenSessionState.h"

#include <map>

namespace velmor {

void AllAppsAggregator::aggregateForPress(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    if (allAppsInventoryInFlight) {
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 库存聚合在途，忽略本次触发"));
        return;
    }
    const int owner = claimAllAppsInventory();
    host.prefetchShareableContentForPress();

    // The run ends on main: its cards go on to the sweep in the same turn.
    auto weak = weakSelf();
    startAllAppsInventory(0, true, [weak, keyCode, modifiers, owner](std::optional<std::vector<AXWindowInfo>> cards) {
        if (AllAppsAggregator* s = alive(weak)) s->handleAllAppsResult(cards, keyCode, modifiers, owner);
    });
}

void AllAppsAggregator::handleAllAppsResult(const std::optional<std::vector<AXWindowInfo>>& cards,
                                            events::KeyCode keyCode, events::ModifierFlags modifiers, int owner)
{
    if (session.isPanelOpen() && !session.isGlobalSession()) {
        releaseAllAppsInventory(owner);
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合完成时单 App 面板已打开，丢弃聚合结果"));
        return;
    }
    if (!cards || cards->empty()) {
        releaseAllAppsInventory(owner);
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合结果为空，不开窗"));
        return;
    }
    // The flag stays set through the sweep.
    auto weak = weakSelf();
    sweepDeadAllAppsCards(*cards, [weak, keyCode, modifiers, owner](std::vector<AXWindowInfo> survivors) {
        dispatch::main().async([weak, keyCode, modifiers, owner, survivors = std::move(survivors)] {
            if (AllAppsAggregator* s = alive(weak)) s->openAllAppsSession(survivors, keyCode, modifiers, owner);
        });
    });
}

void AllAppsAggregator::sweepDeadAllAppsCards(const std::vector<AXWindowInfo>& cards, SweepCompletion completion)
{
    SkyLight::DeadCandidatesByApp work;
    std::map<int32_t, size_t> slot;
    for (const AXWindowInfo& card : cards) {
        auto [it, isNew] = slot.try_emplace(card.owner.pid, work.size());
        if (isNew) work.push_back({card.owner.pid, {}});
        work[it->second].second.push_back({card.windowID, card.window});
    }

    SkyLight::preActionDeathChecks(std::move(work), [cards, completion = std::move(completion)](std::set<uint32_t> dead) {
        std::vector<AXWindowInfo> survivors;
        survivors.reserve(cards.size());
        for (const AXWindowInfo& card : cards)
            if (!dead.count(card.windowID)) survivors.push_back(card);
        if (!dead.empty())
            appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合动作前剔除死窗 剔除=%1 存活=%2")
                       .arg(SkyLight::widList(dead))
                       .arg(survivors.size()));
        completion(std::move(survivors));
    });
}

void AllAppsAggregator::openAllAppsSession(const std::vector<AXWindowInfo>& survivors, events::KeyCode keyCode,
                                           events::ModifierFlags modifiers, int owner)
{
    releaseAllAppsInventory(owner);
    if (session.isPanelOpen() && !session.isGlobalSession()) return; // the single-app panel wins
    if (survivors.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合卡片动作前全部判死，不开窗"));
        return;
    }
    host.openGlobalSession(survivors, keyCode, modifiers);
}

} // namespace velmor
