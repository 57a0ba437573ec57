#include "platform/x11/QtRequestFlush.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace velmor::x11 {

namespace {

QWindow* qtWindow(xcb_window_t window)
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && xcb_window_t(w->winId()) == window) return w;
    return nullptr;
}

// One of our windows that Qt shows unmanaged; null otherwise.
QWindow* unmanagedWindow(xcb_window_t window)
{
    QWindow* w = qtWindow(window);
    return w && w->flags().testFlag(Qt::X11BypassWindowManagerHint) ? w : nullptr;
}

xcb_atom_t atomReply(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

QtRequestFlush::QtRequestFlush()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    connection = x11->connection();
    auto* dispatcher = QAbstractEventDispatcher::instance(application->thread());
    if (!dispatcher) {
        connection = nullptr;
        return;
    }
    // Emitted once each turn of the main loop, before it may wait; a flush of an empty buffer
    // sends nothing.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        runCaughtUp();
        flush();
    });
    application->installNativeEventFilter(this);
    const auto intern = [this](const char* name) {
        return xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    };
    const xcb_intern_atom_cookie_t wmState = intern("WM_STATE"), netWmState = intern("_NET_WM_STATE");
    notices.emplace(atomReply(connection, wmState), atomReply(connection, netWmState));
}

QtRequestFlush::~QtRequestFlush()
{
    if (QCoreApplication* application = QCoreApplication::instance(); application && connection)
        application->removeNativeEventFilter(this);
}

void QtRequestFlush::flush()
{
    if (connection) xcb_flush(connection);
}

void QtRequestFlush::map(uint64_t window, bool raised)
{
    if (!connection) return;
    // Raised before the map, so that it shows on top at once; Qt's own raise after its show finds
    // it there.
    if (raised) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, xcb_window_t(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_map_window(connection, xcb_window_t(window));
    xcb_flush(connection);
}

void QtRequestFlush::stackUnder(uint64_t window, uint64_t sibling)
{
    if (!connection) return;
    const uint32_t values[] = {uint32_t(sibling), XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, xcb_window_t(window), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
}

void QtRequestFlush::paintsWhole(uint64_t window)
{
    if (!connection) return;
    // A request of no effect marks the point: what the server did before it came there is older
    // than the paint sent after it.
    exposures.paintedWhole(uint32_t(window), xcb_no_operation(connection).sequence);
}

void QtRequestFlush::whenCaughtUp(std::function<void()> work)
{
    if (!connection) return;
    // Any request with a reply: the server answers it once it has done everything sent before it.
    caughtUp.push_back({xcb_get_input_focus(connection).sequence, std::move(work)});
    xcb_flush(connection);
}

void QtRequestFlush::runCaughtUp()
{
    while (!caughtUp.empty()) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Qt's event reader takes in the replies with the events; this only looks whether it has.
        if (!xcb_poll_for_reply(connection, caughtUp.front().sequence, &reply, &error)) return;
        free(reply);
        free(error);
        std::function<void()> work = std::move(caughtUp.front().work);
        caughtUp.erase(caughtUp.begin());
        work();
    }
}

bool QtRequestFlush::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto* expose = static_cast<const xcb_expose_event_t*>(message);
        return exposures.madeBeforePaint(expose->window, expose->sequence);
    }
    case XCB_MAP_NOTIFY: {
        // Qt answers the notice with an expose of the whole window of its own.
        const auto* mapped = static_cast<const xcb_map_notify_event_t*>(message);
        if (!exposures.madeBeforePaint(mapped->window, mapped->sequence)) return false;
        if (QWindow* window = qtWindow(mapped->window)) {
            window->removeEventFilter(this);
            window->installEventFilter(this);
            mapExposesCovered.emplace_back(window);
        }
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configured = static_cast<const xcb_configure_notify_event_t*>(message);
        return notices && unmanagedWindow(configured->window) && notices->repeatsFrame(*configured);
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* changed = static_cast<const xcb_property_notify_event_t*>(message);
        return notices && notices->ownStateWrite(*changed) && unmanagedWindow(changed->window);
    }
    case XCB_DESTROY_NOTIFY:
        if (notices) notices->destroyed(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        return false;
    case XCB_UNMAP_NOTIFY: {
        const xcb_window_t unmapped = static_cast<const xcb_unmap_notify_event_t*>(message)->window;
        exposures.unmapped(unmapped);
        std::erase_if(mapExposesCovered, [unmapped](const QPointer<QWindow>& w) {
            return w.isNull() || (w->handle() && xcb_window_t(w->winId()) == unmapped);
        });
        return false;
    }
    default:
        return false;
    }
}

bool QtRequestFlush::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Expose) return false;
    auto* window = static_cast<QWindow*>(watched);
    window->removeEventFilter(this);
    const auto it = std::find(mapExposesCovered.begin(), mapExposesCovered.end(), window);
    if (it == mapExposesCovered.end()) return false;
    mapExposesCovered.erase(it);
    // Only an expose that shows the window; one that takes it away is Qt's news of an unmap.
    return window->isExposed();
}

} // namespace velmor::x11
