// The window actions' moments on the main thread, as its CPU time (the window inventory, the death
// checks, the element resolution and the Accessibility commands run on their own threads): a focus
// down the element road to its queued request; one launch poll over 15 windows to its focus; the C
// key to the capture toast; the minimize key to the refreshed panel over 50 cards; a batch minimize
// of 20; and the re-pull's merge of 50 cards.
#include "ThreadCpuTime.h"
#include "inventory/AppWindowMonitor.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/LoadedWindows.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowInventory.h"
#include "thumbnails/AXWindowReaders.h"
#include "toasts/HUDPanel.h"
#include "toasts/WindowManager.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace velmor;

constexpr int32_t kPid = 501;
const QString kBundle = QStringLiteral("com.example.mail");

// Mail with `windows` windows on the one Space of a 1440 × 900 display at scale 2, our own app in
// front, the window monitor watching Mail, its hot key ⌘1 registered and Command held.
struct ActionsWorld {
    explicit ActionsWorld(int windows)
    {
        desktop.setQuiet(true);
        desktop.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
        desktop.addSpace({.id = 11, .display = 1});
        desktop.launchApp({.pid = kPid, .bundleId = kBundle, .name = QStringLiteral("Mail"), .frontmost = true});
        for (int w = 0; w < windows; ++w)
            desktop.openWindow({.wid = uint32_t(1000 + w), .pid = kPid, .title = QStringLiteral("Message %1 — Mail").arg(w),
                                .spaces = {11}});
        desktop.setQuiet(false);
        desktop.install();
        desktop.recorder().setKeepsEntries(false);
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
    }

    static AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    static workspace::RunningApplication mail() { return *workspace::runningApplication(kPid); }

    // ⌘1 pressed and let go with Command still held: the panel opens over Mail's cards and its
    // entry fade ends.
    void openPanel()
    {
        desktop.events().keyDown(events::key::k1);
        time.runUntilIdle();
        desktop.events().keyUp(events::key::k1);
        time.runUntilIdle();
        time.fastForwardBy(0.3);
    }
    void closePanel()
    {
        switcher().closeSwitcher();
        time.fastForwardBy(0.5);
    }
    // Mail's cards as the hot key's loader lists them (each with its element).
    std::vector<AXWindowInfo> loadCards()
    {
        std::vector<AXWindowInfo> cards;
        switcher().windowInventory().loadAppWindows(WindowLoadUse::loadAppWindows, 0, mail(), true, nullptr,
                                                    [&](const LoadedWindows& record) { cards = record.cards; });
        time.runUntilIdle();
        return cards;
    }
    std::optional<size_t> firstCardNotMinimized() const
    {
        const std::vector<AXWindowInfo>& cards = switcher().session().cards();
        for (size_t i = 0; i < cards.size(); ++i)
            if (!cards[i].isMinimized) return i;
        return std::nullopt;
    }

    dispatch::VirtualTimeEnvironment time;
    QTemporaryDir root;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop{sim::Desktop::Options{.root = root.path()}};
    AppServices services;
};

// `focusWindow` with a card that has its element, on the current Space: the focus sequence queued
// and the frontmost check scheduled. The check itself runs 0.45 s later, outside the clock.
void BM_FocusWindowElementRoad(benchmark::State& state)
{
    ActionsWorld world(3);
    const std::vector<AXWindowInfo> cards = world.loadCards();
    if (cards.empty() || !cards.front().window) return state.SkipWithError("no card with an element");
    const workspace::RunningApplication app = ActionsWorld::mail();
    AppWindowSwitcher& s = ActionsWorld::switcher();
    size_t next = 0;
    for (auto _ : state) {
        const AXWindowInfo& card = cards[next++ % cards.size()];
        const double start = threadCpuSeconds();
        s.focusAndLaunch().focusWindow(card, app);
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        world.time.fastForwardBy(0.5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FocusWindowElementRoad)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One poll of a launched app with 15 windows: the loader, the death check and the poll's verdict,
// ending in the focus of the first live card; main's share of it.
void BM_LaunchPollFifteenWindows(benchmark::State& state)
{
    ActionsWorld world(15);
    const workspace::RunningApplication app = ActionsWorld::mail();
    AppWindowSwitcher& s = ActionsWorld::switcher();
    int focused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.focusAndLaunch().launchingBundleIDsForTesting().insert(kBundle);
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        s.focusAndLaunch().pollLaunchedAppWindowsForTesting(app, kBundle, 0);
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        focused += !s.focusAndLaunch().launchingBundleIDs().count(kBundle);
        world.time.fastForwardBy(0.5);
        state.ResumeTiming();
    }
    if (focused != int(state.iterations())) state.SkipWithError("a poll did not settle the launch");
}
BENCHMARK(BM_LaunchPollFifteenWindows)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The C key on an open panel of 20 cards to the capture toast's appearance: the draft on the
// pasteboard, stored, logged, the toast shown.
void BM_CaptureKeyToToast(benchmark::State& state)
{
    ActionsWorld world(20);
    world.openPanel();
    AppWindowSwitcher& s = ActionsWorld::switcher();
    std::optional<double> toastAt;
    bool toasted = true;
    const int token = WindowManager::addHUDObserver([&](const HUDPanel&, int) {
        if (!toastAt) toastAt = threadCpuSeconds();
    });
    for (auto _ : state) {
        toastAt.reset();
        const double start = threadCpuSeconds();
        world.desktop.events().keyDown(events::key::kC);
        world.time.runUntilIdle();
        state.SetIterationTime(toastAt.value_or(threadCpuSeconds()) - start);
        state.PauseTiming();
        toasted &= toastAt && s.switcherWindow();
        world.desktop.events().keyUp(events::key::kC);
        world.time.fastForwardBy(0.1);
        state.ResumeTiming();
    }
    WindowManager::removeHUDObserver(token);
    if (!toasted) state.SkipWithError("the C key showed no toast");
}
BENCHMARK(BM_CaptureKeyToToast)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The minimize key on the first card not minimized of an open 50-card panel, to the panel's
// refreshed content (and whatever main does on that turn: the verification's answer included). The
// card is restored outside the clock.
void BM_MinimizeKeyToRefreshedPanel50(benchmark::State& state)
{
    ActionsWorld world(50);
    world.openPanel();
    AppWindowSwitcher& s = ActionsWorld::switcher();
    int missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t index = world.firstCardNotMinimized().value_or(0);
        missed += !s.switcherWindow();
        s.session().select(int(index));
        const uint32_t wid = index < s.session().cards().size() ? s.session().cards()[index].windowID : 0;
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        s.windowActions().minimizeSelectedWindow();
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        missed += !s.session().manuallyMinimizedWindowIDs().count(wid);
        s.windowActions().minimizeSelectedWindow();
        world.time.runUntilIdle();
        world.time.fastForwardBy(0.5);
        state.ResumeTiming();
    }
    state.counters["cards"] = double(s.session().cards().size());
    if (missed) state.SkipWithError("a card was not minimized");
}
BENCHMARK(BM_MinimizeKeyToRefreshedPanel50)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);

