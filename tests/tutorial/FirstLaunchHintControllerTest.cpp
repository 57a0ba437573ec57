/*
 * Tests the first-launch tutorial bubble from showing to leaving: which launcher apps it trains,
 * how it is measured and placed, what it suspends and installs, and how it takes all of that down
 * again. The fixture builds one simulated display, grants the permissions and installs hooks that
 * count main window calls and supply the status item button's frame. The tests then drive the
 * shared controller and read its panel, selection, monitors and log. Time is virtual, so fades and
 * relayouts move only when a test advances or settles the environment.
 */
#include "tutorial/FirstLaunchHintController.h"

#include "launcher/DockAppStore.h"
#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/defaults/Defaults.h"
#include "platform/screens/Screens.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/workspace/Workspace.h"
#include "services/MainWindowNotifications.h"
#include "support/SimEnvironment.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/FirstLaunchHintView.h"
#include "tutorial/FirstLaunchLearningStepsView.h"
#include "tutorial/FirstLaunchPermissionBanner.h"
#include "tutorial/KeyablePanel.h"
#include "tutorial/ModifierFlagsObserver.h"
#include "tutorial/TutorialTestApps.h"

#include <QPushButton>
#include <QRegularExpression>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmor {
namespace {

using testing::HasSubstr;

// Common ground for the controller tests. The controller, the app store and the hot key registry
// are shared objects, so a test reaches them through shared() and keeps only its own inputs and
// counters here.
class FirstLaunchHintControllerTest : public test::SimTest {
protected:
    void SetUp() override
    {
        test::ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 1});
        // Both permissions are granted at the start because a missing one changes the bubble's
        // height. Tests about a missing permission take it away before they call show().
        sim.setTrusted(true).setScreenRecording(true);
        env.settle();
        // The hooks read and count through this fixture. The button's frame is looked up when the
        // controller asks for it, so a test can change the member after setup.
        FirstLaunchHintController::installDelegateHooks({
            .showMainWindow = [this] { ++mainWindowShown; },
            .hideMainWindowForFirstLaunchHint = [this] { ++mainWindowHidden; },
            .statusItemButtonScreenFrame = [this] { return button; },
        });
    }

    void setLauncherApps(std::vector<DockApp> apps) { DockAppStore::shared().apps = std::move(apps); }
    void setTutorialApps() { setLauncherApps({mail, notes}); }

    FirstLaunchHintController& controller() { return FirstLaunchHintController::shared(); }
    // Call it only while the bubble is up. The check records a failure but does not stop the test,
    // and panel() is null after openMainWindow().
    screens::Panel& bubble()
    {
        EXPECT_NE(controller().panel(), nullptr);
        return controller().panel()->panel();
    }
    // The content's height at the measured width on the selection as it is now.
    double measuredHeightNow()
    {
        // Builds a second content on the live selection with an observer of its own, so the result
        // does not depend on how the shown bubble is laid out at that moment. The height is
        // rounded up to whole points.
        ModifierFlagsObserver scratch;
        FirstLaunchHintContent content(controller().selection()->apps, scratch, *controller().selection(), {});
        return std::ceil(content.heightForWidth(int(controller().contentWidth())));
    }
    // Keeps the tutorial's own lines; the tag follows the session ID and a comma in the log
    // prefix.
    QStringList tutorialLog() const { return env.logLines().filter(QStringLiteral(",FirstLaunchHint] ")); }

    DockApp mail = test::tutorialApp(QStringLiteral("com.example.mail"), 46);
    DockApp notes = test::tutorialApp(QStringLiteral("com.example.notes"), 45);
    // Screen coordinates with y up: the button's lower edge is at 876, just above the visible
    // frame, which ends at 875.
    std::optional<platform::ScreenRect> button = platform::ScreenRect{700, 876, 24, 24};
    int mainWindowShown = 0;
    int mainWindowHidden = 0;
};

TEST_F(FirstLaunchHintControllerTest, ShowIfNeededStopsAtAnyStoredValueAndShowIgnoresIt)
{
    setTutorialApps();
    // The stored value is false on purpose: showIfNeeded() asks whether the key exists and not
    // what it holds.
    defaults::set(QStringLiteral("app.firstLaunchHintShown"), platform::Value(false));
    controller().showIfNeeded();
    EXPECT_EQ(controller().panel(), nullptr);

    controller().show();
    ASSERT_NE(controller().panel(), nullptr);
    EXPECT_TRUE(bubble().isVisible());
}

