// The window monitor after a Space change: the main thread's share of reconciling 20 observed apps
// with 10 windows each from one batch read, and how many window-list reads a burst of Space changes
// costs.
#include "inventory/AppWindowMonitor.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "thumbnails/AXWindowReaders.h"

#include "SimBenchWorld.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>

namespace {

using namespace velmor;

constexpr int kApps = 20;
constexpr int kWindowsPerApp = 10;

// 20 apps with 10 windows each: on the current Space 11, or (missingHalf) every other one on 12, so
// that half of each app's cached windows are missing from its list and go through the keep verdicts.
struct MonitoredDesktop : SimBenchWorld {
    explicit MonitoredDesktop(bool missingHalf)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1}).addSpace({.id = 11, .display = 1}).addSpace({.id = 12, .display = 1});
        QStringList ids;
        uint32_t wid = 1000;
        for (int a = 0; a < kApps; ++a) {
            const int32_t pid = 501 + a;
            const QString id = QStringLiteral("com.example.app%1").arg(a);
            ids << id;
            desktop.launchApp({.pid = pid, .bundleId = id, .name = QStringLiteral("App%1").arg(a)});
            for (int w = 0; w < kWindowsPerApp; ++w, ++wid)
                desktop.openWindow({.wid = wid, .pid = pid, .spaces = {11}});
        }
        desktop.setQuiet(false);
        desktop.install();
        time.runUntilIdle();
        monitor().setIsSwitchableWindow(axIsStandardWindow);
        monitor().start(ids);
        time.runUntilIdle();
        if (missingHalf) {
            desktop.setQuiet(true);
            for (uint32_t w = 1000; w < wid; w += 2) desktop.moveToSpaces(w, {12});
            desktop.setQuiet(false);
        }
    }

    AppWindowMonitor& monitor() { return AppWindowMonitor::shared(); }

    std::vector<int32_t> pids() const
    {
        std::vector<int32_t> out;
        for (int a = 0; a < kApps; ++a) out.push_back(501 + a);
        return out;
    }

    AppWindowMonitor::PrefetchBatch read()
    {
        AppWindowMonitor::PrefetchBatch batch;
        const auto predicate = monitor().isSwitchableWindow();
        for (int32_t pid : pids()) batch.emplace(pid, AppWindowMonitor::prefetchWindows(pid, predicate));
        return batch;
    }

    int listReads() { return desktop.recorder().count(QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes")); }
};

// The main thread's part: applying one batch read (fresh element objects each time, as every real
// read hands out) to 20 apps. The read itself runs off main and is not timed.
void applySpaceReconcile(benchmark::State& state, bool missingHalf)
{
    MonitoredDesktop world(missingHalf);
    const std::vector<int32_t> pids = world.pids();
    for (auto _ : state) {
        state.PauseTiming();
        AppWindowMonitor::PrefetchBatch batch = world.read();
        state.ResumeTiming();
        world.monitor().applySpaceReconcile(pids, batch);
        state.PauseTiming();
        world.time.runUntilIdle(); // the zombie checks the reconcile started in the background
        world.desktop.recorder().clear(); // the simulation's log of registrations is not the monitor's cost
        state.ResumeTiming();
    }
    size_t cached = 0;
    for (const auto& [pid, app] : world.monitor().observedApps()) cached += app.windowElements.size();
    state.counters["cachedWindows"] = double(cached);
}

void BM_AppWindowMonitorSpaceReconcileMainThread20x10(benchmark::State& state) { applySpaceReconcile(state, false); }
BENCHMARK(BM_AppWindowMonitorSpaceReconcileMainThread20x10)->Unit(benchmark::kMillisecond);

void BM_AppWindowMonitorSpaceReconcileMainThread20x10HalfMissing(benchmark::State& state)
{
    applySpaceReconcile(state, true);
}
BENCHMARK(BM_AppWindowMonitorSpaceReconcileMainThread20x10HalfMissing)->Unit(benchmark::kMillisecond);

// A burst of three Space changes 0.2 s apart: one read per observed app in total.
void BM_AppWindowMonitorSpaceChangeBurstReads(benchmark::State& state)
{
    MonitoredDesktop world(false);
    world.desktop.recorder().setTraceReads(true);
    int reads = 0;
    for (auto _ : state) {
        const int before = world.listReads();
        for (int i = 0; i < 3; ++i) {
            notifications::workspaceCenter().post(notifications::kWorkspaceActiveSpaceDidChange);
            world.time.fastForwardBy(i < 2 ? 0.2 : 0.5);
        }
        reads = world.listReads() - before;
        world.desktop.recorder().clear();
    }
    state.counters["listReadsPerBurst"] = double(reads);
}
BENCHMARK(BM_AppWindowMonitorSpaceChangeBurstReads)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
