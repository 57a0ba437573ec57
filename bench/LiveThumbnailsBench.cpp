// Live thumbnails: the change filter of one 448×330 frame (both fingerprints and their comparison,
// which the live capture job runs off main), applyLiveFrame on main, one tick over a page of 15
// visible cards (picking the cards and starting the 8 capture jobs it may; the captures themselves
// run outside the timing), and the selected-card video's frame pipeline on the stream's queue
// (conversion, trim and fit of a 448×336 sample to the 224×165-pt canvas at 2×), whose deliveries
// to main never pile up: `maxPendingDeliveries` counts them while 60 frames arrive before main runs.
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailCapture.h"
#include "thumbnails/LiveFrameComparison.h"
#include "thumbnails/SelectedWindowVideoFrameOutput.h"

#include "SimBenchWorld.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

constexpr int32_t kPid = 501;

// `count` windows of one app with a picture each, and an open panel of 15-card pages over them.
struct LiveWorld : SimBenchWorld {
    explicit LiveWorld(int count)
    {
        const std::vector<AXWindowInfo> cards = openOneAppWindows(kPid, count, 800.0, 600.0);
        AppWindowSwitcher& s = AppWindowSwitcher::shared();
        s.session().cardsForTesting() = cards;
        s.session().thumbnailsForTesting().clear();
        for (const AXWindowInfo& c : cards) s.session().thumbnailsForTesting().push_back(sim::WindowRenderer::render(c.windowID, QSize(448, 330)));
        s.session().select(0);
        s.session().setThumbHeight(165);
        s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 1400, 820}));
    }
};

void BM_LiveFrameChangeTest448x330(benchmark::State& state)
{
    const QImage baseline = sim::WindowRenderer::render(101, QSize(448, 330));
    const QImage candidate = sim::WindowRenderer::render(101, QSize(448, 330), {.variant = 1});
    for (auto _ : state) benchmark::DoNotOptimize(liveFrameChanged(baseline, candidate, 10, 2));
}
BENCHMARK(BM_LiveFrameChangeTest448x330)->Unit(benchmark::kMicrosecond);

void BM_ApplyLiveFrame(benchmark::State& state)
{
    LiveWorld world(15);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QImage frame = sim::WindowRenderer::render(1007, QSize(448, 330), {.variant = 1});
    const int generation = s.session().generation();
    for (auto _ : state) {
        const std::optional<QUuid> token = s.thumbnailCapture().tryAcquireLiveCaptureOwnership(1007);
        s.liveThumbnails().applyLiveFrame(1007, *token, generation, frame);
    }
}
BENCHMARK(BM_ApplyLiveFrame)->Unit(benchmark::kMicrosecond);

void BM_LiveTickOver15VisibleCards(benchmark::State& state)
{
    LiveWorld world(15);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    int started = 0;
    for (auto _ : state) {
        s.liveThumbnails().liveThumbnailTick();
        state.PauseTiming();
        started = int(s.thumbnailCapture().liveOwners().size());
        world.time.fastForwardBy(0.5); // the captures run and give their windows back
        state.ResumeTiming();
    }
    state.counters["cardsPerPage"] = s.panelWindows().pageLayout().cardsPerPage;
    state.counters["jobsStarted"] = started;
}
BENCHMARK(BM_LiveTickOver15VisibleCards)->Unit(benchmark::kMillisecond);

void BM_VideoFramePipeline448x330(benchmark::State& state)
{
    dispatch::VirtualTimeEnvironment time;
    int delivered = 0;
    auto output = std::make_shared<SelectedWindowVideoFrameOutput>([&](const QImage&) { ++delivered; }, nullptr,
                                                                   QStringLiteral("fill"), platform::Size{224, 165},
                                                                   QSizeF(800, 600), QSizeF(448, 330));
    capture::StreamSample sample;
    sample.frameStatus = int(capture::FrameStatus::complete);
    sample.imageBuffer = sim::WindowRenderer::render(101, QSize(448, 336));
    for (auto _ : state) output->didOutputSampleBuffer(sample, capture::StreamOutputType::screen);
    time.runUntilIdle();

    // 60 frames before main takes one: one delivery pending, carrying the newest.
    int maxPending = 0;
    delivered = 0;
    for (int i = 0; i < 60; ++i) {
        output->didOutputSampleBuffer(sample, capture::StreamOutputType::screen);
        maxPending = std::max(maxPending, int(time.pendingTaskCount()));
    }
    time.runUntilIdle();
    state.counters["maxPendingDeliveries"] = maxPending;
    state.counters["deliveredOf60"] = delivered;
}
BENCHMARK(BM_VideoFramePipeline448x330)->Unit(benchmark::kMillisecond);

} // namespace
