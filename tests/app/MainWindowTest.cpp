/*
 * Checks how the main window closes, comes back, resizes and passes on a picked app, partly by
 * direct calls and partly through simulated keys and clicks. The router holds which layers are
 * open, and a cancel takes one layer at a time from it before the window itself hides. Hiding
 * keeps the controller, whereas a release makes the next showing start with a new one. Tests that
 * go through the simulated desktop settle or advance the environment before they read the result.
 * The last test compares a toast's place with the rectangles the window draws.
 */
#include "ShellFixture.h"

#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/MainViewLayer.h"
#include "main-window/PermissionStickyBar.h"
#include "services/MainWindowNotifications.h"
#include "switcher/SwitcherToasts.h"
#include "toasts/WindowManager.h"
#include "platform/events/KeyChord.h"
#include "platform/sim/EventsBackend.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

// Launches the shell and keeps plain pointers to its window, view and router. The fixture does not
// own them, and they must not be used once the delegate has released the window.
class MainWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        launch();
        window = delegate->mainWindowController()->window();
        view = delegate->mainWindowController()->contentView();
        router = window->router();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // router unchecked.
        ASSERT_NE(router, nullptr);
    }
    MainWindow* window = nullptr;
    MainView* view = nullptr;
    AppRouter* router = nullptr;
};

// Four layers are open together, and the closing order is not the reverse of the opening: first
// the app picker, then the settings, the add-app dialog and the batch dialog. The batch dialog was
// opened after the add-app dialog and still closes after it.
TEST_F(MainWindowTest, EscClosesTheTopmostLayerFirstAndThenTheWindow)
{
    int picked = 0;
    router->showSettings();
    router->setAddAppRoute(AddAppRoute::manual());
    router->setBatchAddPresented(true);
    router->onAppPicked = [&](const QString&, const QString&, const QString&) { ++picked; };
    router->setAppPickerPresented(true);

    window->cancelOperation();
    EXPECT_FALSE(router->appPickerPresented());
    // Cancelling drops the callback without calling it, so picked is still 0 at the end. Left in
    // place, it could receive the pick of a later picker.
    EXPECT_FALSE(router->onAppPicked);
    EXPECT_TRUE(router->overlay());
    window->cancelOperation();
    EXPECT_FALSE(router->overlay());
    EXPECT_TRUE(router->addAppRoute());
    window->cancelOperation();
    EXPECT_FALSE(router->addAppRoute());
    EXPECT_TRUE(router->batchAddPresented());
    window->cancelOperation();
    EXPECT_FALSE(router->batchAddPresented());
    EXPECT_TRUE(mainWindowVisible());
    window->cancelOperation();
    EXPECT_FALSE(mainWindowVisible());
    EXPECT_EQ(picked, 0);
    // Hidden, not gone: the status menu brings the same window back.
    EXPECT_TRUE(delegate->mainWindowController());
    // The menu item is chosen by its title, which means "Open".
    windowing().chooseStatusMenuItem(QStringLiteral("打开"));
    EXPECT_TRUE(mainWindowVisible());
}

