// The tutorial's hot paths on the main thread: a held modifier reaching the all-apps card and the
// whole bubble and their repaint at 2×, one spring frame of a lit key cap at 2×, and building and
// laying out the bubble's content for one state (the controller measures five); the controller's
// whole presentation, and its relayout after a step.
#include "ThreadCpuTime.h"
#include "SimBenchWorld.h"
#include "launcher/DockApp.h"
#include "platform/sim/EventsBackend.h"
#include "services/SwitcherSettings.h"
#include "tutorial/AllAppsHotkeyStepCard.h"
#include "tutorial/FirstLaunchHintController.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchStep.h"
#include "tutorial/MainKeycapView.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/TutorialTestApps.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>
#include <vector>

namespace {

using namespace velmor;

// Our app frontmost with both permissions, two launcher apps with a hot key, the flags observer
// started: what a presentation runs over.
struct TutorialWorld {
    TutorialWorld()
    {
        world.desktop.setTrusted(true).setScreenRecording(true);
        world.desktop.install();
        world.desktop.activateSelf();
        world.time.runUntilIdle();
        observer.start();
    }
    // Holds or lets go of the all-apps modifiers and runs the main turn that delivers it.
    void toggleAllAppsModifier()
    {
        held = !held;
        if (held) world.desktop.events().pressModifiers(SwitcherSettings::allAppsHotkeyModifiers());
        else world.desktop.events().releaseModifiers(SwitcherSettings::allAppsHotkeyModifiers());
        world.time.runUntilIdle();
    }

    SimBenchWorld world;
    std::vector<DockApp> apps{test::tutorialApp(QStringLiteral("com.example.mail"), 18), test::tutorialApp(QStringLiteral("com.example.notes"), 19)};
    ModifierFlagsObserver observer;
    FirstLaunchHintSelection selection{apps, apps.front()};
    bool held = false;
};

// Renders `view` at 2× into `canvas`, as the window's backing store would take it.
void paintAt2x(QWidget& view, QImage& canvas)
{
    canvas.fill(Qt::transparent);
    view.render(&canvas);
}

QImage canvasFor(const QWidget& view)
{
    QImage canvas(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    return canvas;
}

// Each iteration: the all-apps modifier pressed or let go, delivered, the card rebuilt and painted.
void BM_TutorialFlagsChangeToAllAppsCardAt2x(benchmark::State& state)
{
    TutorialWorld t;
    AllAppsHotkeyStepCard card(t.observer, t.selection);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.resize(card.sizeHint());
    card.show();
    QImage canvas = canvasFor(card);
    for (auto _ : state) {
        t.toggleAllAppsModifier();
        paintAt2x(card, canvas);
    }
}
BENCHMARK(BM_TutorialFlagsChangeToAllAppsCardAt2x)->Unit(benchmark::kMicrosecond);

// One display-link frame of a cap springing to its lit look (the spring stepped, the cap painted at
// 2×); the highlight flips whenever the spring has settled.
void BM_TutorialLitCapSpringFrameAt2x(benchmark::State& state)
{
    TutorialWorld t;
    MainKeycapView cap(QStringLiteral("Tab"), false);
    cap.setAttribute(Qt::WA_DontShowOnScreen);
    cap.resize(cap.sizeHint());
    cap.show();
    QImage canvas = canvasFor(cap);
    bool lit = false;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frames % 30 == 0) cap.setHighlight(lit = !lit);
        state.ResumeTiming();
        t.world.time.advanceClock(1.0 / 60);
        paintAt2x(cap, canvas);
        ++frames;
    }
}
BENCHMARK(BM_TutorialLitCapSpringFrameAt2x)->Unit(benchmark::kMicrosecond);

// The whole bubble's content repainted at 2× after the all-apps modifier changes.
void BM_TutorialBubbleRepaintAfterFlagsChangeAt2x(benchmark::State& state)
{
    TutorialWorld t;
    FirstLaunchHintContent content(t.apps, t.observer, t.selection, {});
    content.setAttribute(Qt::WA_DontShowOnScreen);
    content.resize(510, content.heightForWidth(510));
    content.show();
    t.world.time.runUntilIdle();
    QImage canvas = canvasFor(content);
    for (auto _ : state) {
        t.toggleAllAppsModifier();
        paintAt2x(content, canvas);
    }
}
BENCHMARK(BM_TutorialBubbleRepaintAfterFlagsChangeAt2x)->Unit(benchmark::kMicrosecond);

// The content built for one state and laid out at the bubble's width.
void BM_TutorialContentBuildAndLayout(benchmark::State& state)
{
    TutorialWorld t;
    for (auto _ : state) {
        FirstLaunchHintContent content(t.apps, t.observer, t.selection, {});
        content.setAttribute(Qt::WA_DontShowOnScreen);
        content.resize(510, content.heightForWidth(510));
        content.show();
        benchmark::DoNotOptimize(content.height());
    }
}
BENCHMARK(BM_TutorialContentBuildAndLayout)->Unit(benchmark::kMillisecond);

// The controller on the tutorial world with the status button at the top of the 1440 × 900 display.
struct PresentingWorld : TutorialWorld {
    PresentingWorld()
    {
        world.desktop.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
        world.time.runUntilIdle();
        FirstLaunchHintController::installDelegateHooks(
            {.showMainWindow = [] {},
             .hideMainWindowForFirstLaunchHint = [] {},
             .statusItemButtonScreenFrame = [] { return std::optional<platform::ScreenRect>(platform::ScreenRect{700, 876, 24, 24}); }});
    }
    ~PresentingWorld()
    {
        controller().dismiss(QStringLiteral("bench"));
        world.time.fastForwardBy(1.0);
        FirstLaunchHintController::installDelegateHooks({});
    }
    static FirstLaunchHintController& controller() { return FirstLaunchHintController::shared(); }
    void present()
    {
        controller().present(apps, apps.front());
        world.time.runUntilIdle();
    }
};

// `present` over two apps on main: the five states measured, the view built and the bubble placed
// and ordered in (its fade runs later). The bubble goes outside the clock.
void BM_TutorialPresent(benchmark::State& state)
{
    PresentingWorld t;
    bool presented = true;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        t.present();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        presented &= PresentingWorld::controller().panel() != nullptr;
        PresentingWorld::controller().dismiss(QStringLiteral("bench"));
        t.world.time.fastForwardBy(1.0);
        state.ResumeTiming();
    }
    if (!presented) state.SkipWithError("nothing was presented");
}
BENCHMARK(BM_TutorialPresent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// The relayout a step change asks for: the content measured again at the bubble's width and the
// bubble resized when its height changed. The steps go forward to the last and back again.
void BM_TutorialRelayoutAfterStep(benchmark::State& state)
{
    PresentingWorld t;
    t.present();
    t.world.time.fastForwardBy(1.0);
    FirstLaunchHintSelection* selection = PresentingWorld::controller().selection();
    if (!selection) return state.SkipWithError("nothing was presented");
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (forward && selection->step() == kAllFirstLaunchSteps.back()) forward = false;
        else if (!forward && selection->step() == kAllFirstLaunchSteps.front()) forward = true;
        if (forward) selection->advance();
        else selection->stepBack();
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        PresentingWorld::controller().requestRelayout();
        t.world.time.runUntilIdle();
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        t.world.time.fastForwardBy(0.5);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TutorialRelayoutAfterStep)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
