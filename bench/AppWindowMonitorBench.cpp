// The window monitor after a Space change: the main thread's share of reconciling 20 observed apps
// with 10 windows each from one batch read, and how many window-list reads a burst of Space changes
// costs; and the same share on the X11 desktop over 30 ordinary xterms, each an app of its own that
// the monitor watches (as with xterm in the launcher), where every listed window's element is
// refreshed with its notifications. The X11 one is skipped without an X11 display with an EWMH
// window manager (tools/x11/test-desktop.sh starts one).
#include "inventory/AppWindowMonitor.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/Workspace.h"
#include "platform/x11/Desktop.h"
#include "platform/x11/WindowTable.h"
#include "services/AppServices.h"
#include "thumbnails/AXWindowReaders.h"

#include "SimBenchWorld.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace velmor;

constexpr int kApps = 20;
constexpr int kWindowsPerApp = 10;
constexpr int kXterms = 30;

AppWindowMonitor& monitor() { return AppWindowMonitor::shared(); }

std::vector<int32_t> observedPids()
{
    std::vector<int32_t> out;
    for (const auto& [pid, app] : monitor().observedApps()) out.push_back(pid);
    return out;
}

size_t cachedWindows()
{
    size_t n = 0;
    for (const auto& [pid, app] : monitor().observedApps()) n += app.windowElements.size();
    return n;
}

// One read of every observed app's window list, as a Space change makes it off main.
AppWindowMonitor::PrefetchBatch readObserved()
{
    AppWindowMonitor::PrefetchBatch batch;
    const auto predicate = monitor().isSwitchableWindow();
    for (int32_t pid : observedPids()) batch.emplace(pid, AppWindowMonitor::prefetchWindows(pid, predicate));
    return batch;
}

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

    int listReads() { return desktop.recorder().count(QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes")); }
};

// The main thread's part: applying one batch read (fresh element objects each time, as every real
// read hands out) to every observed app. The read itself runs off main and is not timed.
template <class World>
void timeSpaceReconcile(benchmark::State& state, World& world)
{
    const std::vector<int32_t> pids = observedPids();
    for (auto _ : state) {
        state.PauseTiming();
        AppWindowMonitor::PrefetchBatch batch = readObserved();
        state.ResumeTiming();
        monitor().applySpaceReconcile(pids, batch);
        state.PauseTiming();
        world.time.runUntilIdle(); // the zombie checks and inventory refreshes it started in the background
        world.desktop.recorder().clear(); // the simulation's log of registrations is not the monitor's cost
        state.ResumeTiming();
    }
    state.counters["cachedWindows"] = double(cachedWindows());
}

void applySpaceReconcile(benchmark::State& state, bool missingHalf)
{
    MonitoredDesktop world(missingHalf);
    timeSpaceReconcile(state, world);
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

// 30 ordinary xterms on the X11 desktop, each an app of its own, all watched by the monitor.
struct XtermDesktop {
    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains defaults;
    // As in the app: the simulated desktop answers what X11 does not make real.
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    std::unique_ptr<x11::Desktop> x11;
    std::optional<AppServices> services;
    std::vector<std::unique_ptr<QProcess>> xterms;
    QString error;

    XtermDesktop()
    {
        auto opened = x11::Desktop::open();
        if (!opened.desktop) {
            error = opened.error;
            return;
        }
        x11 = std::move(opened.desktop);
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}});
        desktop.install();
        x11->install();
        services.emplace();
        std::vector<int32_t> pids;
        for (int i = 0; i < kXterms; ++i) {
            auto& xterm = *xterms.emplace_back(std::make_unique<QProcess>());
            xterm.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("velmor monitor bench %1").arg(i + 1),
                                                  QStringLiteral("-geometry"), QStringLiteral("80x24+%1+%2").arg(45 * i).arg(22 * i),
                                                  QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("600")});
            if (!xterm.waitForStarted(5000)) {
                error = QStringLiteral("xterm did not start");
                return;
            }
            pids.push_back(int32_t(xterm.processId()));
        }
        const auto listed = [&] {
            int n = 0;
            for (int32_t pid : pids) n += x11->windows().frontToBackOf(pid).empty() ? 0 : 1;
            return n;
        };
        // Until the window manager lists every xterm, at most 30 s.
        QElapsedTimer waited;
        waited.start();
        while (listed() < kXterms && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (listed() < kXterms) {
            error = QStringLiteral("the window manager shows %1 of %2 xterms").arg(listed()).arg(kXterms);
            return;
        }
        const auto xterm = workspace::runningApplication(pids.front());
        const std::optional<QString> id = xterm ? xterm->bundleIdentifier() : std::nullopt;
        if (!id) {
            error = QStringLiteral("the xterm has no application identity");
            return;
        }
        monitor().setIsSwitchableWindow(axIsStandardWindow);
        monitor().start({*id});
        time.runUntilIdle();
        if (cachedWindows() < size_t(kXterms))
            error = QStringLiteral("the monitor holds %1 of %2 xterm windows").arg(cachedWindows()).arg(kXterms);
    }

    ~XtermDesktop()
    {
        for (auto& xterm : xterms) {
            xterm->kill();
            xterm->waitForFinished(5000);
        }
        services.reset();
        if (x11) x11->uninstall();
    }
};

void BM_AppWindowMonitorSpaceReconcileMainThreadX11Xterms(benchmark::State& state)
{
    XtermDesktop world;
    if (!world.error.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("skipped: ") + world.error));
        return;
    }
    timeSpaceReconcile(state, world);
}
BENCHMARK(BM_AppWindowMonitorSpaceReconcileMainThreadX11Xterms)->Unit(benchmark::kMicrosecond);

} // namespace
