#pragma once
#include "platform/screens/ClickCatcher.h"

#include <xcb/xcb.h>

#include <map>
#include <vector>

namespace velmor::x11 {

class Connection;

// Input-only windows of the desktop's connection for our windows that only take clicks: unmanaged
// (the window manager neither frames nor focuses them), mapped at once in front of everything, and
// without pixels, so that mapping one clears nothing and shows nothing. Their button presses,
// releases and the moves of a held button (a drag: the press grabs the pointer for the catcher until
// the release) come as events of this connection, each with the modifier flags held. A stopped
// catcher is kept for the next one over the same area (a session's overlays come back over the same
// screens) and shown again without waiting for the display.
//
// Everything goes out on the desktop's connection, the one our key panels grab the keyboard from
// right after their catchers are shown: the display takes a connection's requests in order, so the
// grab finds the catcher under the pointer. A grab while the pointer is over another client's window
// tells that window it has the focus, and that it lost it again when the grab ends (an xterm draws
// its cursor anew each time, the window manager its frame, and its picture changes with them); over
// the catcher it tells only us. The windows Qt shows in front of a catcher go out on Qt's
// connection, which the display may read first: keepInFront() then raises such a window over a
// catcher that came back over it, and leaves one already in front where it is.
//
// A kept catcher waits inside a holder window of ours that is never mapped, and comes back as a
// child of the root again, which puts it on top of the root's children: raising it instead would
// tell a compositing manager that a window over the whole screen moved, and it would draw the whole
// screen again each time a session opens.
//
// A catcher under a window of ours follows that window's top-level window (the frame the window
// manager put it in, or the window itself): it hears of its maps, unmaps, reparenting and restacks on
// this connection, and is restacked right under it after each, mapped only while the window is.
// Main thread.
class ClickCatchers final : public screens::ClickCatcher {
public:
    explicit ClickCatchers(Connection& connection);
    ~ClickCatchers() override;
    ClickCatchers(const ClickCatchers&) = delete;
    ClickCatchers& operator=(const ClickCatchers&) = delete;

    uint32_t catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink) override;
    uint32_t catchClicksUnder(const QRect& area, uint64_t nativeWindow, std::function<void(const events::AppEvent&)> sink) override;
    void stopCatching(uint32_t catcher) override;
    void keepInFront(uint64_t nativeWindow) override;

    // How an event's state reads as modifier flags (the keyboard's map); none: no flags.
    void setFlagsOfState(std::function<events::ModifierFlags(uint16_t state)> flags) { flagsOfState = std::move(flags); }
    // An event of the desktop's connection; ignores all but our catchers' button and motion events and
    // the changes of the windows they lie under.
    void handle(const xcb_generic_event_t& event);
    // The catchers catching now, not the ones kept for later.
    size_t count() const { return catchers.size(); }

private:
    struct Catcher {
        QRect area;
        std::function<void(const events::AppEvent&)> sink;
        xcb_window_t under = XCB_NONE; // the window of ours it lies under, if any
        xcb_window_t top = XCB_NONE;   // that window's top-level window, as last seen
    };

    struct Spare {
        xcb_window_t window = XCB_NONE;
        QRect area;
    };

    void deliver(xcb_window_t window, events::EventType type, int16_t x, int16_t y, uint16_t state);
    // A kept catcher over `area` shown again in front, or none.
    xcb_window_t reuse(const QRect& area);
    // The window kept catchers wait in, made along with the first catcher.
    void makeHolder();
    // An input-only window of the catchers' kind over `area`, unmapped; XCB_NONE when refused.
    xcb_window_t makeCatcherWindow(const QRect& area);
    // Restacks a catcher right under its window's top-level window and maps it, or unmaps it while
    // that window is not shown.
    void follow(xcb_window_t window, Catcher& catcher);

    Connection& connection;
    std::map<xcb_window_t, Catcher> catchers;
    std::vector<Spare> spares;
    xcb_window_t holder = XCB_NONE; // never mapped: what waits inside is off the screen
    std::function<events::ModifierFlags(uint16_t)> flagsOfState;
};

} // namespace velmor::x11
