// Inside a session: a key-down from the dispatch to its action, the bookkeeping of one reflow over
// 50 cards (travel, cascade, target frame), and a created window applied to an open 50-card panel
// (the live refresh's replacement, the reflow's rebuild of the view and the panel's resize).
#include "inventory/AppWindowChange.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventTypes.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "services/AppServices.h"
#include "switcher-views/CardReflowDiff.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelKeys.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

// One 2560 × 1440 display at scale 2 and Mail in front with an open session of `count` cards
// (trigger ⌥⇥, Option held); none without cards.
struct SessionWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    explicit SessionWorld(int count)
    {
        desktop.install();
        desktop.addDisplay({.id = 1, .frame = {0, 0, 2560, 1440}, .scale = 2}).addSpace();
        desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                           .frontmost = true});
        desktop.setModifierFlags(events::kOptionFlag);
        time.runUntilIdle();
        if (count == 0) return;
        s.openSwitcherSession(workspace::runningApplication(501), cards(count), 48, events::kOptionFlag);
        time.fastForwardBy(1);
    }
    ~SessionWorld()
    {
        s.closeSwitcher();
        time.fastForwardBy(1);
    }

    static std::vector<AXWindowInfo> cards(int count)
    {
        std::vector<AXWindowInfo> out;
        for (int i = 0; i < count; ++i) {
            AXWindowInfo card;
            card.windowID = uint32_t(101 + i);
            card.title = QStringLiteral("Window %1 – 文档").arg(i + 1);
            card.owner.pid = 501;
            out.push_back(card);
        }
        return out;
    }
};

// ⌥F (full screen) on the highlighted card as the key-down monitor gets it: the suspension check, the
// matching, the cancel test and the action.
void BM_SwitcherInsideKeyDownToAction(benchmark::State& state)
{
    SessionWorld world(10);
    events::AppEvent event;
    event.type = events::kEventKeyDown;
    event.keyCode = 3;
    event.modifierFlags = events::kOptionFlag;
    if (!world.s.panelKeys().handlePanelKeyEvent(event)) state.SkipWithError("the key did not reach its action");
    for (auto _ : state) benchmark::DoNotOptimize(world.s.panelKeys().handlePanelKeyEvent(event));
}
BENCHMARK(BM_SwitcherInsideKeyDownToAction);

// The first of 50 cards closed: the largest travel, the cascade indices and the target frame.
void BM_SwitcherInsideReflowBookkeeping50(benchmark::State& state)
{
    SessionWorld world(0);
    std::vector<uint32_t> before, after;
    for (uint32_t wid = 101; wid < 151; ++wid) before.push_back(wid);
    after.assign(before.begin() + 1, before.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(PanelReflow::maxCardTravelDistance(before, after, 5, 165));
        benchmark::DoNotOptimize(CardReflowDiff::between(before, after));
        benchmark::DoNotOptimize(world.s.panelWindows().switcherPanelFrame(int(after.size()), 165));
    }
}
BENCHMARK(BM_SwitcherInsideReflowBookkeeping50)->Unit(benchmark::kMicrosecond);

// A window created while 50 cards are up: the fresh list of 51 reflows the open panel.
void BM_SwitcherInsideCreatedWindow50(benchmark::State& state)
{
    SessionWorld world(50);
    const workspace::RunningApplication mail = *workspace::runningApplication(501);
    const std::vector<AXWindowInfo> fifty = SessionWorld::cards(50);
    const std::vector<AXWindowInfo> fiftyOne = SessionWorld::cards(51);
    for (auto _ : state) {
        world.s.liveRefresh().applyLiveInventoryRefresh(151, AppWindowChange::Kind::created, mail, fiftyOne, false, true);
        state.PauseTiming();
        if (world.s.session().cards().size() != 51) state.SkipWithError("the card was not added");
        world.time.fastForwardBy(2);
        world.s.panelReflow().replaceCards(fifty, {}, std::nullopt);
        world.s.panelContent().reloadSwitcherContent(false);
        world.s.panelWindows().applyPanelFrame(false);
        world.time.fastForwardBy(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitcherInsideCreatedWindow50)->Unit(benchmark::kMicrosecond);

} // namespace
