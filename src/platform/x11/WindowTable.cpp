/*
 * Keeps a table of the window manager's client windows, found by X id or by a number of its own,
 * and answers ordering, ownership and desktop questions from it. start() subscribes and reads
 * everything; afterwards handle() re-reads root properties at once but merely marks changed
 * windows, which readPending() then reads in one batch. Window data enters through take() and
 * leaves through remove(), and the stacking list decides which windows may stay. The mutex guards
 * the table while it is read or changed, and is released before a listener runs. The counter
 * `changes` moves with the windows' contents and order, so callers can tell whether a kept list
 * still holds.
 */
#include "platform/x11/WindowTable.h"

#include "platform/Diagnostics.h"
#include "platform/x11/Connection.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace velmor::x11 {

// The replies of one window's read, requested together.
struct ClientCookies {
    // requestClient() fills these by position, so the order of the fields here must match its
    // initializer list.
    xcb_get_property_cookie_t pid, wmClass, netName, wmName, desktop, state, type, extents;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_res_query_client_ids_cookie_t owner;
    // Without this flag an empty owner cookie would look like a request to wait for.
    bool ownerAsked = false;
};

namespace {

// Property changes cover title, state and desktop; structure events cover geometry, mapping and
// destruction.
constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB replies are allocated with malloc, hence free as the deleter. A null reply is fine:
// unique_ptr does not call its deleter for null, and callers test the result.
template <class Reply>
Owned<Reply> own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

// askOwner: whether to ask X-Resource for the pid too (a window's owner never changes, so a pid
// known already is kept).
ClientCookies requestClient(const Connection& connection, xcb_window_t xid, bool askOwner)
{
    xcb_connection_t* c = connection.raw();
    const xcb_res_client_id_spec_t spec{xid, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    // Nothing here waits for the server. WM_NAME is asked for with any type because it may be a
    // plain string or compound text, which take() tells the decoder about.
    return {connection.requestProperty(xid, Atom::netWmPid, XCB_ATOM_CARDINAL, 1),
            connection.requestProperty(xid, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
            connection.requestProperty(xid, Atom::netWmName, connection.atom(Atom::utf8String), 1024),
            connection.requestProperty(xid, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 1024),
            connection.requestProperty(xid, Atom::netWmDesktop, XCB_ATOM_CARDINAL, 1),
            connection.requestProperty(xid, Atom::netWmState, XCB_ATOM_ATOM, 64),
            connection.requestProperty(xid, Atom::netWmWindowType, XCB_ATOM_ATOM, 64),
            connection.requestProperty(xid, Atom::netFrameExtents, XCB_ATOM_CARDINAL, 4),
            xcb_get_geometry(c, xid),
            xcb_translate_coordinates(c, xid, connection.root(), 0, 0),
            xcb_get_window_attributes(c, xid),
            askOwner ? xcb_res_query_client_ids(c, 1, &spec) : xcb_res_query_client_ids_cookie_t{},
            askOwner};
}

// The pid X-Resource knows for the client that made the window (local clients only).
int32_t resourcePid(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie)
{
    auto reply = own(xcb_res_query_client_ids_reply(c, cookie, nullptr));
    // Zero means unknown here as in the rest of the table; take() then falls back on the pid it
    // already had.
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        // An entry may carry no value at all, so the length is checked before the first word is
        // read.
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        return int32_t(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
}

// The window a structure event is about when it reached us through that window's own mask.
template <class Event>
xcb_window_t ownStructureWindow(const xcb_generic_event_t& event)
{
    const auto& e = reinterpret_cast<const Event&>(event);
    // A parent's substructure mask delivers the same event types with `event` naming the parent.
    // Those give XCB_NONE, which refreshClient() ignores.
    return e.event == e.window ? e.window : xcb_window_t(XCB_NONE);
}

} // namespace

WindowTable::WindowTable(Connection& connection) : connection(connection) {}

void WindowTable::start()
{
    // Subscribing to the root comes before the first read, so a change made in between still
    // arrives as an event.
    connection.selectEvents(connection.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    reload();
    // Set after the first read so that learning the initial desktop is not announced as a switch.
    // The `added` listener, in contrast, does run for the windows found by that read.
    started = true;
}

void WindowTable::reload()
{
    // Every request first, the listed windows' included, then the replies: one round trip while
    // the list stays the same, a second one for the windows it gained.
    const xcb_window_t root = connection.root();
    const auto stackingCookie = connection.requestProperty(root, Atom::netClientListStacking, XCB_ATOM_WINDOW);
    const auto activeCookie = connection.requestProperty(root, Atom::netActiveWindow, XCB_ATOM_WINDOW);
    const auto currentCookie = connection.requestProperty(root, Atom::netCurrentDesktop, XCB_ATOM_CARDINAL);
    const auto countCookie = connection.requestProperty(root, Atom::netNumberOfDesktops, XCB_ATOM_CARDINAL);
    // A copy, because knowsOwner() and the take functions below lock the mutex themselves and the
    // stacking list is replaced before the loop over `known` ends.
    std::vector<xcb_window_t> known;
    {
        std::lock_guard lock(mutex);
        known = stacking;
    }
    std::vector<ClientCookies> cookies;
    cookies.reserve(known.size());
    for (xcb_window_t xid : known) cookies.push_back(requestClient(connection, xid, !knowsOwner(xid)));

    takeDesktops(connection.property(currentCookie), connection.property(countCookie));
    const std::vector<xcb_window_t> added = takeStacking(connection.property(stackingCookie).cardinals());
    takeActive(connection.property(activeCookie));
    // Cookies pair with `known` by index. A window that takeStacking() has just removed still has
    // its replies collected here; take() then discards them because the list no longer names it.
    for (size_t i = 0; i < known.size(); ++i) take(known[i], cookies[i]);
    refresh(added);
}

void WindowTable::handle(const xcb_generic_event_t& event)
{
    // The top bit marks events sent by another client through SendEvent. Masking it off lets the
    // synthetic ConfigureNotify a window manager sends count like a real one.
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == connection.root()) {
            // A change of either list leads to reading the stacking one, the sole source of which
            // windows exist and in what order.
            if (e.atom == connection.atom(Atom::netClientListStacking) || e.atom == connection.atom(Atom::netClientList))
                readStacking();
            else if (e.atom == connection.atom(Atom::netActiveWindow))
                readActive();
            else if (e.atom == connection.atom(Atom::netCurrentDesktop) || e.atom == connection.atom(Atom::netNumberOfDesktops))
                readDesktops();
        } else if (isWatchedProperty(e.atom)) {
            refreshClient(e.window);
        }
        break;
    }
    // The window's own structure changes (not those of its children): its geometry or mapping.
    case XCB_CONFIGURE_NOTIFY:
        refreshClient(ownStructureWindow<xcb_configure_notify_event_t>(event));
        break;
    case XCB_MAP_NOTIFY:
        refreshClient(ownStructureWindow<xcb_map_notify_event_t>(event));
        break;
    case XCB_UNMAP_NOTIFY:
        refreshClient(ownStructureWindow<xcb_unmap_notify_event_t>(event));
        break;
    case XCB_DESTROY_NOTIFY: {
        // Gone for good, even if the list still names it: the id may come back for another window.
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (isClient(e.window)) remove(e.window);
        break;
    }
    default:
        break; // errors about windows that went away meanwhile, and events of no interest
    }
}

bool WindowTable::isWatchedProperty(xcb_atom_t atom) const
{
    // WM_STATE too: openbox changes it, not the window's map state, when a desktop switch hides a window.
    for (Atom a : {Atom::netWmState, Atom::netWmName, Atom::netWmDesktop, Atom::netFrameExtents, Atom::netWmPid,
                   Atom::netWmWindowType, Atom::wmState})
        if (atom == connection.atom(a)) return true;
    return atom == XCB_ATOM_WM_NAME || atom == XCB_ATOM_WM_CLASS;
}

// Marks the window for the next readPending() without asking the server anything. A window is
// marked once, so ten property changes in a burst cost one read. `pending` is used without the
// mutex, so marking and readPending() must stay on one thread.
void WindowTable::refreshClient(xcb_window_t xid)
{
    if (xid == XCB_NONE || !isClient(xid)) return;
    if (std::find(pending.begin(), pending.end(), xid) == pending.end()) pending.push_back(xid);
}

void WindowTable::readPending()
{
    if (pending.empty()) return;
    std::vector<xcb_window_t> marked;
    // Emptied before the read, so a mark made while listeners run is kept for the next call.
    marked.swap(pending);
    // A window removed meanwhile is dropped by take(): only windows the list names are kept.
    refresh(marked);
}

// A window whose pid is still zero counts as unknown, so X-Resource is asked again at its next
// read.
bool WindowTable::knowsOwner(xcb_window_t xid) const
{
    std::lock_guard lock(mutex);
    const auto it = clients.find(xid);
    return it != clients.end() && it->second.pid > 0;
}

bool WindowTable::isClient(xcb_window_t xid) const
{
    std::lock_guard lock(mutex);
    return clients.count(xid) != 0;
}

void WindowTable::readStacking()
{
    refresh(takeStacking(connection.property(connection.requestProperty(connection.root(), Atom::netClientListStacking,
                                                                         XCB_ATOM_WINDOW)).cardinals()));
}

// Replaces the stacking order, drops clients the list no longer names and returns the ones still
// to be read. The caller must pass the result to refresh(), or those windows never enter the
// table. An empty list removes every client.
std::vector<xcb_window_t> WindowTable::takeStacking(const std::vector<uint32_t>& list)
{
    std::vector<xcb_window_t> added;
    std::vector<xcb_window_t> gone;
    {
        std::lock_guard lock(mutex);
        for (xcb_window_t xid : list)
            if (!clients.count(xid)) added.push_back(xid);
        for (const auto& [xid, client] : clients)
            if (std::find(list.begin(), list.end(), xid) == list.end()) gone.push_back(xid);
        // The four-iterator form compares lengths too, so a window gained or lost counts as a
        // change as well as a new order.
        if (!std::equal(stacking.begin(), stacking.end(), list.begin(), list.end())) ++changes;
        stacking.assign(list.begin(), list.end());
    }
    // Done after the lock is released, since remove() takes the mutex itself and erases from the
    // map that was being walked.
    for (xcb_window_t xid : gone) remove(xid);
    // Subscribe before reading, so that no change falls between the read and the subscription.
    for (xcb_window_t xid : added) connection.selectEvents(xid, kClientEvents);
    return added;
}

void WindowTable::readActive()
{
    takeActive(connection.property(connection.requestProperty(connection.root(), Atom::netActiveWindow, XCB_ATOM_WINDOW)));
}

// Leaves `changes` alone: focus does not affect the ordered lists, so they stay valid. A missing
// property means no active window.
void WindowTable::takeActive(const PropertyReply& reply)
{
    const auto xid = reply.cardinal();
    std::lock_guard lock(mutex);
    active = xid.value_or(XCB_NONE);
}

void WindowTable::readDesktops()
{
    const auto currentCookie = connection.requestProperty(connection.root(), Atom::netCurrentDesktop, XCB_ATOM_CARDINAL);
    const auto countCookie = connection.requestProperty(connection.root(), Atom::netNumberOfDesktops, XCB_ATOM_CARDINAL);
    takeDesktops(connection.property(currentCookie), connection.property(countCookie));
}

void WindowTable::takeDesktops(const PropertyReply& currentReply, const PropertyReply& countReply)
{
    // A missing current desktop reads as 0, and the count is at least 1 even when the property is
    // absent or zero.
    const uint32_t newCurrent = currentReply.cardinal().value_or(0);
    const uint32_t newCount = std::max<uint32_t>(1, countReply.cardinal().value_or(1));
    bool switched = false;
    {
        std::lock_guard lock(mutex);
        switched = newCurrent != current;
        // The order puts the current desktop's windows first: another desktop is another order.
        if (switched) ++changes;
        current = newCurrent;
        // Re-armed when the count differs from the last one, so reading the same oversized count
        // again does not report it twice.
        if (newCount != claimedCount) claimUnreported = newCount > kMaxClaimedDesktops;
        claimedCount = newCount;
    }
    // Called with the mutex free, so the listener may query the table; under the lock that would
    // deadlock.
    if (switched && started && listeners.desktopChanged) listeners.desktopChanged();
}

// Sends the requests for all the windows before waiting for a reply, so twenty windows cost about
// one round trip instead of twenty.
void WindowTable::refresh(const std::vector<xcb_window_t>& xids)
{
    std::vector<ClientCookies> cookies;
    cookies.reserve(xids.size());
    for (xcb_window_t xid : xids) cookies.push_back(requestClient(connection, xid, !knowsOwner(xid)));
    for (size_t i = 0; i < xids.size(); ++i) take(xids[i], cookies[i]);
}

void WindowTable::take(xcb_window_t xid, const ClientCookies& k)
{
    xcb_connection_t* c = connection.raw();
    ClientWindow w;
    w.xid = xid;
    // The pid comes from the window's own property first, then from X-Resource, and last from what
    // the table already held.
    w.pid = int32_t(connection.property(k.pid).cardinal().value_or(0));
    const auto classes = connection.property(k.wmClass).texts();
    if (!classes.empty()) w.wmInstance = classes[0];
    // WM_CLASS holds the instance name, then the class name. With a single text, both fields get
    // it.
    w.wmClass = classes.size() > 1 ? classes[1] : w.wmInstance;
    w.title = connection.property(k.netName).text();
    const QString wmName = connection.property(k.wmName).text(connection.atom(Atom::compoundText));
    if (w.title.isEmpty()) w.title = wmName;
    w.desktop = connection.property(k.desktop).cardinal();
    for (uint32_t a : connection.property(k.state).cardinals()) {
        if (a == connection.atom(Atom::netWmStateHidden)) w.hidden = true;
        if (a == connection.atom(Atom::netWmStateFullscreen)) w.fullScreen = true;
    }
    const auto types = connection.property(k.type).cardinals();
    // Just the first listed type is considered; a window of another type keeps the default layer.
    if (!types.empty() && types.front() == connection.atom(Atom::netWmWindowTypeDock)) w.layer = 20;
    if (!types.empty() && types.front() == connection.atom(Atom::netWmWindowTypeDesktop)) w.layer = -2147483603LL;
    auto extents = connection.property(k.extents).cardinals(); // left, right, top, bottom
    // Missing extents become 0 and surplus values are cut, so the four indexes below are valid.
    extents.resize(4, 0);
    auto geometry = own(xcb_get_geometry_reply(c, k.geometry, nullptr));
    auto origin = own(xcb_translate_coordinates_reply(c, k.origin, nullptr));
    auto attributes = own(xcb_get_window_attributes_reply(c, k.attributes, nullptr));
    // Collected before the early return below, so that the reply is not left waiting in the
    // connection when the window has gone.
    const int32_t ownerPid = k.ownerAsked ? resourcePid(c, k.owner) : 0;
    if (w.pid == 0) w.pid = ownerPid;
    if (!geometry || !origin || !attributes) return; // destroyed meanwhile: its DestroyNotify follows
    w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    w.clientRect = platform::ServerRect{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
                                        double(geometry->height)};
    // The frame is the client area grown by the extents. A client at (100, 130) of 800 by 600 with
    // extents 1, 1, 24, 1 gives a frame at (99, 106) of 802 by 625.
    w.frame = platform::ServerRect{double(origin->dst_x) - extents[0], double(origin->dst_y) - extents[2],
                                   double(geometry->width) + extents[0] + extents[1],
                                   double(geometry->height) + extents[2] + extents[3]};

    std::optional<ClientWindow> before;
    {
        std::lock_guard lock(mutex);
        // Only windows the list names: a refresh may race a removal.
        if (std::find(stacking.begin(), stacking.end(), w.xid) == stacking.end()) return;
        auto it = clients.find(w.xid);
        // Once true it stays true for the entry's life, so a window minimized later still counts
        // as shown once.
        w.shownOnce = w.viewable || (it != clients.end() && it->second.shownOnce);
        if (it != clients.end()) {
            before = it->second;
            w.number = it->second.number;
            if (w.pid == 0) w.pid = it->second.pid;
            // Compared after the number, the pid and shownOnce are carried over, so those do not
            // pass for differences. A read that finds nothing new leaves the version as it was.
            if (!(it->second == w)) ++changes;
            it->second = w;
        } else {
            // Numbers only grow and are not handed back on removal, so a reused X id gets a fresh
            // number and an old number does not find the new window.
            w.number = ++lastNumber;
            clients.emplace(w.xid, w);
            clientOfNumber.emplace(w.number, w.xid);
            ++changes;
        }
    }
    // `changed` runs after every re-read of a known window, even one that found no difference; a
    // listener that cares must compare the two.
    if (!before) {
        if (listeners.added) listeners.added(w);
    } else if (listeners.changed) {
        listeners.changed(*before, w);
    }
}

// An unknown window is ignored, so a DestroyNotify followed by a shorter list reports the removal
// once.
void WindowTable::remove(xcb_window_t xid)
{
    std::optional<ClientWindow> gone;
    {
        std::lock_guard lock(mutex);
        auto it = clients.find(xid);
        if (it == clients.end()) return;
        gone = it->second;
        clientOfNumber.erase(it->second.number);
        clients.erase(it);
        // Also taken out of the stacking order, so that a read already under way cannot put the
        // window back in take().
        stacking.erase(std::remove(stacking.begin(), stacking.end(), xid), stacking.end());
        ++changes;
    }
    if (listeners.removed) listeners.removed(*gone);
}

std::vector<ClientWindow> WindowTable::frontToBack() const
{
    uint64_t atVersion = 0;
    return frontToBack(atVersion);
}

// Equal versions mean equal contents and order. A change of the active window does not move it.
uint64_t WindowTable::version() const
{
    std::lock_guard lock(mutex);
    return changes;
}

// A window that states no desktop counts as present on all of them. With desktop 1 current, a
// window on desktop 2 is not shown, nor is a hidden one on desktop 1.
bool WindowTable::isShown(const ClientWindow& w, uint32_t currentDesktop)
{
    return !w.hidden && (!w.desktop || *w.desktop == kAllDesktops || *w.desktop == currentDesktop);
}

std::vector<ClientWindow> WindowTable::orderedLocked() const
{
    std::vector<ClientWindow> out;
    out.reserve(stacking.size());
    // The caller must hold the mutex. The stacking list runs from bottom to top, so it is walked
    // backwards: A, B, C with C minimized becomes C, B, A and, after the partition below, B, A, C.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        auto found = clients.find(*it);
        // A listed window may not have been read yet, between takeStacking() and take(); it is
        // left out until then.
        if (found != clients.end()) out.push_back(found->second);
    }
    // A window manager may leave a minimized window, or one sent to another desktop, high in its
    // stacking list, though nothing of it is in front of the windows the user sees.
    std::stable_partition(out.begin(), out.end(), [this](const ClientWindow& w) { return isShown(w, current); });
    return out;
}

