// A switcher session's three moments the user waits on, as the main thread's CPU time (the window
// inventory, the death check and the PNG decoding run on their own threads): ⌘1 from the simulated
// keyboard to the panel's first drawing over 50 windows on four Spaces, with the thumbnails in the
// memory cache and (second figure) on disk; letting go of Command to the focus request; and
// `closeSwitcher` itself.
#include "inventory/AppWindowMonitor.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowRenderer.h"
#include "services/AppServices.h"
#include "services/EntryTrace.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherSessionEvent.h"
#include "thumbnails/AXWindowReaders.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

namespace {

using namespace velmor;

constexpr int kWindows = 50;
constexpr int kSpaces = 4;
constexpr int32_t kPid = 501;
const QString kBundle = QStringLiteral("com.example.mail");

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Mail with 50 windows (or `windows`) round-robin over four Spaces (or `spaces`) of a 1440 × 900
// display at scale 2, watched by the window monitor, its hot key ⌘1 registered and Command held. The
// first cards (every card up to the cache's largest limit, 60) have a thumbnail in the cache: in
// memory, or with `toDisk` as a PNG.
struct SessionWorld {
    explicit SessionWorld(bool toDisk, int windows = kWindows, int spaces = kSpaces)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
        for (int s = 0; s < spaces; ++s) desktop.addSpace({.id = uint64_t(11 + s), .display = 1});
        desktop.launchApp({.pid = kPid, .bundleId = kBundle, .name = QStringLiteral("Mail"), .frontmost = true});
        for (int w = 0; w < windows; ++w)
            desktop.openWindow({.wid = uint32_t(1000 + w), .pid = kPid, .title = QStringLiteral("Message %1 — Mail").arg(w),
                                .spaces = {uint64_t(11 + w % spaces)}});
        desktop.setQuiet(false);
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
        defaults::set(QStringLiteral("switcher.thumbnailCacheToDisk"), platform::Value(toDisk));
        defaults::set(QStringLiteral("switcher.thumbnailCacheLimit"), platform::Value("60"));
        time.runUntilIdle();
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({kBundle});
        DockApp mail;
        mail.name = QStringLiteral("Mail");
        mail.bundleID = kBundle;
        mail.path = QStringLiteral("/Applications/Mail.app");
        mail.keyCode = events::key::k1;
        mail.modifiers = events::kCommandFlag;
        DockLaunchHotkeyManager::shared().registerAll({mail});
        desktop.events().pressModifiers(events::kCommandFlag);
        time.runUntilIdle();

        // The cards as a press makes them, each with its capture in the cache.
        open();
        // The last stored are kept: the first cards go last.
        const std::vector<AXWindowInfo> cards = switcher().session().cards();
        for (size_t i = std::min<size_t>(cards.size(), 60); i-- > 0;)
            SwitcherThumbnailCache::store(sim::WindowRenderer::render(cards[i].windowID, QSize(448, 330)), cards[i]);
        SwitcherThumbnailCache::diskQueue().sync([] {});
        closeAtOnce();
    }

    static AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }

    // ⌘1 down (Command stays held) and up: the session opens on the down.
    void pressHotKey()
    {
        desktop.events().keyDown(events::key::k1);
        time.runUntilIdle();
    }
    void open()
    {
        pressHotKey();
        desktop.events().keyUp(events::key::k1);
        time.runUntilIdle();
    }
    void closeAtOnce()
    {
        switcher().closeSwitcher([] {});
        time.runUntilIdle();
    }
    int cardsWithThumbnails() const
    {
        int n = 0;
        for (const std::optional<QImage>& t : switcher().session().thumbnails()) n += t.has_value();
        return n;
    }

    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
};

