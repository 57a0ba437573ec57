#pragma once
// Our own connection to the X server: the interned atoms, property reads that can be pipelined
// (request many, then collect the replies), client messages to the window manager, and the event
// feed. Events are handled on main: when the socket has data, and whenever the event loop is about
// to block, because events that arrive while a reply is awaited are queued inside xcb and never wake
// a socket notifier.

#include "platform/x11/Atoms.h"

#include <QString>

#include <xcb/xcb.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace velmor::x11 {

// One property's reply, freed with it. Empty when the request failed or the property is missing.
class PropertyReply {
public:
    PropertyReply() = default;
    explicit PropertyReply(xcb_get_property_reply_t* reply) : reply(reply, &std::free) {}

    bool present() const { return reply && reply->type != XCB_NONE; }
    std::vector<uint32_t> cardinals() const; // 32-bit items (CARDINAL, WINDOW, ATOM)
    std::optional<uint32_t> cardinal() const;
    QString text() const;                    // UTF-8 (Latin-1 for STRING), up to the first NUL
    // The same, but read as compound text where the property's type is `compoundText` (the
    // COMPOUND_TEXT atom): for the ICCCM's text properties, which may be written in any of them.
    QString text(xcb_atom_t compoundText) const;
    std::vector<QString> texts() const;      // NUL-separated items (WM_CLASS)

private:
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply{nullptr, &std::free};
};

class Connection {
public:
    struct Opened {
        std::unique_ptr<Connection> connection;
        QString error; // why it failed, one line
    };
    // displayName empty = $DISPLAY. Fails without a server or without an EWMH window manager.
    static Opened open(const QString& displayName = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* raw() const { return connection; }
    xcb_window_t root() const { return rootWindow; }
    int screen() const { return screenNumber; }
    xcb_atom_t atom(Atom a) const { return atoms[static_cast<size_t>(a)]; }
    const QString& displayName() const { return display; }
    const QString& windowManagerName() const { return wmName; }

    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type = XCB_ATOM_ANY, uint32_t longs = 4096) const;
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, Atom property,
                                              xcb_atom_t type = XCB_ATOM_ANY, uint32_t longs = 4096) const
    {
        return requestProperty(window, atom(property), type, longs);
    }
    PropertyReply property(xcb_get_property_cookie_t cookie) const;

    // A client message to the root, as EWMH asks clients to address the window manager.
    void sendToWindowManager(xcb_window_t window, Atom type, std::array<uint32_t, 5> data);
    void selectEvents(xcb_window_t window, uint32_t mask);
    void flush();

    // Handles every event on main from now on (call once, on main, with an event loop running).
    // Events are taken in batches of at most kEventsPerBatch; batchDone runs after each batch, so work
    // that events only ask for (a window to read again) is done once per batch, after every key and
    // pointer event of that batch was handled. A batch cut short lets the event loop turn before the
    // next one: a client that floods the server cannot hold up the rest of the program.
    void watch(std::function<void(const xcb_generic_event_t&)> handler, std::function<void()> batchDone = {});
    // Handles the events already read, one batch; main.
    void drain();
    static constexpr int kEventsPerBatch = 1024;
    bool broken() const;

private:
    Connection(xcb_connection_t* connection, int screen, QString display);
    std::optional<QString> readWindowManagerName();

    xcb_connection_t* connection = nullptr;
    xcb_window_t rootWindow = XCB_NONE;
    int screenNumber = 0;
    std::array<xcb_atom_t, static_cast<size_t>(Atom::count)> atoms{};
    QString display;
    QString wmName;
    std::function<void(const xcb_generic_event_t&)> handler;
    std::function<void()> batchDone;
    bool batchQueued = false;
    std::unique_ptr<QSocketNotifier> notifier;
    bool draining = false;
};

} // namespace velmor::x11
