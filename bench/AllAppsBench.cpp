// The all-apps panel: one aggregation over 30 apps of 10 windows each (the main thread's share of
// both phases, with what it asks the window server and Accessibility), and ⌘Tab to the open global
// panel over 50 windows on four Spaces whose pictures are cached.
#include "inventory/AppWindowMonitor.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/defaults/Defaults.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherSessionEvent.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "thumbnails/AXWindowReaders.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <set>

#include <sys/resource.h>

namespace {

using namespace velmor;

constexpr int kApps = 30;
constexpr int kWindowsPerApp = 10;
constexpr int kWatchedApps = 10;

// Apps with windows spread round-robin over Spaces of one display (11 is current, the first app is
// frontmost); the window monitor watches the first few, so the others' windows on screen are
// unregistered surfaces. Each app's windows are numbered together; with `interleaved`, window i
// belongs to app i mod apps and lies on Space i mod spaces instead (`windowsPerApp` then counts the
// windows of all apps).
struct AllAppsDesktop {
    AllAppsDesktop(int apps, int windowsPerApp, int watchedApps, int spaces, bool interleaved = false)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1});
        for (int s = 0; s < spaces; ++s) desktop.addSpace({.id = uint64_t(11 + s), .display = 1});
        QStringList watched;
        for (int a = 0; a < apps; ++a) {
            const QString bundle = QStringLiteral("com.example.app%1").arg(a);
            desktop.launchApp({.pid = 501 + a, .bundleId = bundle, .name = QStringLiteral("App %1").arg(a), .frontmost = a == 0});
            if (a < watchedApps) watched << bundle;
        }
        const int windows = interleaved ? windowsPerApp : apps * windowsPerApp;
        for (int i = 0; i < windows; ++i) {
            const int app = interleaved ? i % apps : i / windowsPerApp;
            const int nth = interleaved ? i / apps : i % windowsPerApp;
            desktop.openWindow({.wid = uint32_t(1000 + i), .pid = 501 + app,
                                .title = QStringLiteral("Document %1 — App %2").arg(nth).arg(app),
                                .spaces = {uint64_t(11 + (interleaved ? i : nth) % spaces)}});
        }
        desktop.setQuiet(false);
        desktop.install();
        time.runUntilIdle();
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start(watched);
        time.runUntilIdle();
    }

    int snapshots()
    {
        int n = 0;
        for (const sim::CallRecord& r : desktop.recorder().calls(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")))
            if (r.arg(QStringLiteral("option")).asInt64() == 0 && r.arg(QStringLiteral("relativeTo")).asInt64() == 0) ++n;
        return n;
    }
    // The apps whose elements were read from the main thread.
    std::set<int64_t> axPidsOnMain()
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
    AllAppsDesktop world(kApps, kWindowsPerApp, kWatchedApps, 4);
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    size_t cards = 0;
    const auto run = [&] {
        switcher.allApps().startAllAppsInventory(0, true, [&](std::optional<std::vector<AXWindowInfo>> result) {
            cards = result ? result->size() : 0;
        });
        world.time.runUntilIdle();
    };
    // One run with every read recorded gives the counts; the timed runs leave the simulator's
    // recording of each read out of the main thread's time.
    world.desktop.recorder().setTraceReads(true);
    world.desktop.recorder().clear();
    run();
    const int snapshots = world.snapshots();
    const std::set<int64_t> axPids = world.axPidsOnMain();
    world.desktop.recorder().setTraceReads(false);
    for (auto _ : state) {
        world.desktop.recorder().clear();
        const double start = threadCpuSeconds();
        run();
        state.SetIterationTime(threadCpuSeconds() - start);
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

// ⌘Tab to the open global panel: 5 apps of 10 windows over four Spaces, every card's picture in the
// memory cache. The main thread's CPU time from the press until the panel is up; "toOpen" is the
// share until the session opens (aggregation, sweep, selection), the rest is showing the panel.
void BM_AllAppsPressToGlobalPanel50Over4SpacesMainThread(benchmark::State& state)
{
    AllAppsDesktop world(5, 10, 2, 4);
    defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(false));
    // Room for every card's picture: the default limit of 30 would leave 20 cards without one.
    defaults::set(QStringLiteral("switcher.thumbnailCacheLimit"), platform::Value("60"));
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    std::optional<std::vector<AXWindowInfo>> all;
    switcher.allApps().startAllAppsInventory(0, true,
                                             [&](std::optional<std::vector<AXWindowInfo>> cards) { all = std::move(cards); });
    world.time.runUntilIdle();
    QImage picture(448, 330, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(120, 160, 220));
    for (const AXWindowInfo& card : all.value_or(std::vector<AXWindowInfo>{})) SwitcherThumbnailCache::store(picture, card);
    // The simulator's log of every call would grow with each iteration: not the switcher's cost.
    world.desktop.recorder().setKeepsEntries(false);

    double opened = 0;
    const int token = addEntryTraceSink([&](const QString& name, const platform::ValueDict&) {
        if (name == QStringLiteral("openSwitcherSession")) opened = threadCpuSeconds();
    });
    double toOpen = 0;
    size_t cards = 0, pictures = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        switcher.handleAllAppsHotkeyPressed(48, 0x100000);
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        toOpen += opened - start;
        state.PauseTiming();
        cards = switcher.session().cards().size();
        pictures = size_t(std::count_if(switcher.session().thumbnails().begin(), switcher.session().thumbnails().end(),
                                        [](const auto& image) { return image.has_value(); }));
        if (!switcher.switcherWindow() || !switcher.session().isGlobal()) state.SkipWithError("no global panel opened");
        switcher.closeSwitcher();
        world.time.fastForwardBy(6);
        state.ResumeTiming();
    }
    removeEntryTraceSink(token);
    state.counters["cards"] = double(cards);
    state.counters["cachedPictures"] = double(pictures);
    state.counters["toOpenMs"] = toOpen * 1000 / double(state.iterations());
}
BENCHMARK(BM_AllAppsPressToGlobalPanel50Over4SpacesMainThread)->Unit(benchmark::kMillisecond)->UseManualTime();

// 40 apps (10 watched) with `windows` windows interleaved over 16 Spaces, the memory cache on at its
// largest limit (60) and holding the pictures of the first cards of the global panel: the cards of a
// ⌘Tab are what its aggregation answers.
struct ScaledGlobalPanel {
    explicit ScaledGlobalPanel(int windows) : world(40, windows, 10, 16, true)
    {
        defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(false));
        defaults::set(QStringLiteral("switcher.thumbnailCacheLimit"), platform::Value("60"));
        std::optional<std::vector<AXWindowInfo>> all;
        switcher().allApps().startAllAppsInventory(0, true,
                                                   [&](std::optional<std::vector<AXWindowInfo>> cards) { all = std::move(cards); });
        world.time.runUntilIdle();
        cards = all.value_or(std::vector<AXWindowInfo>{});
        QImage picture(448, 330, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(120, 160, 220));
        // The last stored are kept: the first cards go last.
        for (size_t i = std::min<size_t>(cards.size(), 60); i-- > 0;) SwitcherThumbnailCache::store(picture, cards[i]);
        world.desktop.recorder().setKeepsEntries(false);
    }
    static AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    void press()
    {
        switcher().handleAllAppsHotkeyPressed(48, 0x100000);
        world.time.runUntilIdle();
    }
    void close()
    {
        switcher().closeSwitcher();
        world.time.fastForwardBy(6);
    }

    AllAppsDesktop world;
    std::vector<AXWindowInfo> cards;
};

