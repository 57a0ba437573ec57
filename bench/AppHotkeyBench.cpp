// The app hot key: building 50 cards from one snapshot, and the main thread's share of a press
// that ends in a session over 50 windows spread over four Spaces.
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/Workspace.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/WindowCards.h"
#include "switcher/WindowInventory.h"
#include "thumbnails/AXWindowReaders.h"

#include "SimBenchWorld.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/LoadedWindows.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <ctime>

namespace {

using namespace velmor;

constexpr int kWindows = 50;
constexpr int32_t kPid = 501;
const QString kBundle = QStringLiteral("com.example.mail");

// One app with 50 windows, spread round-robin over `spaces` Spaces of one display (11 is current),
// watched by the window monitor.
struct HotkeyDesktop : SimBenchWorld {
    explicit HotkeyDesktop(int spaces)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1});
        for (int s = 0; s < spaces; ++s) desktop.addSpace({.id = uint64_t(11 + s), .display = 1});
        desktop.launchApp({.pid = kPid, .bundleId = kBundle, .name = QStringLiteral("Mail"), .frontmost = true});
        for (int w = 0; w < kWindows; ++w)
            desktop.openWindow({.wid = uint32_t(1000 + w), .pid = kPid, .title = QStringLiteral("Message %1 — Mail").arg(w),
                                .spaces = {uint64_t(11 + w % spaces)}});
        desktop.setQuiet(false);
        desktop.install();
        time.runUntilIdle();
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({kBundle});
        time.runUntilIdle();
    }

    workspace::RunningApplication app() const { return *workspace::runningApplication(kPid); }
    int perWindowQueries()
    {
        int n = desktop.recorder().count(QStringLiteral("windowserver"), QStringLiteral("copySpacesForWindows"));
        for (const sim::CallRecord& r : desktop.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")))
            if (r.arg(QStringLiteral("relativeTo")).asInt64().value_or(0) != 0) ++n;
        return n;
    }
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 50 windows on the current Space with elements, one snapshot taken before: no window is asked
// about on its own.
void BM_BuildWindowCards50WithSnapshot(benchmark::State& state)
{
    HotkeyDesktop world(1);
    const workspace::RunningApplication app = world.app();
    const WindowCards::WindowPairs windows = AppWindowMonitor::shared().windows(app).value_or(WindowCards::WindowPairs{});
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    world.desktop.recorder().setTraceReads(true);
    world.desktop.recorder().clear();
    size_t cards = 0;
    for (auto _ : state) {
        cards = WindowCards::buildWindowCards(app, windows, QStringLiteral("truncated"), QStringLiteral("Mail"),
                                                    &*snapshot)
                    .cards.size();
        benchmark::DoNotOptimize(cards);
    }
    state.counters["cards"] = double(cards);
    state.counters["perWindowQueries"] = double(world.perWindowQueries());
    if (cards != size_t(kWindows)) state.SkipWithError("not every window became a card");
}
BENCHMARK(BM_BuildWindowCards50WithSnapshot)->Unit(benchmark::kMillisecond);

// A press of the app's hot key through to the verdict's session, all Spaces: the main thread's CPU
// time only (the inventory and snapshot jobs run on their own threads).
void BM_AppHotkeyPressToVerdict50Over4SpacesMainThread(benchmark::State& state)
{
    HotkeyDesktop world(4);
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    int sessions = 0;
    switcher.windowInventory().setVerdictTrace(
        [&](const LoadVerdict& verdict) { sessions += verdict.outcome == LoadVerdict::Outcome::session; });
    int cards = 0;
    switcher.windowInventory().setLoadTrace(
        [&](WindowLoadUse, int32_t, int, const LoadedWindows& record) { cards = int(record.cards.size()); });
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        switcher.handleAppHotkeyPressed(kBundle, QStringLiteral("/Applications/Mail.app"), 18, 0x100000);
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        // A press for the app of an open panel steps it: every press starts without one.
        switcher.closeSwitcher([] {});
        world.time.runUntilIdle();
        world.desktop.recorder().clear();
        state.ResumeTiming();
    }
    state.counters["cards"] = cards;
    if (sessions != int(state.iterations())) state.SkipWithError("a press did not end in a session");
}
BENCHMARK(BM_AppHotkeyPressToVerdict50Over4SpacesMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