std::vector<ClientWindow> WindowTable::frontToBack(uint64_t& atVersion) const
{
    std::lock_guard lock(mutex);
    // Read under the same lock as the list, so the version belongs to exactly this list.
    atVersion = changes;
    return orderedLocked();
}

std::vector<ClientWindow> WindowTable::frontToBackOf(int32_t pid) const
{
    std::lock_guard lock(mutex);
    // The grouping by pid is rebuilt once per version, so asking for one app after another sorts
    // the windows a single time. A pid without windows gives an empty list.
    if (byPidVersion != changes) {
        byPid.clear();
        // Moving is fine here, as orderedLocked() returns copies and the table's own entries stay
        // intact.
        for (ClientWindow& w : orderedLocked()) byPid[w.pid].push_back(std::move(w));
        byPidVersion = changes;
    }
    const auto found = byPid.find(pid);
    return found != byPid.end() ? found->second : std::vector<ClientWindow>{};
}

std::optional<ClientWindow> WindowTable::window(windowserver::WindowID number) const
{
    std::lock_guard lock(mutex);
    const auto xid = clientOfNumber.find(number);
    if (xid == clientOfNumber.end()) return std::nullopt;
    const auto found = clients.find(xid->second);
    return found != clients.end() ? std::optional<ClientWindow>(found->second) : std::nullopt;
}

