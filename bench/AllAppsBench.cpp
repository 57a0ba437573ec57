// The all-apps panel: one aggregation over 30 apps of 10 windows each (the main thread's share of
// both phases, with what it asks the window server and Accessibility).
#include "inventory/AppWindowMonitor.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "thumbnails/AXWindowReaders.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <ctime>
#include <set>

namespace {

using namespace velmor;

constexpr int kApps = 30;
constexpr int kWindowsPerApp = 10;
constexpr int kWatchedApps = 10;

// 30 apps with 10 windows each over four Spaces of one display (11 is current); the window monitor
// watches the first ten, so the other twenty's windows on screen are unregistered surfaces.
struct AllAppsDesktop {
    explicit AllAppsDesktop(int spaces)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1});
        for (int s = 0; s < spaces; ++s) desktop.addSpace({.id = uint64_t(11 + s), .display = 1});
        QStringList watched;
        for (int a = 0; a < kApps; ++a) {
            const int32_t pid = 501 + a;
            const QString bundle = QStringLiteral("com.example.app%1").arg(a);
            desktop.launchApp({.pid = pid, .bundleId = bundle, .name = QStringLiteral("App %1").arg(a)});
            if (a < kWatchedApps) watched << bundle;
            for (int w = 0; w < kWindowsPerApp; ++w)
                desktop.openWindow({.wid = uint32_t(1000 + a * kWindowsPerApp + w), .pid = pid,
                                    .title = QStringLiteral("Document %1 — App %2").arg(w).arg(a),
                                    .spaces = {uint64_t(11 + w % spaces)}});
        }
        desktop.setQuiet(false);
        desktop.install();
        time.runUntilIdle();
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start(watched);
        time.runUntilIdle();
        desktop.recorder().setTraceReads(true);
    }

    int snapshots() const
    {
        int n = 0;
        for (const sim::CallRecord& r : desktop.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")))
            if (r.arg(QStringLiteral("option")).asInt64() == 0 && r.arg(QStringLiteral("relativeTo")).asInt64() == 0) ++n;
        return n;
    }
    // The apps whose elements were read from the main thread.
    std::set<int64_t> axPidsOnMain() const
    {
        std::set<int64_t> pids;
        for (const sim::CallRecord& r : desktop.recorder().calls(QStringLiteral("ax")))
            if (r.queue == QStringLiteral("main"))
                if (auto pid = r.arg(QStringLiteral("pid")).asInt64()) pids.insert(*pid);
        return pids;
    }

    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_AllAppsAggregation30x10MainThread(benchmark::State& state)
{
    AllAppsDesktop world(4);
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    size_t cards = 0;
    int snapshots = 0;
    std::set<int64_t> axPids;
    for (auto _ : state) {
        world.desktop.recorder().clear();
        const double start = threadCpuSeconds();
        switcher.startAllAppsInventory(0, true, [&](std::optional<std::vector<AXWindowInfo>> result) {
            cards = result ? result->size() : 0;
        });
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        snapshots = world.snapshots();
        axPids = world.axPidsOnMain();
    }
    state.counters["cards"] = double(cards);
    state.counters["snapshots"] = snapshots;
    state.counters["axAppsOnMain"] = double(axPids.size());
    if (cards != size_t(kApps * kWindowsPerApp)) state.SkipWithError("not every window became a card");
    if (snapshots != 1) state.SkipWithError("not exactly one snapshot per run");
    for (int64_t pid : axPids)
        if (pid < 501 + kWatchedApps) state.SkipWithError("a watched app's elements were read on main");
}
BENCHMARK(BM_AllAppsAggregation30x10MainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