TEST_F(FirstLaunchHintControllerTest, ShowKeepsTheAppsWithAKeyCodeOrModifiersAndTrainsTheFirst)
{
    // The two numbers are key code and modifiers. With both at 0 an app has no hot key and is left
    // out; either one alone is enough to stay.
    DockApp none = test::tutorialApp(QStringLiteral("com.example.none"), 0, 0);
    DockApp modifiersOnly = test::tutorialApp(QStringLiteral("com.example.mods"), 0, events::kOptionFlag);
    DockApp keyOnly = test::tutorialApp(QStringLiteral("com.example.key"), 12, 0);
    keyOnly.keyDisplay = QStringLiteral("Q");
    modifiersOnly.keyDisplay = QStringLiteral("⌥");
    setLauncherApps({none, modifiersOnly, keyOnly});

    controller().show();
    ASSERT_NE(controller().selection(), nullptr);
    EXPECT_EQ(controller().selection()->apps.size(), 2u);
    EXPECT_EQ(controller().selection()->app().bundleID, modifiersOnly.bundleID);
    // Key code 0 is a valid target here, because the first app kept has modifiers only. The list
    // order decides, not which app has the fuller hot key.
    EXPECT_EQ(controller().targetKeyCode(), 0);
    EXPECT_EQ(controller().targetModifiers(), events::kOptionFlag);
    const QString prefix = QStringLiteral("[%1,FirstLaunchHint] ").arg(controller().sessionID());
    EXPECT_THAT(tutorialLog().join(QLatin1Char('\n')).toStdString(), HasSubstr((prefix + QStringLiteral("展示引导 apps=2 热键=⌥")).toStdString()));
    // The session ID is flh- followed by eight uppercase hex digits, and it starts each tutorial
    // log line checked above.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^flh-[0-9A-F]{8}$")).match(controller().sessionID()).hasMatch());
}

TEST_F(FirstLaunchHintControllerTest, WithoutAnAppWithAHotKeyOnlyALineIsLogged)
{
    setLauncherApps({test::tutorialApp(QStringLiteral("com.example.none"), 0, 0)});
    controller().show();
    EXPECT_EQ(controller().panel(), nullptr);
    // The early return has to come before anything is suspended or hidden, or hot keys would stay
    // off with no bubble to bring them back.
    EXPECT_EQ(GlobalHotkeyRegistry::shared().suspendCount(), 0);
    EXPECT_EQ(mainWindowHidden, 0);
    ASSERT_EQ(tutorialLog().size(), 1);
    EXPECT_THAT(tutorialLog().front().toStdString(), HasSubstr("无已注册热键应用，跳过引导展示"));
}

TEST_F(FirstLaunchHintControllerTest, PresentingSuspendsHidesInstallsAndFadesTheKeyPanelIn)
{
    setTutorialApps();
    // All checks up to the fade are made without advancing the clock, so suspending, hiding and
    // installing must be done by the time show() returns.
    controller().show();
    EXPECT_EQ(GlobalHotkeyRegistry::shared().suspendCount(), 1);
    EXPECT_EQ(mainWindowHidden, 1);

    const screens::WindowState state = bubble().state();
    EXPECT_EQ(state.styleMask, 0x80u);
    EXPECT_EQ(state.level, 101);
    EXPECT_EQ(state.collectionBehavior, 257u);
    EXPECT_FALSE(state.isOpaque);
    EXPECT_FALSE(state.hasShadow);
    EXPECT_FALSE(state.isMovable);
    EXPECT_FALSE(state.hidesOnDeactivate);
    // The bubble can take keys but can never become the main window. It must be key at once, since
    // the tutorial is about pressing keys.
    EXPECT_TRUE(state.canBecomeKey);
    EXPECT_FALSE(state.canBecomeMain);
    EXPECT_TRUE(state.isKey);
    EXPECT_TRUE(workspace::own::isActive());

    const FirstLaunchHintController::Monitors& m = controller().monitors();
    EXPECT_TRUE(m.localKeyMonitor && m.localKeyUpMonitor && m.globalFlagsMonitor && m.localFlagsMonitor && m.globalKeyMonitor);
    EXPECT_TRUE(controller().hasActiveObserver() && controller().hasEscCancelObserver() &&
                controller().hasCommandTabInterceptObserver());

    // The bubble starts fully transparent, is at about one half after 0.075 seconds and opaque by
    // 0.175, which fits a fade of 0.15 seconds.
    EXPECT_DOUBLE_EQ(bubble().alphaValue(), 0);
    env.advance(0.075);
    EXPECT_NEAR(bubble().alphaValue(), 0.5, 0.05);
    env.advance(0.1);
    EXPECT_DOUBLE_EQ(bubble().alphaValue(), 1);
}

