#include "app/AppDelegate.h"
#include "main-window/MainView.h"
#include "platform/screens/AnimationContext.h"
#include "platform/screens/Panel.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "support/SimEnvironment.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// The interactive window model under the offscreen platform, which has no system tray: the app runs
// on, the status item lives in the model without a button frame, and the log says so once.
TEST(QtWindowingTest, WithoutASystemTrayTheStatusItemHasNoButtonFrameAndTheLogSaysSo)
{
    SimEnvironment env;
    env.sim.addDisplay({});
    env.settle();
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this platform has a system tray";
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(delegate.statusItemController().statusItem);
        EXPECT_FALSE(delegate.statusItemButtonScreenFrame());
        EXPECT_EQ(env.log.matching(QStringLiteral("[StatusItem] 系统托盘不可用")).size(), 1);
        // The main window is a real widget, placed on the screen's visible frame.
        QWidget* view = delegate.mainWindowController()->contentView();
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->size(), QSize(1440, 875));
    }
    screens::installWindowing(previous);
}

TEST(MainWindowFallbackTest, WithoutScreensTheMainWindowTakesTheFallbackFrame)
{
    SimEnvironment env;
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(delegate.mainWindowController());
    EXPECT_EQ(delegate.mainWindowController()->window()->panel().frame(), MainWindowController::kFallbackFrame);
}

} // namespace
} // namespace velmor::test

namespace velmor::test {
namespace {

// Real windows show a fade frame by frame, on the same clock the model answers from.
TEST(QtWindowingTest, AFadeReachesTheRealWindowFrameByFrameAndStopsItsDisplayLink)
{
    SimEnvironment env;
    env.sim.addDisplay({});
    env.settle();
    ensureQtApplication();
    screens::QtWindowing windowing;
    screens::WindowingService* previous = screens::installWindowing(&windowing);
    {
        QWidget content;
        screens::Panel panel(QStringLiteral("fade"));
        panel.setContentView(&content);
        panel.setFrame({100, 100, 200, 100});
        panel.setAlphaValue(0);
        panel.orderFrontRegardless();
        const int links = dispatch::liveCounts().displayLinks;
        screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& group) {
            group.duration = 0.5;
            panel.animator().setAlphaValue(1);
        });
        EXPECT_EQ(dispatch::liveCounts().displayLinks, links + 1);
        env.advance(0.25);
        EXPECT_NEAR(content.windowOpacity(), 0.5, 0.05);
        env.advance(0.3);
        EXPECT_DOUBLE_EQ(content.windowOpacity(), 1);
        EXPECT_EQ(dispatch::liveCounts().displayLinks, links);
    }
    screens::installWindowing(previous);
}

} // namespace
} // namespace velmor::test
