// The tutorial's lessons on the main thread: a trained key-down through the tutorial's key handler
// to the switcher's entry point, and one check of a lesson's confirmation.
#include "SimBenchWorld.h"
#include "inventory/AppWindowMonitor.h"
#include "launcher/DockApp.h"
#include "platform/defaults/Defaults.h"
#include "platform/events/EventTypes.h"
#include "platform/workspace/Workspace.h"
#include "thumbnails/AXWindowReaders.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchStep.h"
#include "tutorial/TutorialTestApps.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace velmor;

// The tutorial presented over Mail (⌥1) with two windows, our app active and both permissions.
struct TutorialStepsWorld {
    TutorialStepsWorld()
    {
        world.desktop.setQuiet(true);
        world.desktop.setTrusted(true).setScreenRecording(true);
        world.desktop.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 1}).addSpace({.id = 11, .display = 1});
        world.desktop.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        world.desktop.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox"), .spaces = {11}})
            .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Drafts"), .spaces = {11}});
        world.desktop.setQuiet(false);
        world.desktop.install();
        world.desktop.activateSelf();
        world.time.runUntilIdle();
        // The close lesson watches a window the window monitor lists, as it does in the app.
        AppWindowMonitor::shared().setIsSwitchableWindow(axIsStandardWindow);
        AppWindowMonitor::shared().start({QStringLiteral("com.example.mail")});
        world.time.runUntilIdle();
        FirstLaunchHintController::installDelegateHooks({});
        controller().present(apps, apps.front());
        world.time.fastForwardBy(0.3);
    }
    static FirstLaunchHintController& controller() { return FirstLaunchHintController::shared(); }

    SimBenchWorld world;
    std::vector<DockApp> apps{test::tutorialApp(QStringLiteral("com.example.mail"), 18, events::kOptionFlag)};
};

// The all-apps key (⌃Tab stored) taken by the key-down handler the local monitor calls, through to
// the switcher's entry point; the first press's aggregation stays in flight, so the entry returns
// at once.
void BM_TutorialTrainedKeyDownToSwitcherEntry(benchmark::State& state)
{
    TutorialStepsWorld t;
    defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(int64_t(events::kControlFlag)));
    const events::AppEvent down{.type = events::kEventKeyDown, .keyCode = 48, .modifierFlags = events::kControlFlag};
    FirstLaunchHintController& c = TutorialStepsWorld::controller();
    c.handleKeyDown(down);
    for (auto _ : state) benchmark::DoNotOptimize(c.handleKeyDown(down));
}
BENCHMARK(BM_TutorialTrainedKeyDownToSwitcherEntry)->Unit(benchmark::kMicrosecond);

// One check of the close lesson's confirmation: the window server asked for a window still listed,
// and the next check scheduled 0.15 s later.
void BM_TutorialCloseConfirmationCheck(benchmark::State& state)
{
    TutorialStepsWorld t;
    FirstLaunchHintController& c = TutorialStepsWorld::controller();
    c.selection()->setStep(FirstLaunchStep::close);
    const std::optional<workspace::RunningApplication> mail = workspace::runningApplication(501);
    const std::optional<ax::Element> pending = mail ? FirstLaunchHintController::pendingWindow(*mail) : std::nullopt;
    if (!pending) {
        state.SkipWithError("the tutorial app has no window to watch");
        return;
    }
    const ax::Element window = *pending;
    for (auto _ : state) {
        if (c.runningConfirmations().empty()) {
            state.PauseTiming();
            c.verifyClose(window, 1000);
            state.ResumeTiming();
        }
        t.world.time.fastForwardBy(FirstLaunchHintController::kCheckInterval);
    }
}
BENCHMARK(BM_TutorialCloseConfirmationCheck)->Unit(benchmark::kMicrosecond);


} // namespace