TEST_F(FirstLaunchHintControllerTest, TheBubbleIsMeasuredToItsWidestStateAndHangsBelowTheButton)
{
    setTutorialApps();
    const FirstLaunchHintController::Measurement measured = controller().measure({mail, notes}, mail);
    // Five states are measured and the widest sets the width, so the bubble need not change its
    // width from step to step.
    ASSERT_EQ(measured.widths.size(), 5u);
    EXPECT_EQ(measured.contentWidth, *std::max_element(measured.widths.begin(), measured.widths.end()));
    EXPECT_GT(measured.height, 0);

    controller().show();
    const platform::ScreenRect frame = bubble().frame();
    // The panel is larger than its content by 12 on each side, hence 24 in both directions.
    EXPECT_EQ(frame.width, measured.contentWidth + 24);
    EXPECT_EQ(frame.height, measured.height + 24);
    // With y up, maxY() is the top edge: the bubble ends 6 below the button's lower edge, at 876 -
    // 6 = 870.
    EXPECT_EQ(frame.maxY(), button->minY() - 6);
    EXPECT_EQ(controller().contentWidth(), measured.contentWidth);
}

TEST_F(FirstLaunchHintControllerTest, ANarrowScreenLimitsTheContentWidth)
{
    sim.setDisplayFrame(1, {0, 0, 300, 900});
    env.settle();
    const FirstLaunchHintController::Measurement measured = controller().measure({mail, notes}, mail);
    // The content may take the screen's width less 40, here 260, even if a state would like more.
    EXPECT_EQ(measured.contentWidth, 300 - 40);
}

// One placement. Width and height are those of the content, while the expected frame includes the
// margin of 12 on each side, so 400 x 300 becomes 424 x 324.
struct PanelFrameCase {
    const char* name;
    double width;
    double height;
    std::optional<platform::ScreenRect> button;
    bool secondScreen;
    bool noScreen;
    platform::ScreenRect expected;
};

// Names the cases in the test output. GoogleTest needs them to be unique and free of spaces and
// punctuation.
std::string panelFrameCaseName(const testing::TestParamInfo<PanelFrameCase>& c) { return c.param.name; }

class PanelFrameTest : public FirstLaunchHintControllerTest, public testing::WithParamInterface<PanelFrameCase> {};

TEST_P(PanelFrameTest, PlacesTheBubble)
{
    const PanelFrameCase& c = GetParam();
    // The second display lies to the right of the first and covers x from 1440 to 2440, so a
    // button at 1900 belongs to it.
    if (c.secondScreen) sim.addDisplay({.id = 2, .frame = {1440, 0, 1000, 800}, .scale = 1});
    if (c.noScreen) sim.removeDisplay(1);
    env.settle();
    // The hook hands out this member, so it must be set before panelFrame() asks for the button.
    button = c.button;
    const FirstLaunchHintController::PanelPlacement placed = controller().panelFrame(c.height, c.width, 12, 0);
    // The bubble is centred on the screen and not on the button: (1440 - 424) / 2 = 508, and on
    // the second display 1440 + 288 = 1728. Its top is 6 below the button, or below the visible
    // frame without one: 875 - 6 - 324 = 545. An edge margin of 8 lifts the tall bubble to y 8 and
    // puts the wide one at 1440 - 8 - 1444 = -12. With no screen the result is that of a 1280 x
    // 800 one.
    EXPECT_EQ(placed.frame, c.expected);
    // The arrow stays at the middle of the content, also where the frame was pushed to an edge.
    EXPECT_EQ(placed.arrowCenterX, c.width / 2);
}