// ⌘Tab to the global panel on screen with 50, 200 and 500 windows: the main thread's CPU time from
// the press until the session reports itself open, right after the panel's first drawing; the
// captures of the cards without a picture run later and are left out.
void BM_AllAppsPressToGlobalPanel40AppsOver16Spaces(benchmark::State& state)
{
    ScaledGlobalPanel panel(int(state.range(0)));
    AppWindowSwitcher& switcher = ScaledGlobalPanel::switcher();
    std::optional<double> shownAt;
    switcher.setSessionTrace([&](SwitcherSessionEvent event, const platform::ValueDict&) {
        if (event == SwitcherSessionEvent::opened) shownAt = threadCpuSeconds();
    });
    // The process's first session pays once for what every later one finds ready (fonts, glyphs, the
    // drawing caches, the compositor's buffers): reported apart, so that each size times warm presses
    // and the sizes can be compared whatever order they run in.
    {
        const double start = threadCpuSeconds();
        panel.press();
        state.counters["firstPressMs"] = ((shownAt ? *shownAt : threadCpuSeconds()) - start) * 1000;
        panel.close();
    }
    size_t cards = 0, pictures = 0;
    for (auto _ : state) {
        shownAt.reset();
        const double start = threadCpuSeconds();
        panel.press();
        state.SetIterationTime(shownAt.value_or(threadCpuSeconds()) - start);
        state.PauseTiming();
        cards = switcher.session().cards().size();
        pictures = size_t(std::count_if(switcher.session().thumbnails().begin(), switcher.session().thumbnails().end(),
                                        [](const auto& image) { return image.has_value(); }));
        if (!shownAt || !switcher.switcherWindow() || !switcher.session().isGlobal()) state.SkipWithError("no global panel opened");
        panel.close();
        state.ResumeTiming();
    }
    switcher.setSessionTrace(nullptr);
    state.counters["cards"] = double(cards);
    state.counters["pictures"] = double(pictures);
    if (cards != size_t(state.range(0))) state.SkipWithError("not every window became a card");
}
BENCHMARK(BM_AllAppsPressToGlobalPanel40AppsOver16Spaces)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// A global session over 500 windows stepped through to its last card, every turn run (the captures
// of each page the highlight reaches included), then closed. Reports the process's peak resident
// size (of the whole run so far: run this one alone for its own figure) and what the thumbnail
// cache holds at the end, which its limits bound: 60 pictures in memory, 120 frozen.
void BM_GlobalSessionSteppedThrough500Windows(benchmark::State& state)
{
    ScaledGlobalPanel panel(500);
    AppWindowSwitcher& switcher = ScaledGlobalPanel::switcher();
    size_t reached = 0;
    for (auto _ : state) {
        panel.press();
        if (!switcher.switcherWindow()) state.SkipWithError("no global panel opened");
        // The session need not open on the first card: step until the last one, at most once round.
        const size_t count = switcher.session().cards().size();
        for (size_t step = 0; step < count && size_t(switcher.session().selectedIndex()) + 1 < count; ++step) {
            switcher.moveSelection(1);
            panel.world.time.runUntilIdle();
        }
        reached = size_t(switcher.session().selectedIndex()) + 1;
        panel.close();
    }
    qint64 pictureBytes = 0;
    const auto entries = SwitcherThumbnailCache::allEntries();
    for (const auto& [wid, entry] : entries)
        if (entry.image) pictureBytes += entry.image->sizeInBytes();
    const auto frozen = SwitcherThumbnailCache::allFrozenEntries();
    for (const auto& [wid, entry] : frozen) pictureBytes += entry.image.sizeInBytes();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["reached"] = double(reached);
    state.counters["peakRssMB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["cachePictures"] = double(entries.size());
    state.counters["frozenPictures"] = double(frozen.size());
    state.counters["cachePictureMB"] = double(pictureBytes) / (1024.0 * 1024.0);
    if (reached != panel.cards.size()) state.SkipWithError("the highlight did not reach the last card");
    if (entries.size() > 60 || frozen.size() > size_t(SwitcherThumbnailCache::kMaxFrozenEntries))
        state.SkipWithError("the thumbnail cache holds more than its limits");
}
BENCHMARK(BM_GlobalSessionSteppedThrough500Windows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
