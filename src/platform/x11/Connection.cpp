/*
 * Wraps one xcb connection from opening to disconnect. open() builds a usable object in stages:
 * connect, find the root window, intern the atoms, then confirm a window manager through the same
 * property calls that callers use later. A property read has two halves, a request that returns a
 * cookie and a blocking collect that yields a PropertyReply, whose readers turn a missing or
 * wrongly formatted value into an empty result. After watch(), socket activity, the event loop's
 * idle signal and a queued call all lead into drain(), where two flags keep batches from nesting
 * or queuing twice.
 */
#include "platform/x11/Connection.h"

#include "platform/x11/CompoundText.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace velmor::x11 {

std::vector<uint32_t> PropertyReply::cardinals() const
{
    if (!present() || reply->format != 32) return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so 12 bytes give 3 items.
    return std::vector<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<uint32_t> PropertyReply::cardinal() const
{
    const auto items = cardinals();
    if (items.empty()) return std::nullopt;
    return items.front();
}

std::vector<QString> PropertyReply::texts() const
{
    std::vector<QString> out;
    if (!present() || reply->format != 8) return out;
    const char* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // Any type but STRING is taken as UTF-8.
    const bool utf8 = reply->type != XCB_ATOM_STRING;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && bytes[i] != '\0') continue;
        // A NUL inside the value ends an item even if it is empty, but the end of the value adds
        // one only for leftover bytes. So "a\0b\0" and "a\0b" both give a and b, with no empty
        // third item.
        if (i > start || i < length) {
            const QByteArray item(bytes + start, i - start);
            out.push_back(utf8 ? QString::fromUtf8(item) : QString::fromLatin1(item));
        }
        start = i + 1;
    }
    return out;
}

QString PropertyReply::text() const
{
    const auto items = texts();
    return items.empty() ? QString() : items.front();
}

QString PropertyReply::text(xcb_atom_t compoundText) const
{
    // An atom that could not be interned is XCB_ATOM_NONE, which no present property has as its
    // type, so such a call falls back to text().
    if (!present() || reply->type != compoundText || reply->format != 8) return text();
    const char* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const QByteArrayView value(bytes, xcb_get_property_value_length(reply.get()));
    const qsizetype end = value.indexOf('\0');
    return decodeCompoundText(end < 0 ? value : value.first(end));
}

Connection::Opened Connection::open(const QString& displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screen = 0;
    xcb_connection_t* raw = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
    const QString shown = name.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayName;
    if (!raw || xcb_connection_has_error(raw)) {
        // xcb hands back an object even for a failed connection, and it must still be released.
        if (raw) xcb_disconnect(raw);
        return {nullptr, QStringLiteral("cannot connect to the X11 display %1").arg(shown)};
    }
    // From here the object owns the connection, so the early returns below also disconnect.
    std::unique_ptr<Connection> opened(new Connection(raw, screen, shown));
    if (opened->rootWindow == XCB_NONE)
        return {nullptr, QStringLiteral("the X11 display %1 has no screen %2").arg(shown).arg(screen)};
    auto wm = opened->readWindowManagerName();
    if (!wm) return {nullptr, QStringLiteral("no EWMH window manager runs on the X11 display %1").arg(shown)};
    opened->wmName = *wm;
    return {std::move(opened), {}};
}

Connection::Connection(xcb_connection_t* connection, int screen, QString display)
    : connection(connection), screenNumber(screen), display(std::move(display))
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Screens can only be reached by stepping through the list; if it ends before `screen`,
    // rootWindow stays XCB_NONE and open() fails.
    for (int i = 0; it.rem && i < screen; ++i) xcb_screen_next(&it);
    if (it.rem) rootWindow = it.data->root;

    // All requests go out before the first reply is awaited, so the atoms cost about one round
    // trip instead of one each. atoms[i] belongs to kAtomNames[i], so the names must keep the
    // order of the Atom enum.
    std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies{};
    for (size_t i = 0; i < kAtomNames.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (size_t i = 0; i < kAtomNames.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
}

Connection::~Connection()
{
    // The notifier goes first: it watches the descriptor that xcb_disconnect closes, and as the
    // context of the connections made in watch() it takes them and any queued drain() with it.
    notifier.reset();
    xcb_disconnect(connection);
}

std::optional<QString> Connection::readWindowManagerName()
{
    // The window manager names a check window on the root, and the window names itself back.
    const auto check = property(requestProperty(rootWindow, Atom::netSupportingWmCheck, XCB_ATOM_WINDOW)).cardinal();
    if (!check || *check == XCB_NONE) return std::nullopt;
    const auto confirm = property(requestProperty(*check, Atom::netSupportingWmCheck, XCB_ATOM_WINDOW)).cardinal();
    // A root property left behind by a window manager that has exited fails here, since its window
    // is gone or no longer names itself.
    if (confirm != check) return std::nullopt;
    const QString name = property(requestProperty(*check, Atom::netWmName)).text();
    return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

xcb_get_property_cookie_t Connection::requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                      uint32_t longs) const
{
    // Reads from the start without deleting. `longs` counts 32-bit units, so the default 4096
    // returns at most 16384 bytes and a longer value is cut.
    return xcb_get_property(connection, 0, window, property, type, 0, longs);
}

PropertyReply Connection::property(xcb_get_property_cookie_t cookie) const
{
    // Blocks until the reply is there; an error is dropped and reads as an empty reply. Collect
    // each cookie once.
    return PropertyReply(xcb_get_property_reply(connection, cookie, nullptr));
}

void Connection::sendToWindowManager(xcb_window_t window, Atom type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    for (size_t i = 0; i < data.size(); ++i) message.data.data32[i] = data[i];
    // The window manager holds these selections on the root, so the event reaches it there
    // although `window` names the client concerned.
    xcb_send_event(connection, 0, rootWindow,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

void Connection::selectEvents(xcb_window_t window, uint32_t mask)
{
    // Replaces this connection's whole mask on the window, so pass every event wanted. It is not
    // flushed here.
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

void Connection::flush() { xcb_flush(connection); }

bool Connection::broken() const { return xcb_connection_has_error(connection) != 0; }

void Connection::watch(std::function<void(const xcb_generic_event_t&)> eventHandler, std::function<void()> afterBatch)
{
    handler = std::move(eventHandler);
    batchDone = std::move(afterBatch);
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drain(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, notifier.get(), [this] { drain(); });
    // Replies read before now may already have left events in xcb's queue.
    drain();
}

void Connection::drain()
{
    // A handler that waits for replies reads more events into xcb's queue; the loop takes them too.
    if (draining || !handler) return;
    // Stays set through batchDone, so a drain() reached from either callback returns at once.
    draining = true;
    int handled = 0;
    bool more = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        handler(*event);
        std::free(event);
        if (++handled == kEventsPerBatch) {
            // With 2500 events waiting, batches take 1024, 1024 and 452. Exactly 1024 also sets
            // this, and the extra turn finds nothing.
            more = true;
            break;
        }
    }
    if (batchDone) batchDone();
    draining = false;
    // The rest waits in xcb's queue, where the socket notifier cannot see it: come back next turn.
    if (more && !batchQueued) {
        // Other triggers may run drain() before the queued call arrives; the flag keeps at most
        // one pending.
        batchQueued = true;
        QMetaObject::invokeMethod(
            notifier.get(),
            [this] {
                batchQueued = false;
                drain();
            },
            Qt::QueuedConnection);
    }
}

} // namespace velmor::x11