// The primary screen is 1440 × 900 with a 25-point menu bar: visible frame 0, 0, 1440 × 875.
INSTANTIATE_TEST_SUITE_P(
    FirstLaunchHintControllerTest, PanelFrameTest,
    testing::Values(PanelFrameCase{"belowTheButton", 400, 300, platform::ScreenRect{700, 876, 24, 24}, false, false, {508, 546, 424, 324}},
                    PanelFrameCase{"withoutAButton", 400, 300, std::nullopt, false, false, {508, 545, 424, 324}},
                    PanelFrameCase{"tallKeepsItsBottomInside", 400, 900, platform::ScreenRect{700, 876, 24, 24}, false, false, {508, 8, 424, 924}},
                    PanelFrameCase{"wideTheRightEdgeWins", 1420, 300, std::nullopt, false, false, {-12, 545, 1444, 324}},
                    PanelFrameCase{"onTheButtonsScreen", 400, 300, platform::ScreenRect{1900, 876, 24, 24}, true, false, {1728, 546, 424, 324}},
                    PanelFrameCase{"buttonOnNoScreen", 400, 300, platform::ScreenRect{5000, 876, 24, 24}, false, false, {508, 546, 424, 324}},
                    PanelFrameCase{"noScreenAtAll", 400, 300, std::nullopt, false, true, {428, 470, 424, 324}}),
    panelFrameCaseName);

TEST_F(FirstLaunchHintControllerTest, HotKeysStayBalancedOverRepeatedPresentationsAndDismissals)
{
    GlobalHotkeyRegistry& registry = GlobalHotkeyRegistry::shared();
    // A real hot key is registered so that the test can see it come back after the suspension and
    // not just trust the counter.
    registry.registerHotkey(46, 0x100, QStringLiteral("app.com.example.mail"), {}, [](bool) {});
    setTutorialApps();

    controller().show();
    const auto firstMonitor = controller().monitors().localKeyMonitor->id();
    // Showing again while the bubble is up replaces the monitors, hence the new ID, but must not
    // suspend a second time: one dismissal could then not bring the count back to 0.
    controller().show();
    EXPECT_EQ(registry.suspendCount(), 1);
    EXPECT_NE(controller().monitors().localKeyMonitor->id(), firstMonitor);
    controller().openMainWindow();
    controller().openMainWindow(); // a second click during the fade
    env.advance(0.3);
    EXPECT_EQ(registry.suspendCount(), 0);
    EXPECT_EQ(sim.events().hotKeys().size(), 1u);
    EXPECT_EQ(mainWindowShown, 1);

    registry.suspendAll(); // somebody else's suspension
    controller().show();
    controller().openMainWindow();
    env.advance(0.3);
    // The tutorial gives back its own suspension and no more, so the count falls from 2 to the 1
    // held by the other owner.
    EXPECT_EQ(registry.suspendCount(), 1);
}

// Only the last step's completion marks the tutorial as done: one left through "go to the main
// window" stores nothing, so the next start shows it again, from its first step.
TEST_F(FirstLaunchHintControllerTest, LeftBeforeItsEndTheTutorialComesBackAtTheNextStartFromTheFirstStep)
{
    setTutorialApps();
    controller().showIfNeeded();
    ASSERT_NE(controller().selection(), nullptr);
    // Two completions lead from the all-apps hot key over the app switch to the minimize step.
    controller().completeStep(FirstLaunchHintController::StepCause::keys);
    controller().completeStep(FirstLaunchHintController::StepCause::keys);
    ASSERT_EQ(controller().selection()->step(), FirstLaunchStep::minimize);

    controller().openMainWindow();
    env.advance(0.3);
    EXPECT_EQ(mainWindowShown, 1);
    EXPECT_EQ(controller().panel(), nullptr);
    // The key must be absent altogether, since any stored value would keep showIfNeeded() from
    // showing the bubble again.
    EXPECT_FALSE(defaults::object(QStringLiteral("app.firstLaunchHintShown")));

    controller().showIfNeeded(); // the next start
    ASSERT_NE(controller().selection(), nullptr);
    EXPECT_EQ(controller().selection()->step(), FirstLaunchStep::allAppsHotkey);
    EXPECT_FALSE(controller().selection()->completedAllSteps());
    EXPECT_TRUE(bubble().isVisible());
}

