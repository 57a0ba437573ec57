// The switcher grid: a rebuild that changes nothing (the session rebuilds the view after every
// change), and one display frame of a page slide and of a reflow cascade at a backing scale of 2
// (the grid's own work per frame: animated offsets, cell moves and opacities; the repaint that
// follows is the card views' and is timed with the card benchmarks).
#include "MailPanelWorld.h"
#include "model/AXWindowInfo.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

struct GridWorld : SimBenchWorld {
    explicit GridWorld(int cards)
    {
        openMailPanel(*this, cards, true);
        time.fastForwardBy(1);
    }
    ~GridWorld()
    {
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        s.panelReflow().stateForTesting().selectionFollowsLayout = false;
        s.panelReflow().stateForTesting().shrinkStartWindowIDs.reset();
        s.panelReflow().stateForTesting().activeCascadeStep.reset();
        s.panelReflow().stateForTesting().activeShrinkDuration.reset();
        s.closeSwitcher([] {});
        time.runUntilIdle();
    }
};

constexpr double kFrame = 1.0 / 60;

// The same view value again for 50 cards: made, compared, laid out, nothing reported.
void BM_SwitcherGridRebuildUnchanged50(benchmark::State& state)
{
    GridWorld world(50);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    for (auto _ : state) s.panelContent().reloadSwitcherContent(false);
}
BENCHMARK(BM_SwitcherGridRebuildUnchanged50)->Unit(benchmark::kMicrosecond);

// Times display frames of an animation that `restart` (untimed) sets off again every 16 frames.
template <class Restart>
void timeFrames(benchmark::State& state, GridWorld& world, Restart&& restart)
{
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 16 == 0) {
            state.PauseTiming();
            world.time.fastForwardBy(2);
            restart();
            world.time.runUntilIdle();
            state.ResumeTiming();
        }
        world.time.fastForwardBy(kFrame);
    }
}

// One display frame in the middle of a page slide between the pages of 30 cards.
void BM_SwitcherGridSlideFrame(benchmark::State& state)
{
    GridWorld world(30);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    timeFrames(state, world, [&] {
        s.session().select(s.session().selectedIndex() < 15 ? 15 : 0);
        s.panelContent().reloadSwitcherContent(false);
    });
    if (!s.panelWindows().switcherHostingView() || s.panelWindows().switcherHostingView()->pageCount() != 2) state.SkipWithError("not two pages");
}
BENCHMARK(BM_SwitcherGridSlideFrame)->Unit(benchmark::kMicrosecond);

// One display frame of a reflow cascade: the first of 40 cards moves to the back, the others move
// forward one slot.
void BM_SwitcherGridReflowFrame(benchmark::State& state)
{
    GridWorld world(40);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    timeFrames(state, world, [&] {
        std::vector<uint32_t> before;
        for (const AXWindowInfo& card : s.session().cards()) before.push_back(card.windowID);
        s.panelReflow().stateForTesting().selectionFollowsLayout = true;
        s.panelReflow().stateForTesting().shrinkStartWindowIDs = before;
        // A base of 0.196 s plus the cascade's spread over 39 moving cards.
        s.panelReflow().stateForTesting().activeShrinkDuration = 0.196 + 0.042 * 38;
        s.panelReflow().stateForTesting().activeCascadeStep = 0.042;
        s.session().cardsForTesting().push_back(s.session().cardsForTesting().front());
        s.session().cardsForTesting().erase(s.session().cardsForTesting().begin());
        s.panelContent().reloadSwitcherContent(false);
    });
}
BENCHMARK(BM_SwitcherGridReflowFrame)->Unit(benchmark::kMicrosecond);

} // namespace
