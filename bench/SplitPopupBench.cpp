// The split popups' main-thread paths: the split key up to the popup's state and panel ordered in
// (classic and ring, the drawing left out), one pointer move and one wheel step over the open ring,
// and the release up to the first frame write queued by the animator. Times are the main thread's
// CPU time.
#include "MailPanelWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/Events.h"
#include "platform/sim/EventsBackend.h"
#include "split/SplitFrameAnimator.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace velmor;

double splitThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void openSplitWorld(SimBenchWorld& world, bool radial)
{
    openMailPanel(world, 12, false);
    defaults::set(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(radial ? "radial" : "classic"));
    world.desktop.events().moveMouse({1280, 720});
    world.time.runUntilIdle();
}

void splitKeyBench(benchmark::State& state, bool radial)
{
    SimBenchWorld world;
    openSplitWorld(world, radial);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    for (auto _ : state) {
        const double begin = splitThreadCpuSeconds();
        s.handleSplitKey(false);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
        state.PauseTiming();
        s.closeSplitLayoutPopup(true);
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_SplitKeyOpensClassicPopup(benchmark::State& state) { splitKeyBench(state, false); }
BENCHMARK(BM_SplitKeyOpensClassicPopup)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SplitKeyOpensRing(benchmark::State& state) { splitKeyBench(state, true); }
BENCHMARK(BM_SplitKeyOpensRing)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The pointer alternates between two sectors, so every hit changes the size and moves the preview.
void BM_RadialUpdateHit(benchmark::State& state)
{
    SimBenchWorld world;
    openSplitWorld(world, true);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.handleSplitKey(false);
    bool right = false;
    for (auto _ : state) {
        state.PauseTiming();
        right = !right;
        world.desktop.events().moveMouse({right ? 1330.0 : 1230.0, 720});
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        s.updateRadialHit();
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_RadialUpdateHit)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Wheel steps up and down by turns, each changing both factors and moving the preview.
void BM_RadialHandleScroll(benchmark::State& state)
{
    SimBenchWorld world;
    openSplitWorld(world, true);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    s.handleSplitKey(false);
    s.handleSplitKey(false); // a size, so the preview follows
    events::AppEvent event;
    event.type = events::kEventScrollWheel;
    event.hasPreciseScrollingDeltas = true;
    bool up = false;
    for (auto _ : state) {
        up = !up;
        event.scrollingDeltaY = up ? 24 : -24;
        const double begin = splitThreadCpuSeconds();
        s.handleRadialScroll(event);
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
    }
}
BENCHMARK(BM_RadialHandleScroll)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The release with the classic popup on `left`: confirmation, the frame write's set-up and the
// animator's start, up to its first tick enqueuing a frame. The session closes on the way.
void BM_SplitReleaseToFirstFrame(benchmark::State& state)
{
    SimBenchWorld world;
    std::vector<AXWindowInfo> cards = world.openOneAppWindows(501, 3, 800, 600);
    for (AXWindowInfo& card : cards)
        card.window = ax::createWithRemoteToken(ax::remoteToken(501, world.desktop.window(card.windowID)->elementId));
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    bool nudge = false;
    for (auto _ : state) {
        state.PauseTiming();
        nudge = !nudge;
        world.desktop.moveWindow(1000, {nudge ? 300.0 : 200.0, 200, 800, 600});
        s.currentWindows = cards;
        s.currentThumbnails.assign(cards.size(), std::nullopt);
        s.currentIndex = 0;
        s.showSwitcherPanel();
        s.handleSplitKey(false);
        world.time.runUntilIdle();
        state.ResumeTiming();
        const double begin = splitThreadCpuSeconds();
        s.confirmSplitOnRelease(SplitLayoutKind::left);
        if (s.splitFrameAnimator) s.splitFrameAnimator->tick();
        state.SetIterationTime(splitThreadCpuSeconds() - begin);
        state.PauseTiming();
        world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SplitReleaseToFirstFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