std::optional<windowserver::WindowID> WindowTable::numberOf(xcb_window_t xid) const
{
    std::lock_guard lock(mutex);
    const auto found = clients.find(xid);
    return found != clients.end() ? std::optional(found->second.number) : std::nullopt;
}

// Gives nothing when no window is active or when the active one is not in the table, such as one
// the window manager does not list.
std::optional<ClientWindow> WindowTable::activeWindow() const
{
    std::lock_guard lock(mutex);
    auto it = clients.find(active);
    if (it == clients.end()) return std::nullopt;
    return it->second;
}

uint32_t WindowTable::currentDesktop() const
{
    std::lock_guard lock(mutex);
    return current;
}

// A claimed count within the limit is returned as it is. A larger one is replaced by the number of
// desktops in use, which can vary as windows move or the current desktop changes.
uint32_t WindowTable::desktopCount() const
{
    uint32_t claimed = 0;
    uint64_t inUse = 0;
    bool reportClaim = false;
    {
        std::lock_guard lock(mutex);
        if (claimedCount <= kMaxClaimedDesktops) return claimedCount;
        claimed = claimedCount;
        // Desktops are numbered from 0, so the highest index plus one is the count: current
        // desktop 2 and a window on 4 give 5. The sum is 64 bits wide so that the largest index
        // cannot wrap to 0.
        inUse = uint64_t(current) + 1;
        for (const auto& [xid, client] : clients)
            if (client.desktop && *client.desktop != kAllDesktops) inUse = std::max<uint64_t>(inUse, uint64_t(*client.desktop) + 1);
        inUse = std::min<uint64_t>(inUse, kMaxClaimedDesktops);
        // Read and cleared under the lock, so of several threads asking at once just one reports;
        // the report itself is made after unlocking.
        reportClaim = std::exchange(claimUnreported, false);
    }
    // At its first use rather than when read: the claim may come before anything logs.
    if (reportClaim)
        platform::report(QStringLiteral("[X11] _NET_NUMBER_OF_DESKTOPS=%1 超过 %2，按窗口所在的桌面数 %3 计")
                             .arg(claimed)
                             .arg(kMaxClaimedDesktops)
                             .arg(inUse));
    return uint32_t(inUse);
}

} // namespace velmor::x11