// ⌘1 down to the panel drawn on screen: the clock stops when the session reports itself open, right
// after the panel's first drawing; the later turns (the presentation's refresh, capture) are left
// out.
void hotKeyToPanel(benchmark::State& state, bool toDisk, int windows, int spaces)
{
    SessionWorld world(toDisk, windows, spaces);
    AppWindowSwitcher& s = SessionWorld::switcher();
    std::optional<double> shownAt;
    s.setSessionTrace([&](SwitcherSessionEvent event, const platform::ValueDict&) {
        if (event == SwitcherSessionEvent::opened) shownAt = threadCpuSeconds();
    });
    // The process's first session pays once for what later ones find ready (fonts, glyphs, the
    // drawing caches): reported apart, so the figure does not depend on which benchmark ran first.
    {
        const double start = threadCpuSeconds();
        world.pressHotKey();
        state.counters["firstPressMs"] = (shownAt.value_or(threadCpuSeconds()) - start) * 1000;
        world.desktop.events().keyUp(events::key::k1);
        world.closeAtOnce();
    }
    bool shown = true;
    int pictures = 0;
    for (auto _ : state) {
        shownAt.reset();
        const double start = threadCpuSeconds();
        world.pressHotKey();
        state.SetIterationTime(shownAt.value_or(threadCpuSeconds()) - start);
        state.PauseTiming();
        shown &= shownAt && s.switcherWindow() && s.switcherWindow()->window().isVisible() &&
                 s.session().cards().size() == size_t(windows);
        pictures = world.cardsWithThumbnails();
        world.desktop.events().keyUp(events::key::k1);
        world.closeAtOnce();
        state.ResumeTiming();
    }
    s.setSessionTrace(nullptr);
    state.counters["thumbnails"] = pictures;
    state.SetLabel(toDisk ? "disk cache" : "memory cache");
    if (!shown) state.SkipWithError("a press did not show the panel over every card");
    if (pictures == 0) state.SkipWithError("no cached thumbnail reached the cards");
}

// Argument 0: thumbnails in memory (every card gets its picture); 1: on disk (the first page's PNGs
// are decoded before the panel shows).
void BM_SessionHotKeyToPanel50Over4Spaces(benchmark::State& state)
{
    hotKeyToPanel(state, state.range(0) == 1, kWindows, kSpaces);
}
// Each iteration reopens and paints a whole panel: a fixed count keeps the run short.
BENCHMARK(BM_SessionHotKeyToPanel50Over4Spaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// 100 windows of the app over 16 Spaces, the first 60 cards' pictures in the memory cache.
void BM_SessionHotKeyToPanel100Over16Spaces(benchmark::State& state) { hotKeyToPanel(state, false, 100, 16); }
BENCHMARK(BM_SessionHotKeyToPanel100Over16Spaces)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Command let go with the panel up (its entry fade over) to the focus request of the highlighted
// card's window; the window monitor's reconcile after the close runs later and is left out.
void BM_SessionReleaseToFocusRequest(benchmark::State& state)
{
    SessionWorld world(false);
    AppWindowSwitcher& s = SessionWorld::switcher();
    std::optional<double> focusAt;
    const int sink = addEntryTraceSink([&](const QString& name, const platform::ValueDict&) {
        if (name == u"focusWindow" && !focusAt) focusAt = threadCpuSeconds();
    });
    for (auto _ : state) {
        state.PauseTiming();
        world.open();
        world.time.fastForwardBy(0.3);
        focusAt.reset();
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        world.desktop.events().releaseModifiers(events::kCommandFlag);
        world.time.runUntilIdle();
        state.SetIterationTime(focusAt.value_or(threadCpuSeconds()) - start);
        state.PauseTiming();
        if (!focusAt || s.switcherWindow()) state.SkipWithError("the release did not focus the card");
        world.desktop.events().pressModifiers(events::kCommandFlag);
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
    removeEntryTraceSink(sink);
}
BENCHMARK(BM_SessionReleaseToFocusRequest)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);

// `closeSwitcher` without a completion on an open 50-card session: everything the session
// installed goes and the panel starts its fade.
void BM_SessionCloseSwitcher(benchmark::State& state)
{
    SessionWorld world(false);
    AppWindowSwitcher& s = SessionWorld::switcher();
    for (auto _ : state) {
        state.PauseTiming();
        world.open();
        world.time.fastForwardBy(0.3);
        if (!s.switcherWindow()) state.SkipWithError("no session to close");
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        s.closeSwitcher();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        world.time.fastForwardBy(0.3);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionCloseSwitcher)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);

} // namespace
