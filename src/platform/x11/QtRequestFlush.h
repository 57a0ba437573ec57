#pragma once
#include <QObject>

#include <xcb/xcb.h>

namespace velmor::x11 {

// Sends what Qt asked of the X server for our windows before the main loop waits. Qt sends its
// connection's requests only while it handles events from that connection, so a change made from a
// timer (a frame of a fade: the window's opacity, a frame of a move) would otherwise wait in the
// connection's buffer until some event came in, and an animation would reach the screen in jumps.
// Also maps a window ahead of Qt's own show where asked. Does nothing when Qt does not run on X11
// (the offscreen platform of the tests). Main thread.
class QtRequestFlush final : public QObject {
public:
    QtRequestFlush();
    // Whether Qt runs on an X11 connection whose requests this sends.
    bool active() const { return connection != nullptr; }
    // Sends them now.
    void flush();
    // Maps one of our windows (Qt's native window), on top of its siblings where `raised`, and sends
    // that now, ahead of what Qt asks first.
    void map(uint64_t window, bool raised);

private:
    xcb_connection_t* connection = nullptr; // Qt's own
};

} // namespace velmor::x11
