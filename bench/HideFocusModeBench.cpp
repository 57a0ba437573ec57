// Hiding apps and focus mode: the hide key on a 50-card panel up to the refreshed panel (the key's
// own work and its completion's reload), focus mode's enumeration of the windows to minimize over a
// 200-window snapshot, and one step of the hide chain on main.
#include "actions/FocusModeWorker.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/Workspace.h"
#include "switcher/AppWindowSwitcher.h"

#include "SimBenchWorld.h"
#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowActions.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

constexpr int32_t kMailPid = 501;
constexpr int32_t kNotesPid = 502;

// One 2560 × 1440 display at scale 2 with Mail in front and Notes beside it.
struct HideWorld : SimBenchWorld {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();

    HideWorld()
    {
        desktop.install();
        desktop.addDisplay({.id = 1, .frame = {0, 0, 2560, 1440}, .scale = 2}).addSpace({.id = 11, .display = 1});
        desktop.launchApp({.pid = kMailPid, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                           .frontmost = true});
        desktop.launchApp({.pid = kNotesPid, .bundleId = QStringLiteral("com.example.notes"), .name = QStringLiteral("Notes")});
        desktop.setModifierFlags(events::kOptionFlag);
        time.runUntilIdle();
    }
    ~HideWorld()
    {
        s.closeSwitcher();
        time.fastForwardBy(1);
    }
};

// The hide key on Mail's card of 50 (25 Mail, 25 Notes) up to the panel refreshed by its
// completion; the app is shown again and the cards set back outside the timing.
void BM_HideKeyToRefreshedPanel50(benchmark::State& state)
{
    HideWorld world;
    std::vector<AXWindowInfo> cards;
    for (int i = 0; i < 50; ++i) {
        AXWindowInfo card;
        card.windowID = uint32_t(101 + i);
        card.title = QStringLiteral("Window %1 – 文档").arg(i + 1);
        card.owner.pid = i % 2 == 0 ? kMailPid : kNotesPid;
        cards.push_back(card);
    }
    world.s.openSwitcherSession(workspace::runningApplication(kMailPid), cards, 48, events::kOptionFlag);
    world.time.fastForwardBy(1);
    for (auto _ : state) {
        world.s.session().select(0);
        world.s.windowActions().toggleHideSelectedApp();
        world.time.runUntilIdle();
        state.PauseTiming();
        if (!world.s.session().cards()[0].isAppHidden) state.SkipWithError("the app's cards were not marked");
        world.desktop.unhideApp(kMailPid);
        world.s.windowActions().setAppHiddenOnCardsForTesting(kMailPid, false);
        world.time.fastForwardBy(4);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HideKeyToRefreshedPanel50)->Unit(benchmark::kMicrosecond);

// 200 windows of 20 apps on the target's Space, none registered yet: the filters, the grouping by
// app and each app's element enumeration with the role test.
void BM_FocusModeEnumeration200(benchmark::State& state)
{
    HideWorld world;
    for (int app = 0; app < 20; ++app) {
        const int32_t pid = 600 + app;
        world.desktop.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.app%1").arg(app),
                                 .name = QStringLiteral("App %1").arg(app)});
        for (int w = 0; w < 10; ++w)
            world.desktop.openWindow({.wid = uint32_t(1000 + app * 10 + w), .pid = pid,
                                      .title = QStringLiteral("W%1").arg(w), .spaces = {11}});
    }
    world.time.runUntilIdle();
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
    if (!snapshot) return state.SkipWithError("no snapshot");
    const FocusModeTask task{false, 1000, 600, QStringLiteral("minimize"), std::make_shared<FocusModeTaskToken>(), 0};
    for (auto _ : state) {
        std::optional<std::vector<FocusModeMinimizeTarget>> targets;
        dispatch::global(dispatch::QoS::userInitiated).async([&] { targets = FocusModeWorker::enumerateMinimizeTargets(task, *snapshot); });
        world.time.runUntilIdle();
        if (!targets || targets->size() != 190) state.SkipWithError("the targets were not all found");
    }
}
BENCHMARK(BM_FocusModeEnumeration200)->Unit(benchmark::kMicrosecond);

// One step of the hide chain: the app chosen, its pictures frozen, its hide asked (the app hides at once).
void BM_FocusModeHideChainStep(benchmark::State& state)
{
    HideWorld world;
    auto token = std::make_shared<FocusModeTaskToken>();
    const FocusModeTask task{false, 101, kMailPid, QStringLiteral("hide"), token, token->bumpGeneration()};
    for (auto _ : state) {
        world.s.windowActions().hideNextFocusModeAppForTesting(task, {kNotesPid}, 0, 0);
        state.PauseTiming();
        world.desktop.unhideApp(kNotesPid);
        world.time.fastForwardBy(4);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FocusModeHideChainStep)->Unit(benchmark::kMicrosecond);

} // namespace
