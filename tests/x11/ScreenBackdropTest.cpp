// The session follows a compositing manager through the selection it owns: a compositor that starts
// is known from the selection's events, and the panel's question whether the system draws glass is
// answered from there, without a request to the server on the way of the session's opening.

#include "X11Session.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/system/System.h"
#include "platform/x11/ScreenBackdrop.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace velmor::x11::testing {

namespace {

class X11ScreenBackdrop : public X11Session {
protected:
    void installUnderneath() override { time.emplace(); }
    // What a compositing manager announces: the screen's _NET_WM_CM_S0 selection, owned by a window
    // of the test's own, which goes with TearDown.
    void announceCompositor()
    {
        xcb_connection_t* c = user->raw();
        const char name[] = "_NET_WM_CM_S0";
        auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof name - 1), name), nullptr), &std::free);
        ASSERT_TRUE(atom);
        compositorWindow = xcb_generate_id(c);
        xcb_create_window(c, 0, compositorWindow, user->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, compositorWindow, atom->atom, XCB_CURRENT_TIME);
        user->flush();
    }
    void TearDown() override
    {
        if (user && compositorWindow != XCB_NONE) {
            xcb_destroy_window(user->raw(), compositorWindow);
            user->flush();
        }
        X11Session::TearDown();
        time.reset();
    }
    // The sequence number the desktop's connection gives its next request: two reads with nothing
    // in between differ by one.
    unsigned nextRequest() { return xcb_no_operation(desktop->connection().raw()).sequence; }

    std::optional<dispatch::VirtualTimeEnvironment> time;
    xcb_window_t compositorWindow = XCB_NONE;
};

TEST_F(X11ScreenBackdrop, AStartedCompositorIsKnownFromItsSelectionWithoutAskingTheServer)
{
    ASSERT_EQ(desktop->backdrop().followedCompositing(), std::optional<bool>(false));
    announceCompositor();
    ASSERT_TRUE(waitUntil(QStringLiteral("the compositor is seen"), [&] { return desktop->backdrop().compositing(); },
                          [] { return QString(); }));
    EXPECT_EQ(desktop->backdrop().followedCompositing(), std::optional<bool>(true));
    const unsigned before = nextRequest();
    EXPECT_TRUE(system::supports(system::Capability::systemGlass));
    EXPECT_EQ(nextRequest() - before, 1u) << "a request went to the server";
}

} // namespace

} // namespace velmor::x11::testing
