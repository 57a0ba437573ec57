#include "app/AppDelegate.h"
#include "main-window/MainView.h"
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
