// Input-only windows that take our clicks-only windows' clicks on the real display: clicks over one
// reach its sink, the screen under it shows what it showed, and once it is stopped the clicks reach
// the window beneath again; a drag that starts on one reaches it move by move, with the modifiers
// held. The pointer moves and clicks through XTEST, as a user's mouse would.

#include "X11Session.h"

#include "platform/events/EventTypes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/x11/ClickCatchers.h"
#include "platform/x11/KeyboardMap.h"

#include <QGuiApplication>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace velmor::x11::testing {

namespace {

constexpr uint32_t kCatcherRed = 0xFF0000;

class X11ClickCatchers : public X11Session {
protected:
    void clickAt(int x, int y, xcb_button_t button)
    {
        xcb_connection_t* c = user->raw();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user->root(), int16_t(x), int16_t(y), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        user->flush();
    }
    // The screen's colour at one point, as a picture of the root shows it.
    uint32_t colourAt(int x, int y)
    {
        xcb_connection_t* c = user->raw();
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, user->root(), int16_t(x), int16_t(y), 1, 1, ~0u),
                                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < 4) return 0;
        uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
        return pixel & 0xFFFFFF;
    }
    // A red window of the test's own over (100, 100) 400 × 300 that takes button presses, unmanaged so
    // that it stays where it is put, mapped once the display has read the request.
    xcb_window_t mapRedWindow()
    {
        xcb_connection_t* c = user->raw();
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {kCatcherRed, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, user->root(), 100, 100, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return window;
    }
    // The red window once it shows; none if it does not.
    xcb_window_t showRedWindow()
    {
        const xcb_window_t window = mapRedWindow();
        const bool shows = waitUntil(QStringLiteral("the red window shows"), [&] { return colourAt(150, 250) == kCatcherRed; },
                                     [&] { return QString::number(colourAt(150, 250), 16); });
        return shows ? window : xcb_window_t(XCB_NONE);
    }
    // Until the server has done what the desktop and Qt asked of it, each on its own connection.
    void syncDisplay()
    {
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        for (xcb_connection_t* ours : {desktop->connection().raw(), x11 ? x11->connection() : nullptr})
            if (ours) std::free(xcb_get_input_focus_reply(ours, xcb_get_input_focus(ours), nullptr));
    }
    // How many of the events the test's connection got since the last call are of `type` and about
    // `window` (the window at `Event::*about`); the others are dropped.
    template <typename Event>
    int eventsAbout(uint8_t type, xcb_window_t Event::*about, xcb_window_t window)
    {
        int count = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(user->raw())) {
            if ((e->response_type & 0x7F) == type && reinterpret_cast<Event*>(e)->*about == window) ++count;
            std::free(e);
        }
        return count;
    }
    // Button presses the test's own windows got since the last call.
    int pressesOn(xcb_window_t window) { return eventsAbout(XCB_BUTTON_PRESS, &xcb_button_press_event_t::event, window); }
    // From now on, the test's connection hears of the root's children as a compositing manager does.
    void watchRootChildren()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(user->raw(), user->root(), XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(user->raw(), xcb_get_input_focus(user->raw()), nullptr));
    }
    // The moves, resizes and restacks of `window` told to the root's watchers since the last call
    // (after the display has done what the desktop asked of it); other events are dropped.
    int configuresOf(xcb_window_t window)
    {
        syncDisplay();
        std::free(xcb_get_input_focus_reply(user->raw(), xcb_get_input_focus(user->raw()), nullptr));
        return eventsAbout(XCB_CONFIGURE_NOTIFY, &xcb_configure_notify_event_t::window, window);
    }
};

