#pragma once
#include <QRect>

#include <xcb/xcb.h>

#include <unordered_map>

namespace velmor::x11 {

// Which of the server's notices about one of our unmanaged (override-redirect) windows tell Qt
// nothing it does not know, though Qt would answer each with a question to the server. Qt asks the
// window's position again at every notice of its configuration, and reads its state properties
// back at every change of them; each costs main a round trip, just after the map, while the server
// is busiest with the showing, and the window's pictures wait behind it. No window manager moves
// an unmanaged window nor writes its state: a notice of the very frame Qt was told last (a restack:
// the raise before the map, Qt's own raise after its show; the frame set again for a showing at the
// same place) and a change of the state that Qt itself wrote change nothing. Main thread.
class UnmanagedWindowNotices {
public:
    // The state properties' atoms on the server; 0 where one is not known.
    UnmanagedWindowNotices(xcb_atom_t wmState, xcb_atom_t netWmState) : wmState(wmState), netWmState(netWmState) {}

    // Whether a notice of the window's configuration repeats the frame of the last one Qt was
    // given; one that does not is Qt's, and is the one to compare the next with.
    bool repeatsFrame(const xcb_configure_notify_event_t& notice);
    // The window is gone: a new one with its number starts anew.
    void destroyed(xcb_window_t window) { told.erase(window); }
    // A change of one of the state properties, which on an unmanaged window only Qt writes.
    bool ownStateWrite(const xcb_property_notify_event_t& notice) const;

private:
    xcb_atom_t wmState;
    xcb_atom_t netWmState;
    std::unordered_map<xcb_window_t, QRect> told; // window → the frame of the last notice Qt was given
};

} // namespace velmor::x11
