// Our windows that take the keyboard, on a real window manager: a window of ours that openbox maps
// without focusing it (as focus-stealing prevention does with an application's request; here a user
// time of 0, which asks the manager not to focus the window when it maps) is activated again as the
// user's own action once the check's delay has passed, and not before. The check runs on the main
// queue in virtual time; the window manager answers in real time.

#include "X11Session.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/KeyboardMap.h"

#include <QElapsedTimer>

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmor::x11::testing {

namespace {

class OwnWindowFocus : public X11Session {
protected:
    void installUnderneath() override { time.emplace(); }
    void TearDown() override
    {
        if (ours) xcb_disconnect(ours);
        X11Session::TearDown();
        time.reset();
    }

    // A window on a connection of its own, as a toolkit would make it, mapped with a user time of 0.
    xcb_window_t mapUnfocused()
    {
        ours = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(ours)) return XCB_NONE;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(ours)).data;
        const xcb_window_t w = xcb_generate_id(ours);
        xcb_create_window(ours, XCB_COPY_FROM_PARENT, w, screen->root, 200, 200, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const char name[] = "_NET_WM_USER_TIME";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(ours, xcb_intern_atom(ours, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        const uint32_t never = 0;
        if (atom) xcb_change_property(ours, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &never);
        xcb_map_window(ours, w);
        xcb_flush(ours);
        return w;
    }
    bool managed(xcb_window_t w) const
    {
        const auto all = stackingFrontToBack();
        return std::find(all.begin(), all.end(), w) != all.end();
    }

    std::optional<dispatch::VirtualTimeEnvironment> time;
    xcb_connection_t* ours = nullptr;
};

TEST_F(OwnWindowFocus, AShownWindowTheWindowManagerLeftUnfocusedIsActivatedAsTheUsersActionAfterTheCheck)
{
    startXterm(QStringLiteral("had the focus"));
    xcb_window_t before = XCB_NONE;
    ASSERT_TRUE(waitUntil(QStringLiteral("the xterm is active"),
                          [&] { return (before = reportedActiveWindow()) != XCB_NONE && managed(before); },
                          [&] { return QStringLiteral("active 0x%1").arg(reportedActiveWindow(), 0, 16); }));
    const xcb_window_t w = mapUnfocused();
    ASSERT_NE(w, xcb_window_t(XCB_NONE));
    ASSERT_TRUE(waitUntil(QStringLiteral("the window is managed"), [&] { return managed(w); }, [] { return QString(); }));
    ASSERT_EQ(reportedActiveWindow(), before) << "the window manager focused a window with a user time of 0";

    // The user's action that asked for the window: a key press, whose time the request names.
    const KeyboardMap keys(user->raw());
    const xcb_keycode_t shift = keys.keycodesFor(0xffe1).at(0);
    xcb_test_fake_input(user->raw(), XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(user->raw(), XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    user->flush();
    std::free(xcb_get_input_focus_reply(user->raw(), xcb_get_input_focus(user->raw()), nullptr));
    desktop->connection().drain();
    desktop->events().ensureFocus(w);
    time->fastForwardBy(0.1);
    EXPECT_EQ(reportedActiveWindow(), before) << "asked before the window manager had its time";
    // The checks go on, a window manager's delay apart, until the window has the focus: virtual
    // time follows the real time the window manager takes.
    QElapsedTimer real;
    real.start();
    EXPECT_TRUE(waitUntil(QStringLiteral("the window is active"),
                          [&] {
                              time->fastForwardBy(double(real.restart()) / 1000);
                              return reportedActiveWindow() == w;
                          },
                          [&] { return QStringLiteral("active 0x%1").arg(reportedActiveWindow(), 0, 16); }));

}

} // namespace

} // namespace velmor::x11::testing