TEST_F(FirstLaunchHintControllerTest, GoingHomeFadesOutAndRemovesEverything)
{
    setTutorialApps();
    controller().show();
    env.advance(0.2);
    // The window number is noted now, because the controller lets go of the panel at once while
    // the window is still fading out.
    const uint32_t number = bubble().windowNumber();
    controller().openMainWindow();
    // The state is gone as soon as openMainWindow() returns and does not wait for the fade, so a
    // new show() during the fade starts from nothing.
    EXPECT_EQ(controller().panel(), nullptr);
    EXPECT_EQ(controller().selection(), nullptr);
    EXPECT_EQ(controller().flagsObserver(), nullptr);
    EXPECT_FALSE(controller().hasRelayoutPanel());
    const FirstLaunchHintController::Monitors& m = controller().monitors();
    EXPECT_FALSE(m.localKeyMonitor || m.localKeyUpMonitor || m.globalFlagsMonitor || m.localFlagsMonitor || m.globalKeyMonitor);
    EXPECT_FALSE(controller().hasActiveObserver() || controller().hasEscCancelObserver() ||
                 controller().hasCommandTabInterceptObserver());
    EXPECT_THAT(tutorialLog().last().toStdString(), HasSubstr("首次引导消失 reason=前往主页"));

    // Asks the simulated window system and not the controller. A window that no longer exists
    // counts as not shown.
    auto shown = [&] {
        const auto window = sim.windowing().window(number);
        return window && window->isVisible;
    };
    // Still visible after 0.1 seconds and gone after 0.25, so the window is taken away after the
    // fade and not before it.
    env.advance(0.1);
    EXPECT_TRUE(shown());
    env.advance(0.15);
    EXPECT_FALSE(shown());
}

TEST_F(FirstLaunchHintControllerTest, SystemSettingsLowersTheBubbleUntilWeAreActiveAgain)
{
    sim.setScreenRecording(false);
    setTutorialApps();
    controller().show();
    env.settle();

    controller().openPermissionSettings(AppPermission::screenRecording);
    // The bubble normally floats at level 101; at 0 it no longer covers the settings window the
    // user was sent to.
    EXPECT_EQ(bubble().state().level, 0);
    EXPECT_TRUE(controller().isPresentingSettings());
    EXPECT_EQ(sim.recorder().urlsOpened().size(), 1);
    EXPECT_THAT(tutorialLog().last().toStdString(), HasSubstr("前往系统设置权限=screenRecording，临时降低气泡层级"));

    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.apple.settings"), .name = QStringLiteral("Settings"), .frontmost = true});
    env.settle();
    // Key status is given up by hand so that the check below proves the return to the app makes
    // the bubble key again.
    bubble().resignKey();
    sim.activateSelf();
    env.settle();
    EXPECT_EQ(bubble().state().level, 101);
    EXPECT_TRUE(bubble().isKeyWindow());
    EXPECT_FALSE(controller().isPresentingSettings());

    // Without System Settings an activation changes nothing.
    bubble().setLevel(5);
    sim.activateApp(501);
    env.settle();
    sim.activateSelf();
    env.settle();
    EXPECT_EQ(bubble().state().level, 5);
}

TEST_F(FirstLaunchHintControllerTest, APermissionGrantedWhileUpReMeasuresAndKeepsTheTopEdge)
{
    // Taken away before show() so that the first measurement includes what the bubble shows for a
    // missing permission.
    sim.setScreenRecording(false);
    setTutorialApps();
    controller().show();
    env.settle();
    const platform::ScreenRect before = bubble().frame();

    // The grant happens while another app is in front, as it does for a user in the settings. The
    // frame is compared after our app is active again.
    sim.setScreenRecording(true);
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.apple.settings"), .name = QStringLiteral("Settings"), .frontmost = true});
    env.settle();
    sim.activateSelf();
    env.settle();
    const platform::ScreenRect after = bubble().frame();
    EXPECT_LT(after.height, before.height);
    // The bubble hangs from its top edge, so it gets shorter from below. With y up that means a
    // new y and the same maxY().
    EXPECT_EQ(after.maxY(), before.maxY());
    EXPECT_EQ(after.height - 24, measuredHeightNow());
}

