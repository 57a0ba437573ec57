#pragma once
#include "platform/x11/ClientWindow.h"

#include <xcb/xcb.h>

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmor::x11 {

class Connection;
class PropertyReply;
struct ClientCookies;

// The managed windows as the window manager reports them, kept from property events on the root
// (client list, active window, desktops) and on each client (state, names, desktop, frame), so that
// reading it costs no round trip. Events are handled on main; reads are safe on any thread.
class WindowTable {
public:
    explicit WindowTable(Connection& connection);

    // Reads everything once and follows the window manager's changes from then on; main.
    void start();
    // Reads everything again, all requests pipelined; main.
    void reload();
    // Property and structure changes of a client only mark it; readPending() reads each marked
    // window once, with every request pipelined. A client that changes its properties as fast as it
    // can thus costs one read per batch of events, not one round trip per change.
    void handle(const xcb_generic_event_t& event);
    void readPending();

    // Every window, every desktop, minimized ones included, front to back: the windows shown on the
    // current desktop in their stacking order, then the others (minimized, or on another desktop) in
    // theirs.
    std::vector<ClientWindow> frontToBack() const;
    // The same with the table's version at that moment. The version moves with every change of a
    // window, of the stacking or of the current desktop, so an unchanged version means an unchanged
    // list.
    std::vector<ClientWindow> frontToBack(uint64_t& atVersion) const;
    uint64_t version() const;
    // The same, only the windows of one process: asked several times per card of a session (every
    // read of an app lists its windows), so the lists of every process are made in one pass over the
    // stacking and kept until the table changes.
    std::vector<ClientWindow> frontToBackOf(int32_t pid) const;
    std::optional<ClientWindow> window(windowserver::WindowID number) const;
    std::optional<windowserver::WindowID> numberOf(xcb_window_t xid) const; // none unless a client listed
    std::optional<ClientWindow> activeWindow() const;
    uint32_t currentDesktop() const;
    // The window manager's _NET_NUMBER_OF_DESKTOPS, at least 1. Any client may set that property on
    // the root, and callers make one entry per desktop: a claim above kMaxClaimedDesktops reads as the
    // desktops the windows and the current desktop use (at most kMaxClaimedDesktops), so the work
    // follows the windows, not the claim. Such a claim is logged once, at its first use.
    uint32_t desktopCount() const;
    static constexpr uint32_t kMaxClaimedDesktops = 1024;

    // Called on main after the change.
    struct Listeners {
        std::function<void()> desktopChanged;
        std::function<void(const ClientWindow&)> added;
        std::function<void(const ClientWindow&)> removed;
        std::function<void(const ClientWindow& before, const ClientWindow& after)> changed;
    };
    void setListeners(Listeners l) { listeners = std::move(l); }

    // Whether the window shows on the screen when `currentDesktop` is the current one: not minimized,
    // and on that desktop or on every desktop.
    static bool isShown(const ClientWindow& w, uint32_t currentDesktop);

private:
    void readStacking();
    // frontToBack's list; under the mutex.
    std::vector<ClientWindow> orderedLocked() const;
    void readActive();
    void readDesktops();
    // Apply a reply read: the client list (answers the windows it gained, subscribed to but not
    // read yet), the active window, the desktops.
    std::vector<xcb_window_t> takeStacking(const std::vector<uint32_t>& list);
    void takeActive(const PropertyReply& reply);
    void takeDesktops(const PropertyReply& currentReply, const PropertyReply& countReply);
    // Reads the windows again, all requests first, then the replies.
    void refresh(const std::vector<xcb_window_t>& xids);
    // Applies one window's replies.
    void take(xcb_window_t xid, const ClientCookies& cookies);
    void refreshClient(xcb_window_t xid); // marks it, when it is one of ours
    void remove(xcb_window_t xid);
    bool isClient(xcb_window_t xid) const;
    bool knowsOwner(xcb_window_t xid) const; // listed with a pid
    bool isWatchedProperty(xcb_atom_t atom) const;

    Connection& connection;
    Listeners listeners;
    mutable std::mutex mutex;
    std::vector<xcb_window_t> stacking; // bottom to top, as the window manager lists it
    std::unordered_map<xcb_window_t, ClientWindow> clients;
    std::unordered_map<windowserver::WindowID, xcb_window_t> clientOfNumber; // the same windows by number
    xcb_window_t active = XCB_NONE;
    uint32_t current = 0;
    uint32_t claimedCount = 1;
    mutable bool claimUnreported = false; // a claim above the bound, not logged yet
    windowserver::WindowID lastNumber = 0;
    uint64_t changes = 0; // the version
    // Each process's windows front to back, made at byPidVersion; under the mutex.
    mutable std::unordered_map<int32_t, std::vector<ClientWindow>> byPid;
    mutable std::optional<uint64_t> byPidVersion;
    bool started = false; // the first read announces nothing
    std::vector<xcb_window_t> pending; // marked for readPending(), in the order marked; main
};

} // namespace velmor::x11
