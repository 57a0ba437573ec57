#include "X11Session.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmor::x11::testing {

namespace {

class ConnectionEventsTest : public X11Session {};

// An event that a wait for a reply read off the socket sits in xcb's own queue, where no socket
// notifier sees it: the event loop still hands it to the handler before it goes to sleep.
TEST_F(ConnectionEventsTest, EventsReadWhileWaitingForAReplyAreHandled)
{
    auto opened = Connection::open();
    ASSERT_TRUE(opened.connection) << opened.error.toStdString();
    Connection& ours = *opened.connection;
    xcb_connection_t* c = user->raw();

    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, user->root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    user->flush();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ours.selectEvents(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
    std::free(xcb_get_input_focus_reply(ours.raw(), xcb_get_input_focus(ours.raw()), nullptr));

    std::vector<xcb_atom_t> changed;
    ours.watch([&](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
        changed.push_back(reinterpret_cast<const xcb_property_notify_event_t&>(event).atom);
    });

    // Two changes, done by the server before our request below: its reply comes after their
    // events, so waiting for it reads them into xcb's queue and leaves the socket empty.
    const char* text = "velmor";
    for (xcb_atom_t property : {XCB_ATOM_WM_NAME, XCB_ATOM_WM_ICON_NAME})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8, uint32_t(std::strlen(text)),
                            text);
    user->flush();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::free(xcb_get_input_focus_reply(ours.raw(), xcb_get_input_focus(ours.raw()), nullptr));

    EXPECT_TRUE(waitUntil(QStringLiteral("both changes handled"), [&] { return changed.size() == 2; },
                          [&] { return QStringLiteral("%1 handled").arg(changed.size()); }));
    EXPECT_EQ(changed, (std::vector<xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_WM_ICON_NAME}));

    xcb_destroy_window(c, window);
    user->flush();
}

} // namespace

} // namespace velmor::x11::testing
