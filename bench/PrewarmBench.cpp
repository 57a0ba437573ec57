// The prewarms: what scheduling them adds to start-up, the main thread's CPU time of the panel-view
// prewarm over 32 cards and of one start-up batch of 8 windows (a hot key pressed meanwhile waits
// for no more than that), and the candidate list over a window list of 1,000 entries.
#include "platform/defaults/Defaults.h"
#include "platform/sim/Desktop.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/ThumbnailPrewarm.h"
#include "switcher/WindowCards.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "SimBenchWorld.h"
#include "model/AXWindowInfo.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace velmor;

double mainThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// `apps` apps of `windowsPerApp` ordinary windows each on one display, all on screen.
struct PrewarmWorld : SimBenchWorld {
    PrewarmWorld(int apps, int windowsPerApp)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}}).addSpace();
        for (int a = 0; a < apps; ++a) {
            const int32_t pid = 501 + a;
            desktop.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.app%1").arg(a),
                               .name = QStringLiteral("App %1").arg(a)});
            for (int w = 0; w < windowsPerApp; ++w) {
                const auto wid = uint32_t(1000 + a * windowsPerApp + w);
                desktop.openWindow({.wid = wid, .pid = pid, .title = QStringLiteral("Window %1 - App").arg(wid),
                                    .frame = {double(10 * w), double(10 * w), 1200, 800}});
            }
        }
        desktop.setQuiet(false);
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
        time.runUntilIdle();
    }
};

// Both one-shot schedules of a fresh switcher, as the delegate makes them at start-up (wall time of
// the two calls; making and dropping the switcher is left out).
void BM_ScheduleStartupPrewarms(benchmark::State& state)
{
    PrewarmWorld world(1, 1);
    for (auto _ : state) {
        auto switcher = std::make_unique<AppWindowSwitcher>();
        const auto start = std::chrono::steady_clock::now();
        switcher->prewarm().scheduleStartupThumbnailPrewarm();
        switcher->prewarm().scheduleStartupUIPrewarm();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        switcher.reset();
        world.time.fastForwardBy(5); // the scheduled steps find the switcher gone
    }
}
BENCHMARK(BM_ScheduleStartupPrewarms)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2000);

// The panel-view prewarm of 32 cards (40 windows on screen): with range(0) the disk cache is off and
// every card's picture comes from the memory cache as a cache hit; without, the cards are empty.
void BM_UIPrewarm32CardsMainThread(benchmark::State& state)
{
    PrewarmWorld world(4, 10);
    const bool inMemory = state.range(0) != 0;
    defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(!inMemory));
    if (inMemory) {
        // As a capture leaves it in the cache: fitted to the card canvas at the screen's scale.
        QImage picture(448, 330, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(120, 160, 220));
        picture.setDevicePixelRatio(2);
        for (const AXWindowInfo& card : WindowCards::startupPrewarmCandidates(40))
            SwitcherThumbnailCache::store(picture, card);
    }
    if (WindowCards::startupPrewarmCandidates(40).size() != 40) state.SkipWithError("not every window is a card");
    for (auto _ : state) {
        auto switcher = std::make_unique<AppWindowSwitcher>();
        switcher->prewarm().scheduleStartupUIPrewarm();
        world.time.fastForwardBy(3.99);
        const double start = mainThreadCpuSeconds();
        world.time.fastForwardBy(0.02);
        state.SetIterationTime(mainThreadCpuSeconds() - start);
        switcher.reset();
        world.time.runUntilIdle();
    }
}
BENCHMARK(BM_UIPrewarm32CardsMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The whole start-up thumbnail prewarm over 8 windows with the disk cache off: one batch of 8, its
// captures on the capture queues, the cache stores on main. The figure is main's CPU time.
void BM_StartupPrewarmBatchOf8MainThread(benchmark::State& state)
{
    PrewarmWorld world(2, 4);
    defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(false));
    for (auto _ : state) {
        auto switcher = std::make_unique<AppWindowSwitcher>();
        switcher->prewarm().scheduleStartupThumbnailPrewarm();
        world.time.fastForwardBy(2.99);
        const double start = mainThreadCpuSeconds();
        world.time.fastForwardBy(5);
        state.SetIterationTime(mainThreadCpuSeconds() - start);
        state.PauseTiming();
        if (!switcher->prewarm().thumbnailPrewarmTask().isFinished()) state.SkipWithError("the prewarm did not finish");
        if (SwitcherThumbnailCache::allEntries().size() != 8) state.SkipWithError("not every window was cached");
        switcher.reset();
        for (uint32_t wid = 1000; wid < 1008; ++wid) SwitcherThumbnailCache::removeEntry(wid);
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupPrewarmBatchOf8MainThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The candidates over a window list of 1,000 entries (50 apps × 20 windows), the snapshot included,
// at the start-up limit of 60: every window on screen (the walk stops at the 60th card), or only
// every 20th, the others on a Space not shown (the walk reads the whole list).
void BM_StartupPrewarmCandidates1000Entries(benchmark::State& state)
{
    PrewarmWorld world(50, 20);
    if (state.range(0) != 0) {
        world.desktop.setQuiet(true);
        world.desktop.addSpace({.id = 99, .display = 1});
        for (uint32_t wid = 1000; wid < 2000; ++wid)
            if (wid % 20 != 0) world.desktop.moveToSpaces(wid, {99});
        world.desktop.setQuiet(false);
        world.time.runUntilIdle();
    }
    size_t cards = 0;
    for (auto _ : state) cards = WindowCards::startupPrewarmCandidates(60).size();
    state.counters["cards"] = double(cards);
}
BENCHMARK(BM_StartupPrewarmCandidates1000Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