// Batch minimize over an open panel of 20 cards (the selected one included): main's share of the
// freeze, the commands, the marks, the log and the refresh, to the end of that main turn (the
// verification's answer may land in it). The commands take effect one after another, each holding
// the commands queue through its checks (0.35 s a window when it works at once), so the clock then
// runs until the whole batch and its verification are through; only then are the windows counted
// (the counter `minimized` is the fewest of any batch), brought back and the panel reopened, all
// outside the clock. Restoring earlier would leave queued commands to minimize them again during
// the next batch.
void BM_BatchMinimizeTwenty(benchmark::State& state)
{
    constexpr int kCards = 20;
    ActionsWorld world(kCards);
    AppWindowSwitcher& s = ActionsWorld::switcher();
    size_t minimized = kCards;
    size_t shown = kCards;
    for (auto _ : state) {
        state.PauseTiming();
        world.openPanel();
        shown = std::min(shown, s.session().cards().size());
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        s.windowActions().batchMinimizeWindows();
        world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        world.time.fastForwardBy(kCards * 0.35 + 1.0);
        size_t now = 0;
        for (int w = 0; w < kCards; ++w) now += world.desktop.window(uint32_t(1000 + w))->minimized;
        minimized = std::min(minimized, now);
        world.closePanel();
        for (int w = 0; w < kCards; ++w) world.desktop.restore(uint32_t(1000 + w));
        world.time.fastForwardBy(2.0);
        state.ResumeTiming();
    }
    state.counters["cards"] = double(shown);
    state.counters["minimized"] = double(minimized);
    if (shown != size_t(kCards)) state.SkipWithError("the panel did not show 20 cards");
    else if (minimized != size_t(kCards)) state.SkipWithError("a batch left windows not minimized");
}
BENCHMARK(BM_BatchMinimizeTwenty)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

// The re-pull's merge of 50 fresh cards over an open 50-card panel, five of them minimized by the
// switcher (their "AXMinimized" read). Argument 1 also places the merged cards (same order: the
// cards replaced and the content reloaded).
void BM_RepullMerge50(benchmark::State& state)
{
    ActionsWorld world(50);
    world.openPanel();
    AppWindowSwitcher& s = ActionsWorld::switcher();
    const std::vector<AXWindowInfo> fresh = s.session().cards();
    if (fresh.size() != 50) return state.SkipWithError("the panel did not show 50 cards");
    std::set<uint32_t> marked;
    for (size_t i = 0; i < fresh.size(); i += 10) marked.insert(fresh[i].windowID);
    const bool place = state.range(0) == 1;
    const workspace::RunningApplication app = ActionsWorld::mail();
    for (auto _ : state) {
        state.PauseTiming();
        s.session().setManuallyMinimizedForTesting(marked);
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        if (place) {
            s.windowActions().applyRepulledCardsForTesting(s.session().generation(), app, {}, fresh, true);
        } else {
            std::vector<AXWindowInfo> merged = s.windowActions().mergeRepulledCardsForTesting(fresh, {});
            benchmark::DoNotOptimize(merged);
        }
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        world.time.runUntilIdle();
        state.ResumeTiming();
    }
    state.SetLabel(place ? "merged and placed" : "merge");
}
BENCHMARK(BM_RepullMerge50)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
