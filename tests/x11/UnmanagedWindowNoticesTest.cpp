#include "platform/x11/UnmanagedWindowNotices.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmor::x11 {
namespace {

constexpr xcb_window_t kPanel = 0x4600006, kChild = 0x4600009;
constexpr xcb_atom_t kWmState = 301, kNetWmState = 302, kOpacity = 303;

xcb_configure_notify_event_t configured(xcb_window_t event, xcb_window_t window, QRect frame, bool overrideRedirect)
{
    xcb_configure_notify_event_t notice{};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = event;
    notice.window = window;
    notice.x = int16_t(frame.x());
    notice.y = int16_t(frame.y());
    notice.width = uint16_t(frame.width());
    notice.height = uint16_t(frame.height());
    notice.override_redirect = overrideRedirect ? 1 : 0;
    return notice;
}

// Qt was told the window's frame by the first notice; a restack in place (our raise before the map,
// Qt's raise after its show, the frame set again for a showing at the same place) repeats it. A move
// or a resize is Qt's, and is what the next notice repeats; a child's notice, a managed window's and
// a new window with the number of one destroyed are Qt's as well.
TEST(UnmanagedWindowNotices, OnlyANoticeOfTheFrameQtWasToldLastRepeatsIt)
{
    const QRect shown(556, 406, 808, 267), moved = shown.translated(0, 22), larger(296, 163, 1328, 753);
    UnmanagedWindowNotices notices(kWmState, kNetWmState);
    struct Step {
        const char* what;
        xcb_configure_notify_event_t notice;
        bool repeats;
    };
    const Step steps[] = {
        {"the first notice", configured(kPanel, kPanel, shown, true), false},
        {"a restack in place", configured(kPanel, kPanel, shown, true), true},
        {"another restack in place", configured(kPanel, kPanel, shown, true), true},
        {"a move", configured(kPanel, kPanel, moved, true), false},
        {"a restack where it moved", configured(kPanel, kPanel, moved, true), true},
        {"a resize", configured(kPanel, kPanel, larger, true), false},
        {"back to the first frame", configured(kPanel, kPanel, shown, true), false},
        {"a child's notice sent to its parent", configured(kPanel, kChild, shown, true), false},
        {"a managed window's notice", configured(kChild, kChild, shown, false), false},
        {"a managed window's notice again", configured(kChild, kChild, shown, false), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(notices.repeatsFrame(step.notice), step.repeats);
    }
    notices.destroyed(kPanel);
    EXPECT_FALSE(notices.repeatsFrame(configured(kPanel, kPanel, shown, true))) << "a new window with the number";
    EXPECT_TRUE(notices.repeatsFrame(configured(kPanel, kPanel, shown, true)));
}

// The state properties are Qt's own on an unmanaged window; any other property (the fade's opacity)
// and an atom the server did not know are not.
TEST(UnmanagedWindowNotices, OnlyTheStatePropertiesAreQtsOwnWrites)
{
    struct Case {
        const char* what;
        xcb_atom_t wmState, netWmState, changed;
        bool own;
    };
    const Case cases[] = {
        {"WM_STATE", kWmState, kNetWmState, kWmState, true},
        {"_NET_WM_STATE", kWmState, kNetWmState, kNetWmState, true},
        {"the opacity", kWmState, kNetWmState, kOpacity, false},
        {"no atom, where the server knows no WM_STATE", XCB_ATOM_NONE, kNetWmState, XCB_ATOM_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_property_notify_event_t notice{};
        notice.response_type = XCB_PROPERTY_NOTIFY;
        notice.window = kPanel;
        notice.atom = c.changed;
        EXPECT_EQ(UnmanagedWindowNotices(c.wmState, c.netWmState).ownStateWrite(notice), c.own);
    }
}

} // namespace
} // namespace velmor::x11
