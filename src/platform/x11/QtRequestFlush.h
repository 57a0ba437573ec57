#pragma once
#include "platform/x11/PaintedMapExposures.h"
#include "platform/x11/UnmanagedWindowNotices.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

namespace velmor::x11 {

// Sends what Qt asked of the X server for our windows before the main loop waits. Qt sends its
// connection's requests only while it handles events from that connection, so a change made from a
// timer (a frame of a fade: the window's opacity, a frame of a move) would otherwise wait in the
// connection's buffer until some event came in, and an animation would reach the screen in jumps.
// Also maps a window ahead of Qt's own show where asked, and keeps Qt from sending such a window's
// pixels again for the exposures of its map once its whole paint is on the way, and keeps from Qt
// the notices about our unmanaged windows that it would only answer with a round trip. Does nothing
// when Qt does not run on X11 (the offscreen platform of the tests). Main thread.
class QtRequestFlush final : public QObject, public QAbstractNativeEventFilter {
public:
    QtRequestFlush();
    ~QtRequestFlush() override;
    // Whether Qt runs on an X11 connection whose requests this sends.
    bool active() const { return connection != nullptr; }
    // Sends them now.
    void flush();
    // Maps one of our windows (Qt's native window), on top of its siblings where `raised`, and sends
    // that now, ahead of what Qt asks first.
    void map(uint64_t window, bool raised);
    // Restacks one of our unmanaged windows right under another (both Qt's native windows) and
    // sends that now.
    void stackUnder(uint64_t window, uint64_t sibling);
    // The window, mapped ahead, is painted whole and sent next: what the server exposed of it until
    // now is covered by that.
    void paintsWhole(uint64_t window);
    // Runs `work` as the main loop is about to wait, once the server has come past every request
    // sent before this call (without waiting for that). Nothing runs where Qt is not on X11.
    void whenCaughtUp(std::function<void()> work);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    xcb_connection_t* connection = nullptr; // Qt's own
    PaintedMapExposures exposures;
    std::optional<UnmanagedWindowNotices> notices; // with the state atoms of Qt's server
    std::vector<QPointer<QWindow>> mapExposesCovered; // windows whose next expose from Qt covers nothing new
    struct CaughtUpWork {
        unsigned int sequence = 0; // a request whose reply comes once the server is past it
        std::function<void()> work;
    };
    std::vector<CaughtUpWork> caughtUp; // in the order asked
    void runCaughtUp();
};

} // namespace velmor::x11