TEST_F(X11ClickCatchers, ACatcherTakesTheClicksOverItsAreaShowsNothingAndOnceStoppedLetsThemThrough)
{
    // Beneath: a red window of the test's own.
    xcb_connection_t* c = user->raw();
    const xcb_window_t beneath = showRedWindow();
    ASSERT_NE(beneath, xcb_window_t(XCB_NONE));

    std::vector<events::AppEvent> caught;
    ClickCatchers& catchers = desktop->clickCatchers();
    const uint32_t catcher =
        catchers.catchClicks(QRect(100, 100, 400, 300), [&](const events::AppEvent& e) { caught.push_back(e); });
    ASSERT_NE(catcher, 0u);
    clickAt(150, 250, 1);
    clickAt(150, 250, 3);
    ASSERT_TRUE(waitUntil(QStringLiteral("the catcher gets both clicks"), [&] { return caught.size() >= 4; },
                          [&] { return QStringLiteral("%1 events").arg(caught.size()); }));
    const std::vector<events::EventType> types = {events::kEventLeftMouseDown, events::kEventLeftMouseUp,
                                                  events::kEventRightMouseDown, events::kEventRightMouseUp};
    ASSERT_EQ(caught.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(caught[i].type, types[i]) << i;
    // In the window's own coordinates, y up from its lower-left corner.
    EXPECT_EQ(caught[0].locationInWindow, (platform::ScreenPoint{50, 150}));
    EXPECT_EQ(colourAt(150, 250), kCatcherRed) << "the catcher shows nothing";
    EXPECT_EQ(pressesOn(beneath), 0);

    catchers.stopCatching(catcher);
    EXPECT_EQ(catchers.count(), 0u);
    // The server takes the catcher away before the test's next click: requests of two connections
    // are not ordered between them.
    syncDisplay();
    clickAt(150, 250, 1);
    int presses = 0;
    ASSERT_TRUE(waitUntil(QStringLiteral("the window beneath gets the click"), [&] { return (presses += pressesOn(beneath)) > 0; },
                          [] { return QString(); }));
    EXPECT_EQ(caught.size(), types.size());
    xcb_destroy_window(c, beneath);
    user->flush();
}

// A stopped catcher comes back for the next one over the same area (a session's overlays over the
// same screens) without waiting for the display: the same window, in front of a window shown over it
// meanwhile, taking the clicks for its new sink; another area gets a window of its own. Neither its
// stop nor its return moves or restacks it: a compositing manager draws again the whole area of a
// window that did, which for a session's overlay is the whole screen.
TEST_F(X11ClickCatchers, AStoppedCatcherComesBackInFrontForTheNextOneOverTheSameArea)
{
    ClickCatchers& catchers = desktop->clickCatchers();
    const QRect area(100, 100, 400, 300);
    const uint32_t first = catchers.catchClicks(area, [](const events::AppEvent&) {});
    ASSERT_NE(first, 0u);
    watchRootChildren();
    catchers.stopCatching(first);
    EXPECT_EQ(configuresOf(first), 0) << "stopped";

    // Shown over the area while no catcher is there.
    xcb_connection_t* c = user->raw();
    const xcb_window_t over = showRedWindow();
    ASSERT_NE(over, xcb_window_t(XCB_NONE));

    std::vector<events::AppEvent> caught;
    const uint32_t again = catchers.catchClicks(area, [&](const events::AppEvent& e) { caught.push_back(e); });
    EXPECT_EQ(again, first);
    EXPECT_EQ(catchers.count(), 1u);
    EXPECT_EQ(configuresOf(first), 0) << "shown again";
    syncDisplay();
    clickAt(150, 250, 1);
    ASSERT_TRUE(waitUntil(QStringLiteral("the catcher gets the click"), [&] { return caught.size() >= 2; },
                          [&] { return QStringLiteral("%1 events").arg(caught.size()); }));
    EXPECT_EQ(caught[0].type, events::kEventLeftMouseDown);
    EXPECT_EQ(pressesOn(over), 0);

    const uint32_t elsewhere = catchers.catchClicks(QRect(600, 100, 200, 200), [](const events::AppEvent&) {});
    EXPECT_NE(elsewhere, 0u);
    EXPECT_NE(elsewhere, first);
    catchers.stopCatching(again);
    catchers.stopCatching(elsewhere);
    EXPECT_EQ(catchers.count(), 0u);
    xcb_destroy_window(c, over);
    user->flush();
}

// A window of ours shown in front of a kept catcher goes out on another connection than the
// catcher's (Qt's, for our panels), which the display may read first; the catcher comes back on top
// of everything. Kept in front, the window ends above the catcher all the same and takes its clicks;
// one the display put in front already is not restacked (a compositing manager would draw it again).
TEST_F(X11ClickCatchers, AWindowKeptInFrontOfACatcherEndsAboveItWhicheverConnectionIsReadFirst)
{
    ClickCatchers& catchers = desktop->clickCatchers();
    const QRect area(100, 100, 400, 300);
    catchers.stopCatching(catchers.catchClicks(area, [](const events::AppEvent&) {}));
    syncDisplay();
    xcb_connection_t* c = user->raw();
    {
        const uint32_t catcher = catchers.catchClicks(area, [](const events::AppEvent&) {});
        syncDisplay();
        watchRootChildren();
        const xcb_window_t window = mapRedWindow(), aboveIt = mapRedWindow();
        configuresOf(window);
        catchers.keepInFront(window);
        EXPECT_EQ(configuresOf(window), 0) << "in front of the catcher already";
        catchers.stopCatching(catcher);
        xcb_destroy_window(c, window);
        xcb_destroy_window(c, aboveIt);
        syncDisplay();
    }

    // Until the ungrab the display reads the test's connection only: the window is mapped first, the
    // catcher's return and the keeping in front wait.
    xcb_grab_server(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<events::AppEvent> caught;
    const uint32_t catcher = catchers.catchClicks(area, [&](const events::AppEvent& e) { caught.push_back(e); });
    const xcb_window_t window = mapRedWindow();
    catchers.keepInFront(window);
    xcb_ungrab_server(c);
    user->flush();
    syncDisplay();

    clickAt(150, 250, 1);
    int presses = 0;
    ASSERT_TRUE(waitUntil(QStringLiteral("the window gets the click"), [&] { return (presses += pressesOn(window)) > 0; },
                          [] { return QString(); }));
    EXPECT_TRUE(caught.empty()) << "the catcher is behind the window";
    catchers.stopCatching(catcher);
    xcb_destroy_window(c, window);
    user->flush();
}

// A press on the catcher grabs the pointer for it until the release, so the drag's moves reach it
// even where they leave its area; each event says which modifiers were held.
TEST_F(X11ClickCatchers, ADragStartedOnACatcherReachesItMoveByMoveWithTheModifiersHeld)
{
    std::vector<events::AppEvent> caught;
    const uint32_t catcher =
        desktop->clickCatchers().catchClicks(QRect(100, 100, 400, 300), [&](const events::AppEvent& e) { caught.push_back(e); });
    ASSERT_NE(catcher, 0u);
    const KeyboardMap keys(user->raw());
    const auto shift = keys.keycodesFor(0xffe1); // Shift_L
    ASSERT_FALSE(shift.empty());
    xcb_connection_t* c = user->raw();
    const auto move = [&](int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, user->root(), int16_t(x), int16_t(y), 0);
    };
    move(150, 250);
    xcb_test_fake_input(c, XCB_KEY_PRESS, shift.front(), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    move(200, 220);
    move(620, 90); // outside the catcher: the drag is still its
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, shift.front(), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    move(160, 260); // a move with no button held is no drag
    user->flush();
    ASSERT_TRUE(waitUntil(QStringLiteral("the catcher gets the press, the drag and the release"),
                          [&] { return !caught.empty() && caught.back().type == events::kEventLeftMouseUp; },
                          [&] { return QStringLiteral("%1 events").arg(caught.size()); }));
    struct Seen {
        events::EventType type;
        platform::ScreenPoint at;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const events::AppEvent& e : caught) {
        seen.push_back({e.type, e.locationInWindow});
        EXPECT_EQ(e.modifierFlags & events::kDeviceIndependentFlagsMask, events::kShiftFlag) << "event " << e.type;
    }
    // In the window's own coordinates, y up from its lower-left corner (300 high).
    const std::vector<Seen> want = {{events::kEventLeftMouseDown, {50, 150}},
                                    {events::kEventLeftMouseDragged, {100, 180}},
                                    {events::kEventLeftMouseDragged, {520, 310}},
                                    {events::kEventLeftMouseUp, {520, 310}}};
    EXPECT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < std::min(seen.size(), want.size()); ++i) {
        EXPECT_EQ(seen[i].type, want[i].type) << i;
        EXPECT_EQ(seen[i].at, want[i].at) << i;
    }
    desktop->clickCatchers().stopCatching(catcher);
}

// A catcher under a window the window manager frames (the main window where nothing composites)
// lies right under that frame: the window takes the clicks on itself, the catcher those beside it.
// It follows the frame as the window manager restacks it, and is shown only while the window is.
TEST_F(X11ClickCatchers, ACatcherUnderAFramedWindowStaysRightUnderItAndShowsOnlyWhileItDoes)
{
    xcb_connection_t* c = user->raw();
    // Managed windows of the test's own that take button presses.
    const auto managedWindow = [&](int x, int y) {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {kCatcherRed, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, user->root(), int16_t(x), int16_t(y), 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        user->flush();
        return window;
    };
    const auto topLevelOf = [&](xcb_window_t window) {
        for (int depth = 0; depth < 8; ++depth) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                                                               &std::free);
            if (!tree || tree->parent == tree->root) break;
            window = tree->parent;
        }
        return window;
    };
    const auto viewable = [&](xcb_window_t window) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    // The root's children bottom to top.
    const auto stacking = [&] {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, xcb_query_tree(c, user->root()), nullptr),
                                                                           &std::free);
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        return tree ? std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()))
                    : std::vector<xcb_window_t>();
    };
    const auto rightUnder = [&](xcb_window_t catcher, xcb_window_t window) {
        const std::vector<xcb_window_t> order = stacking();
        const auto at = std::find(order.begin(), order.end(), topLevelOf(window));
        return viewable(catcher) && at != order.begin() && at != order.end() && *(at - 1) == catcher;
    };
    const auto describe = [&] {
        QStringList ids;
        for (xcb_window_t w : stacking())
            if (viewable(w)) ids << QString::number(w, 16);
        return ids.join(QLatin1Char(' '));
    };

    const xcb_window_t ours = managedWindow(200, 150);
    ASSERT_TRUE(waitUntil(QStringLiteral("the window manager shows the window"), [&] { return viewable(ours) && topLevelOf(ours) != ours; },
                          describe));
    std::vector<events::AppEvent> caught;
    ClickCatchers& catchers = desktop->clickCatchers();
    const uint32_t catcher = catchers.catchClicksUnder(QRect(100, 100, 600, 400), ours, [&](const events::AppEvent& e) { caught.push_back(e); });
    ASSERT_NE(catcher, 0u);
    ASSERT_TRUE(waitUntil(QStringLiteral("the catcher lies right under the window's frame"), [&] { return rightUnder(catcher, ours); },
                          describe));
    clickAt(120, 120, 1);
    ASSERT_TRUE(waitUntil(QStringLiteral("a click beside the window reaches the catcher"), [&] { return caught.size() >= 2; },
                          [&] { return QStringLiteral("%1 events").arg(caught.size()); }));
    EXPECT_EQ(caught[0].type, events::kEventLeftMouseDown);
    EXPECT_EQ(caught[0].locationInWindow, (platform::ScreenPoint{20, 380}));
    syncDisplay();
    (void)pressesOn(ours);
    // Where the window manager placed it.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> placed(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, ours, user->root(), 150, 100), nullptr), &std::free);
    ASSERT_TRUE(placed);
    clickAt(placed->dst_x, placed->dst_y, 1);
    int presses = 0;
    ASSERT_TRUE(waitUntil(QStringLiteral("a click on the window reaches it"), [&] { return (presses += pressesOn(ours)) > 0; },
                          [] { return QString(); }));
    EXPECT_EQ(caught.size(), 2u) << "the catcher lies under the window";

    // Another window comes over it, and ours is raised again: the catcher follows it each time.
    const xcb_window_t other = managedWindow(400, 300);
    ASSERT_TRUE(waitUntil(QStringLiteral("the other window shows over ours"), [&] { return viewable(other) && topLevelOf(other) != other; },
                          describe));
    ASSERT_TRUE(waitUntil(QStringLiteral("the catcher stays right under ours"), [&] { return rightUnder(catcher, ours); }, describe));
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, ours, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    user->flush();
    ASSERT_TRUE(waitUntil(QStringLiteral("ours is raised over the other, the catcher right under it"),
                          [&] {
                              const std::vector<xcb_window_t> order = stacking();
                              return std::find(order.begin(), order.end(), topLevelOf(ours)) >
                                         std::find(order.begin(), order.end(), topLevelOf(other)) &&
                                     rightUnder(catcher, ours);
                          },
                          describe));

    xcb_unmap_window(c, ours);
    user->flush();
    EXPECT_TRUE(waitUntil(QStringLiteral("the catcher goes with the window"), [&] { return !viewable(catcher); }, describe));
    xcb_map_window(c, ours);
    user->flush();
    EXPECT_TRUE(waitUntil(QStringLiteral("and comes back with it"), [&] { return rightUnder(catcher, ours); }, describe));

    catchers.stopCatching(catcher);
    EXPECT_EQ(catchers.count(), 0u);
    xcb_destroy_window(c, ours);
    xcb_destroy_window(c, other);
    user->flush();
}

} // namespace

} // namespace velmor::x11::testing