TEST_F(MainWindowTest, EscAndCommandWFromTheKeyboardAskForTheCloseAndTheWindowGoes)
{
    struct Case {
        events::KeyChord chord;
        bool withOverlay;
        bool closes;
    };
    const Case cases[] = {
        {{events::key::kEscape, 0}, false, true},
        {{events::key::kW, events::kCommandFlag}, false, true},
        // Esc dismisses the overlay first; the close command does not look at it.
        {{events::key::kEscape, 0}, true, false},
        {{events::key::kW, events::kCommandFlag}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(events::formatKeyChord(c.chord).toStdString() + (c.withOverlay ? " with overlay" : ""));
        // A case that closed the window leaves it hidden, so it is shown again first. It also has
        // to be key, or the chord would not reach it.
        delegate->showMainWindow();
        env.settle();
        ASSERT_TRUE(mainWindow()->isKey);
        if (c.withOverlay) router->showSettings();
        std::vector<platform::Value> objects;
        // Added once the window and the overlay are set up, so it records the requests that come
        // from the key press. It is declared after objects, which its callback writes to, and is
        // therefore destroyed first at the end of the pass.
        notifications::Observation requests(notifications::defaultCenter(),
                                            notifications::defaultCenter().addObserver(
                                                kMainWindowDidRequestClose, [&](const notifications::Notification& n) {
                                                    objects.push_back(n.object);
                                                }));
        sim.events().pressKey(c.chord);
        env.settle();
        EXPECT_EQ(mainWindowVisible(), !c.closes);
        if (c.closes) {
            // Exactly one request per key press, and it names the window by its number.
            EXPECT_THAT(objects, ElementsAre(platform::Value(window->panel().windowNumber())));
        } else {
            // Esc was spent on the overlay, so no close was asked for.
            EXPECT_TRUE(objects.empty());
            EXPECT_FALSE(router->overlay());
        }
        // The window is kept, and the process with it.
        EXPECT_EQ(delegate->mainWindowController()->window(), window);
        // Command-W hides the window but leaves the overlay open, which would otherwise carry over
        // into a following case.
        router->closeOverlay();
    }
}

// With another app frontmost, Esc goes to that app's process: the last recorded delivery names pid
// 501, and our window stays as it was.
TEST_F(MainWindowTest, KeysReachTheWindowOnlyWhileWeAreTheKeyApplication)
{
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
    env.settle();
    sim.events().pressKey({events::key::kEscape, 0});
    env.settle();
    EXPECT_TRUE(mainWindowVisible());
    EXPECT_EQ(sim.events().fates().back().pid, 501);
}

// Has no SetUp that launches, because its test must withdraw the permission before the launch.
class MainWindowClickTest : public ShellTest {};

TEST_F(MainWindowClickTest, ClickingTheWindowWhileInactiveActivatesUsAndRunsWhatActivationDoes)
{
    sim.setTrusted(false);
    launch();
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
    env.settle();
    ASSERT_FALSE(workspace::own::isActive());
    // Granted while we were in the background: the monitor starts once we are active again.
    sim.setTrusted(true);
    // This click makes us active again, and the activation runs the start of the window monitor
    // that was missed for want of permission; the log line expected below reports that late start.
    // The same click is also delivered to the main window, as its recorded role shows.
    sim.events().click({700, 400});
    env.settle();
    EXPECT_TRUE(workspace::own::isActive());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 辅助功能权限已授予，补启动窗口监听")));
    EXPECT_EQ(sim.events().fates().back().windowRole, QStringLiteral("mainWindow"));
}

TEST_F(MainWindowTest, CloseCommandHidesAtOnceEvenWithAnOverlayOpen)
{
    router->showSettings();
    // Hides the window within the call, with no settling, and leaves the router's state alone: the
    // settings still count as open.
    window->performClose();
    EXPECT_FALSE(mainWindowVisible());
    EXPECT_TRUE(router->overlay());
}

TEST_F(MainWindowTest, CloseRequestFromTheMainViewWithoutObjectClosesTheWindow)
{
    // The view's own request likewise takes effect before the call returns.
    view->requestClose();
    EXPECT_FALSE(mainWindowVisible());
}

TEST_F(MainWindowTest, ScreenChangesRefitTheWindowToTheNewVisibleFrame)
{
    // The visible frame is given from the top: 30 down and 1000 high on a display of 1080. Screen
    // coordinates count from the bottom, so its y becomes 1080 - 30 - 1000 = 50. The view has to
    // take on the same size as the window.
    sim.setDisplayFrame(1, {0, 0, 1920, 1080}, platform::ServerRect{0, 30, 1920, 1000});
    env.settle();
    EXPECT_EQ(mainWindow()->frame, (platform::ScreenRect{0, 50, 1920, 1000}));
    EXPECT_EQ(view->size(), QSize(1920, 1000));
}

TEST_F(MainWindowTest, PickerHandsThePickToTheDialogOnceAndCancelForgetsIt)
{
    QStringList got;
    router->onAppPicked = [&](const QString& path, const QString& name, const QString& bundle) { got = {path, name, bundle}; };
    router->setAppPickerPresented(true);
    ASSERT_TRUE(view->isAppPickerShown());
    view->pickApp(QStringLiteral("/Applications/Mail.app"), QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    EXPECT_EQ(got, (QStringList{"/Applications/Mail.app", "Mail", "com.apple.mail"}));
    EXPECT_FALSE(router->appPickerPresented());
    // The callback serves one pick and is then cleared, so the next opening has to set it anew, as
    // below.
    EXPECT_FALSE(router->onAppPicked);

    // Emptied first, so that a call made by the cancel would show up as a path in got.
    got.clear();
    router->onAppPicked = [&](const QString& path, const QString&, const QString&) { got = {path}; };
    router->setAppPickerPresented(true);
    view->cancelAppPicker();
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(router->onAppPicked);
}

TEST_F(MainWindowTest, ReleasedWindowComesBackWithAFreshRouter)
{
    router->showSettings();
    delegate->hideMainWindowForFirstLaunchHint();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppDelegate] 首次引导展示，临时隐藏主窗口，等待按钮显式打开")));
    sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"), .frontmost = true});
    // After 30 seconds behind another app the hidden window's controller is gone. From here on the
    // fixture's window, view and router pointers are stale, so the test asks the delegate for the
    // new ones.
    env.advance(30);
    ASSERT_FALSE(delegate->mainWindowController());
    delegate->showMainWindow();
    // The settings were opened on the old router; the new one starts without an overlay.
    EXPECT_FALSE(delegate->mainWindowController()->window()->router()->overlay());
}

TEST(AddAppRouteTest, RoutesAreEqualByIdentifierOnly)
{
    // a and b differ in name and path but share the bundle identifier, while e has the very fields
    // of a and is an edit. The kind of route is part of the identifier, as "edit-com.x" shows, so
    // adding and editing the same app stay apart.
    const auto a = AddAppRoute::preset(QStringLiteral("Mail"), QStringLiteral("com.x"), QStringLiteral("/A.app"));
    const auto b = AddAppRoute::preset(QStringLiteral("Other"), QStringLiteral("com.x"), QStringLiteral("/B.app"));
    const auto e = AddAppRoute::edit({.name = QStringLiteral("Mail"), .bundleID = QStringLiteral("com.x"), .path = QStringLiteral("/A.app")});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, e);
    EXPECT_EQ(e.identifier(), QStringLiteral("edit-com.x"));
    EXPECT_EQ(AddAppRoute::manual().identifier(), QStringLiteral("manual"));
}