TEST_F(FirstLaunchHintControllerTest, AStepChangeWithinHalfAPointDoesNotMove)
{
    setTutorialApps();
    controller().show();
    env.settle();
    const platform::ScreenRect before = bubble().frame();
    controller().requestRelayout();
    EXPECT_EQ(bubble().frame(), before);

    // A bubble a fraction of a point off its measured height stays as it is...
    platform::ScreenRect nudged = before;
    nudged.height += 0.4;
    bubble().setFrame(nudged, true, false);
    controller().requestRelayout();
    EXPECT_EQ(bubble().frame(), nudged);
    // ...one more than half a point off is laid out again, its top edge kept.
    nudged.height = before.height + 0.6;
    // Only the height grows and y stays, so the top edge moves up by 0.6. The relayout must keep
    // this moved edge and not return to the first one.
    bubble().setFrame(nudged, true, false);
    controller().requestRelayout();
    EXPECT_EQ(bubble().frame().height, before.height);
    EXPECT_EQ(bubble().frame().maxY(), nudged.maxY());
    // Puts the original frame back, because the step change below is compared with its top edge.
    bubble().setFrame(before, true, false);

    // Changing the selection alone is not enough here; the test asks for the relayout itself and
    // then waits a second so that any animated frame change is over.
    controller().selection()->advance();
    controller().requestRelayout();
    env.advance(1);
    EXPECT_EQ(bubble().frame().maxY(), before.maxY());
    EXPECT_EQ(bubble().frame().height - 24,
              measuredHeightNow());
}

// The bubble measured for each later state fits it: the header card keeps its own height and nothing
// is left over below "前往主页" but the content's bottom margin.
TEST_F(FirstLaunchHintControllerTest, EachLaterStateIsMeasuredToItsContentWithoutSlack)
{
    setTutorialApps();
    controller().show();
    env.settle();
    // The order matters, as each entry builds on the state the one before it left. The first three
    // go one step further, and the last sets the completed flag on the close step.
    const std::vector<std::pair<const char*, std::function<void()>>> states{
        {"switchApp", [this] { controller().selection()->advance(); }},
        {"minimize", [this] { controller().selection()->advance(); }},
        {"close", [this] { controller().selection()->advance(); }},
        {"completed", [this] { controller().selection()->setCompletedAllSteps(true); }},
    };
    for (const auto& [name, enter] : states) {
        SCOPED_TRACE(name);
        enter();
        controller().requestRelayout();
        env.advance(1);
        // Forces the layout now, so that the widget positions read below belong to the new frame.
        controller().panel()->layOutContent();
        FirstLaunchHintContent* content = controller().view()->content();
        QWidget* header = content->learningCard();
        // A header taller than it needs at its width would mean that it has soaked up spare
        // height.
        EXPECT_EQ(header->height(), header->heightForWidth(header->width()));
        // QRect::bottom() is the last row inside the rectangle, so one more is subtracted to count
        // the rows below it. With a content 400 high and a bottom() of 387 that leaves 400 - 387 -
        // 1 = 12, the margin.
        EXPECT_EQ(content->height() - content->mainWindowLink()->geometry().bottom() - 1, 12);
    }
}

TEST_F(FirstLaunchHintControllerTest, AClickWhileInactiveActivatesUsAndActsAtOnce)
{
    setTutorialApps();
    controller().show();
    env.advance(0.2);
    // Another app in front makes ours inactive. A click would then often just activate the app,
    // but here the same click must also press the button.
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.other"), .name = QStringLiteral("Other"), .frontmost = true});
    env.settle();
    ASSERT_FALSE(workspace::own::isActive());

    QPushButton* home = controller().view()->content()->mainWindowLink();
    const QPoint centre = home->mapTo(controller().view(), home->rect().center());
    const platform::ScreenRect frame = bubble().frame();
    // Qt counts y downwards from the view's top and the screen counts it upwards, so the offset is
    // taken from maxY(). The halves aim at the middle of a pixel, and toServer() turns the point
    // into the coordinates the simulated click expects.
    sim.events().click(screens::toServer(platform::ScreenPoint{frame.x + centre.x() + 0.5, frame.maxY() - centre.y() - 0.5}));
    env.settle();
    EXPECT_TRUE(workspace::own::isActive());
    EXPECT_EQ(controller().panel(), nullptr);
    EXPECT_EQ(mainWindowShown, 1);
}

} // namespace
} // namespace velmor
