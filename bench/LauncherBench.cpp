// The launcher's input paths: a key event from the simulated keyboard through the hot-key service to
// the switcher's entry point (one main-queue turn), and the Command-Tab tap's callback for the key
// events it lets through, which runs for every key the user types while the tap is installed.
#include "launcher/AllAppsCommandTabBlocker.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/defaults/MemoryDomains.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/InstalledCenters.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "services/AppServices.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/TriggerKeys.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;
using namespace velmor::events;

struct LauncherWorld {
    dispatch::VirtualTimeEnvironment time;
    notifications::InstalledCenters centres;
    defaults::MemoryDomains domains;
    sim::Desktop desktop;
    AppServices services;

    LauncherWorld()
    {
        desktop.install();
        desktop.addDisplay().addSpace();
        time.runUntilIdle();
        DockApp mail;
        mail.name = QStringLiteral("Mail");
        mail.bundleID = QStringLiteral("com.apple.mail");
        mail.path = QStringLiteral("/Applications/Mail.app");
        mail.keyCode = key::k1;
        mail.modifiers = kCommandFlag;
        DockLaunchHotkeyManager::shared().registerAll({mail});
        desktop.events().pressModifiers(kCommandFlag);
        time.runUntilIdle();
    }
};

// ⌘1 down and up: each event passes the ⌘Tab tap, matches our hot key and reaches the switcher's
// entry point on the next main-queue turn. Two events per iteration; the figure per event is half.
void BM_LauncherHotKeyEventToSwitcherEntry(benchmark::State& state)
{
    LauncherWorld world;
    sim::EventsBackend& keyboard = world.desktop.events();
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    bool reached = true;
    for (auto _ : state) {
        keyboard.keyDown(key::k1);
        world.time.runUntilIdle();
        reached &= switcher.triggerKeys().isKeyPhysicallyDown(key::k1);
        keyboard.keyUp(key::k1);
        world.time.runUntilIdle();
        reached &= !switcher.triggerKeys().isKeyPhysicallyDown(key::k1);
    }
    if (!reached) state.SkipWithError("the switcher's entry point was not reached");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LauncherHotKeyEventToSwitcherEntry);

// The tap's logic for key events it passes: another key with command, and Tab without command.
void BM_LauncherCommandTabTapPassThrough(benchmark::State& state)
{
    LauncherWorld world;
    AllAppsCommandTabBlocker& blocker = AllAppsCommandTabBlocker::shared();
    TapEvent other{.type = kEventKeyDown, .keyCode = key::k1, .flags = kCommandFlag};
    TapEvent plainTab{.type = kEventKeyDown, .keyCode = key::kTab, .flags = 0};
    int swallowed = 0;
    for (auto _ : state) {
        swallowed += blocker.handle(kEventKeyDown, other);
        swallowed += blocker.handle(kEventKeyUp, other);
        swallowed += blocker.handle(kEventKeyDown, plainTab);
        benchmark::DoNotOptimize(swallowed);
    }
    if (swallowed) state.SkipWithError("a passed-through event was swallowed");
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_LauncherCommandTabTapPassThrough);

} // namespace
