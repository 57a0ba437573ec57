// The split frame writes: the eased progress of one value, one display-link tick of the animator on
// main (it only enqueues the frame), and the immediate split write of a window already within 2
// points of its target (the main thread's share, the simulated Accessibility calls included).
#include "SimBenchWorld.h"

#include "platform/ax/Accessibility.h"
#include "platform/screens/Screen.h"
#include "split/SplitFrameAnimator.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/WindowCommands.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace velmor;

void BM_SplitEasedProgress(benchmark::State& state)
{
    double t = 0;
    for (auto _ : state) {
        t += 0.000977;
        if (t >= 1) t -= 1;
        benchmark::DoNotOptimize(SplitFrameAnimator::easedProgress(t));
    }
}
BENCHMARK(BM_SplitEasedProgress);

// Each timed tick finds no frame in flight and enqueues one; the step runs untimed.
void BM_SplitAnimatorTick(benchmark::State& state)
{
    SimBenchWorld world;
    screens::Screen screen;
    auto animator = std::make_shared<SplitFrameAnimator>(
        ax::Element(), 1000, platform::ServerRect{0, 0, 800, 600}, platform::ServerRect{0, 25, 960, 1055}, screen,
        [](platform::Size) { return ax::kAXErrorSuccess; }, [](platform::ServerPoint) { return ax::kAXErrorSuccess; },
        [] {}, [] {});
    animator->start();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        animator->tick();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        world.time.runUntilIdle();
    }
    animator->queue.sync([&] { animator->cancel(); });
}
BENCHMARK(BM_SplitAnimatorTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SplitApplyImmediate(benchmark::State& state)
{
    SimBenchWorld world;
    world.openOneAppWindows(501, 1, 800, 600);
    const ax::Element element = *ax::createWithRemoteToken(ax::remoteToken(501, world.desktop.window(1000)->elementId));
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    bool nudge = false;
    int64_t sinceDrain = 0;
    for (auto _ : state) {
        nudge = !nudge;
        benchmark::DoNotOptimize(switcher.windowCommands().applySplitFrame(element, 1000, 501, {nudge ? 1.0 : 0.0, 0, 800, 600}));
        if (++sinceDrain == 256) {
            state.PauseTiming();
            world.time.fastForwardBy(1.0);
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SplitApplyImmediate)->Unit(benchmark::kMicrosecond);

} // namespace
