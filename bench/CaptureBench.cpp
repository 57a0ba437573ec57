// Window capture: the capture limiter's uncontended acquire and release, and a screen-capture batch
// of 100 windows whose screenshots take 30 ms each, in virtual time (its makespan and the most
// captures in flight at once). The window server's 2880×1800 → 448×280 scaling is SkyLightBench's.
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Task.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/windowserver/Constants.h"
#include "services/AppServices.h"
#include "thumbnails/SwitcherCaptureLimiter.h"
#include "thumbnails/ThumbnailCapturePaths.h"

#include "SimBenchWorld.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace velmor;
using dispatch::Async;
using dispatch::Task;

// The base class is built first, so its desktop exists when this constructor runs. The recorder
// keeps no entries, or the list of recorded calls would grow with the work being measured.
struct CaptureWorld : SimBenchWorld {
    CaptureWorld()
    {
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
    }
};

void BM_CaptureLimiterAcquireRelease(benchmark::State& state)
{
    CaptureWorld world;
    SwitcherCaptureLimiter& limiter = SwitcherCaptureLimiter::shared();
    constexpr int kRounds = 1000;
    for (auto _ : state) {
        auto task = Task<>::start(dispatch::main(), std::nullopt, [&limiter]() -> Async<void> {
            for (int i = 0; i < kRounds; ++i) {
                // Only a true result holds a slot, so only then is one released. A round gives its
                // slot back before the next one asks, so the loop holds one at most.
                if (co_await limiter.acquire(dispatch::TaskPriority::medium)) limiter.release();
            }
        });
        world.time.runUntilIdle();
        benchmark::DoNotOptimize(task.isFinished());
    }
    // Items are acquire and release pairs, while the displayed time covers a whole iteration of
    // 1,000 pairs: 500 µs shown means 0.5 µs a pair.
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_CaptureLimiterAcquireRelease)->Unit(benchmark::kMicrosecond);

AXWindowInfo cardOf(uint32_t wid)
{
    AXWindowInfo c;
    c.windowID = wid;
    // The bounds repeat the 800 × 600 frame at the origin that the benchmark below gives its
    // windows, so card and window agree.
    c.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{"X", platform::Value(0.0)},
                                             {"Y", platform::Value(0.0)},
                                             {"Width", platform::Value(800.0)},
                                             {"Height", platform::Value(600.0)}})}};
    return c;
}

// Reports the virtual makespan and the most captures held at once (the limiter's eight slots).
void BM_CaptureHundredWindowsScreenCapture(benchmark::State& state)
{
    double makespanMs = 0;
    int mostInFlight = 0;
    // The wall time includes building the world; the virtual figures are the point.
    for (auto _ : state) {
        CaptureWorld world;
        world.desktop.addDisplay();
        world.desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.many"), .name = QStringLiteral("Many")});
        std::vector<AXWindowInfo> cards;
        for (uint32_t wid = 1; wid <= 100; ++wid) {
            world.desktop.openWindow({.wid = wid, .pid = 501, .title = QStringLiteral("W%1").arg(wid), .frame = {0, 0, 800, 600}});
            cards.push_back(cardOf(wid));
        }
        // The cost is in seconds. At 30 ms each, 100 captures through eight slots need at least 13
        // rounds (12 full ones and one of four), so the makespan cannot fall below 390 ms while
        // the limit holds.
        world.desktop.faults().add({.service = QStringLiteral("capture"), .call = QStringLiteral("captureImage"), .cost = 0.03});
        // Work left over from the launch and the new windows runs off before the start is read, so
        // it stays out of the makespan.
        world.time.runUntilIdle();

        const double start = world.time.uptime();
        auto task = Task<ThumbnailCapturePaths::Images>::start(dispatch::main(), std::nullopt, [cards] {
            return ThumbnailCapturePaths::captureThumbnailsViaSCK(
                cards, false, false, CaptureQuality::medium, [](double, double) { return PixelSize{224, 168}; });
        });
        // Time moves in steps of 1 ms, so the makespan can read up to 1 ms high; a single long
        // step would hide the moment the task finished.
        while (!task.isFinished())
            world.time.fastForwardBy(0.001);
        makespanMs = (world.time.uptime() - start) * 1000;
        mostInFlight = SwitcherCaptureLimiter::shared().snapshot().mostHeld;
    }
    state.counters["virtualMakespan_ms"] = makespanMs;
    state.counters["mostInFlight"] = mostInFlight;
}
BENCHMARK(BM_CaptureHundredWindowsScreenCapture)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
