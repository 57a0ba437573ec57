// The close key over 50 cards: from the key to the press queued and the highlight moved, and one
// close's bookkeeping from its press result to its finalisation (another close still queued, so the
// batch goes on rather than ending), without the effect's own frames.
#include "model/AXWindowInfo.h"
#include "platform/ax/Accessibility.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/ModifierFlags.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/workspace/RunningApplication.h"
#include "platform/workspace/Workspace.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/CloseBatch.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowCloser.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

// One 2560 × 1440 display at scale 2, Mail in front with 50 windows whose close only shows a save
// sheet, and a session open over their cards (trigger ⌥⇥).
struct CloseWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    std::vector<AXWindowInfo> cards;

    CloseWorld()
    {
        desktop.install();
        desktop.addDisplay({.id = 1, .frame = {0, 0, 2560, 1440}, .scale = 2}).addSpace({.id = 11, .display = 1});
        desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                           .frontmost = true});
        for (uint32_t wid = 101; wid < 151; ++wid)
            desktop.openWindow({.wid = wid, .pid = 501, .title = QStringLiteral("Window %1").arg(wid), .spaces = {11}});
        sim::AppBehaviour behaviour = desktop.app(501)->behaviour;
        behaviour.closeHonoured = false;
        desktop.setBehaviour(501, behaviour);
        desktop.setModifierFlags(events::kOptionFlag);
        time.runUntilIdle();
        for (uint32_t wid = 101; wid < 151; ++wid) {
            AXWindowInfo card;
            card.windowID = wid;
            card.title = QStringLiteral("Window %1").arg(wid);
            card.owner.pid = 501;
            card.window = ax::createWithRemoteToken(ax::remoteToken(501, desktop.window(wid)->elementId));
            cards.push_back(card);
        }
        s.openSwitcherSession(workspace::runningApplication(501), cards, 48, events::kOptionFlag);
        time.fastForwardBy(1);
    }
    ~CloseWorld()
    {
        s.closeSwitcher();
        time.fastForwardBy(3);
    }
};

void BM_CloseKeyToQueuedPress50(benchmark::State& state)
{
    CloseWorld world;
    for (auto _ : state) {
        world.s.windowCloser().closeSelectedWindow();
        state.PauseTiming();
        if (world.s.windowCloser().state().pendingCloseWindowIDs.size() != 1) state.SkipWithError("the press was not queued");
        // The sheet keeps the window: the close fails at its time-out and the card comes back.
        world.time.fastForwardBy(3);
        world.s.closeBatch().resetCloseBatchState();
        world.s.session().select(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseKeyToQueuedPress50)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_CloseBookkeepingPressResultToFinalisation(benchmark::State& state)
{
    CloseWorld world;
    AppWindowSwitcher& s = world.s;
    const workspace::RunningApplication mail = *workspace::runningApplication(501);
    // Window 150's close is still running, so the batch goes on after each finalisation: its page
    // was turned away, so its effect is skipped and it waits in the queue for a death the save sheet
    // never lets come. Its confirmation would land it as failed 1.5 s on; the iterations' effects
    // run longer than that in virtual time, so it is given a time-out past the run.
    s.closeBatch().stateForTesting().silentCloseWindowIDs.insert(150);
    s.windowCloser().registerEffectClose(150);
    s.windowCloser().handleClosePressResult(true, 150, mail, false);
    world.time.fastForwardBy(0);
    if (const std::shared_ptr<CloseConfirmation> waiting = s.windowCloser().closeConfirmation(150)) {
        if (waiting->timeoutWorkItem) waiting->timeoutWorkItem->cancel();
        s.windowCloser().armCloseConfirmationTimeout(waiting, 1e9);
    }
    const dispatch::Seconds effect = SwitcherCloseEffect::speedFromSettings().effectDuration();
    for (auto _ : state) {
        s.windowCloser().registerEffectClose(101);
        s.windowCloser().handleClosePressResult(true, 101, mail, false);
        // The effect plays out; its frames are not bookkeeping.
        state.PauseTiming();
        world.time.fastForwardBy(effect + 0.1);
        state.ResumeTiming();
        s.windowCloser().markCloseConfirmationWindowDied(101);
        state.PauseTiming();
        if (!s.windowCloser().closeConfirmation(150) || s.windowCloser().closeConfirmation(101) || s.closeBatch().stateForTesting().closeQueue != std::vector<uint32_t>{150}) {
            state.SkipWithError("the close was not finalised with the batch going on");
            break;
        }
        world.time.fastForwardBy(0);
        s.closeBatch().stateForTesting().closeGhostInfo.erase(101);
        s.closeBatch().stateForTesting().revealedCloseWindowIDs.erase(101);
        state.ResumeTiming();
    }
    // Its record would outlive the world on the one switcher the benchmarks share.
    s.windowCloser().markCloseConfirmationWindowDied(150);
}
// Each iteration plays an effect out in virtual time, paused but not free: a fixed count keeps the
// run short.
BENCHMARK(BM_CloseBookkeepingPressResultToFinalisation)->Unit(benchmark::kMicrosecond)->Iterations(100);

} // namespace