TEST_F(MainWindowTest, ShowingSettingsTwiceSignalsOnce)
{
    int changes = 0;
    QObject::connect(router, &AppRouter::changed, [&] { ++changes; });
    router->showSettings();
    // The second call finds the settings already open and changes nothing, so listeners must not
    // be signalled again.
    router->showSettings();
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace velmor::test

namespace velmor::test {
namespace {

TEST_F(MainWindowTest, EscClosesTheIgnoredAppsPickerBeforeTheSettingsCardUnderIt)
{
    router->showSettings();
    // The picker lies over the settings card, so the first cancel takes it and the second the
    // card; the third finds no layer left and hides the window.
    router->setIgnoredAppsPickerPresented(true);
    window->cancelOperation();
    EXPECT_FALSE(router->ignoredAppsPickerPresented());
    EXPECT_TRUE(router->overlay());
    window->cancelOperation();
    EXPECT_FALSE(router->overlay());
    EXPECT_TRUE(mainWindowVisible());
    window->cancelOperation();
    EXPECT_FALSE(mainWindowVisible());
}

// The pointer reaches the main view through the window: a move hovers the dock's tile under it, a
// click on the empty area asks for the close.
TEST_F(MainWindowTest, PointerOverTheWindowHoversTheDockAndAnEmptyClickCloses)
{
    delegate->showMainWindow();
    env.advance(1.0);
    ASSERT_TRUE(mainWindowVisible());
    const platform::ScreenRect frame = window->panel().frame();
    auto serverPoint = [&](QPointF inView) {
        // Turns the view's y, counted down from the top, into the screen's, counted up from the
        // bottom; toServer then gives the coordinates the simulated pointer takes.
        return screens::toServer(platform::ScreenPoint{frame.x + inView.x(), frame.y + frame.height - inView.y()});
    };
    const LauncherDock& dock = view->dock();
    sim.events().moveMouse(serverPoint(dock.tileFrame(dock.tiles().size() - 1).center()));
    env.settle();
    EXPECT_TRUE(dock.tiles().back()->hovered());
    // A point 6 in from the top left corner, clear of the dock's tiles.
    sim.events().click(serverPoint({6, 6}));
    env.settle();
    EXPECT_FALSE(mainWindowVisible());
}

// The launch-failed toast comes up centred, where the dock lies: it must not cover the dock, nor the
// settings card open over it, nor anything else the window shows.
TEST_F(MainWindowTest, AToastKeepsClearOfWhatTheMainWindowShows)
{
    delegate->showMainWindow();
    env.advance(1.0);
    ASSERT_TRUE(mainWindowVisible());
    const platform::ScreenRect frame = window->panel().frame();
    // A rectangle's origin is its lower edge on the screen, so the bottom is subtracted rather
    // than the top. In a frame at y 50 and 1000 high, a rectangle from 800 to 900 down the view
    // gets y = 50 + 1000 - 900 = 150 and keeps its height of 100.
    const auto onScreen = [&](const QRectF& r) {
        return platform::ScreenRect{frame.x + r.x(), frame.y + frame.height - r.bottom(), r.width(), r.height()};
    };
    const screens::Screen screen = *screens::mainScreen();
    for (const bool settings : {false, true}) {
        SCOPED_TRACE(settings ? "the settings card open" : "the dock");
        if (settings) router->showSettings();
        env.settle();
        // Gathered anew in each pass, because the second pass has the settings card among the open
        // layers.
        std::vector<platform::ScreenRect> drawn{onScreen(view->dock().frame()), onScreen(view->permissionBar().frame())};
        for (const MainViewLayer* layer : view->openLayers()) drawn.push_back(onScreen(layer->cardFrame()));
        const auto covers = [&](const platform::ScreenRect& toast) {
            return std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) { return toast.intersects(d); });
        };

        SwitcherToasts::showLaunchFailedHUD();
        // One toast is expected in each pass; the wait at the end of the loop lets the first one
        // go before the second is shown.
        const auto& shown = WindowManager::shared().hudWindows[QStringLiteral("switcherHud")];
        ASSERT_EQ(shown.size(), 1u);
        const platform::ScreenRect toast = shown[0]->frame();
        // With nothing kept clear it would cover what the window shows.
        EXPECT_TRUE(covers(WindowManager::hudFrame(shown[0]->config(), toast.size(), screen, 0, 8)));
        // The check before this one gives it its meaning: in its plain position the toast would
        // overlap, so being clear here is no accident of the layout.
        EXPECT_FALSE(covers(toast)) << toast.x << ", " << toast.y << ", " << toast.width << " x " << toast.height;
        // Moving out of the way must not push the toast beyond the visible part of the screen,
        // above or below.
        EXPECT_GE(toast.minY(), screen.visibleFrame.minY());
        EXPECT_LE(toast.maxY(), screen.visibleFrame.maxY());
        env.advance(3.0); // the toast has faded out
    }
}

} // namespace
} // namespace velmor::test
