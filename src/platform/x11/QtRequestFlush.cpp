#include "platform/x11/QtRequestFlush.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace velmor::x11 {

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
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { flush(); });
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

} // namespace velmor::x11
