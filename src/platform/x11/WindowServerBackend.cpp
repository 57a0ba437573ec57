/*
 * Answers queries about windows, desktops and pictures from the window table, and turns activate,
 * minimize, restore and hide into messages to the window manager. Those messages are only
 * requests, so success from them means asked, not done; the result shows once the table has caught
 * up. Pictures come from one capture per call, or are drawn from the application's icon for a
 * window that never showed. hiddenLock guards the pids being hidden, which windowSeen and
 * windowRemoved keep in step with the windows; describedLock guards the cached descriptions and
 * lists. Neither lock is held across a table call or a message.
 */
#include "platform/x11/WindowServerBackend.h"

#include "platform/capture/ContentService.h"
#include "platform/workspace/Workspace.h"
#include "platform/x11/Connection.h"
#include "platform/x11/WindowTable.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor::x11 {

using namespace windowserver;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

// The one connection id handed out; the methods here that take a connection id leave it unread.
constexpr ConnectionID kOurConnection = 1;
constexpr uint32_t kSourcePager = 2; // EWMH source indication: a pager acting for the user

// A picture names the content generation it was read at, for screen capture to pass on.
void markGeneration(QImage& image, uint64_t generation)
{
    // Generation 0 means the content is not followed, so the picture gets no key at all rather
    // than a number that could be compared.
    if (generation != 0) image.setText(QString::fromLatin1(capture::kContentGenerationKey), QString::number(generation));
}

// Owner pid, owner name and the on-screen flag are present only when they apply: a window off
// screen lacks the flag instead of carrying false, so readers must treat a missing key as no.
Value describe(const ClientWindow& w)
{
    ValueDict bounds{{kCGWindowBoundsX, Value(w.frame.x)},
                     {kCGWindowBoundsY, Value(w.frame.y)},
                     {kCGWindowBoundsWidth, Value(w.frame.width)},
                     {kCGWindowBoundsHeight, Value(w.frame.height)}};
    ValueDict d{{kCGWindowNumber, Value(w.number)},
                {kCGWindowLayer, Value(static_cast<long long>(w.layer))},
                {kCGWindowBounds, Value(std::move(bounds))},
                {kCGWindowAlpha, Value(1.0)},
                {kCGWindowName, Value(w.title)}};
    if (w.pid > 0) d.emplace(kCGWindowOwnerPID, Value(w.pid));
    if (!w.wmClass.isEmpty()) d.emplace(kCGWindowOwnerName, Value(w.wmClass));
    if (w.viewable) d.emplace(kCGWindowIsOnscreen, Value(true));
    return Value(std::move(d));
}

} // namespace

WindowServerBackend::WindowServerBackend(Connection& connection, WindowTable& table)
    : connection(connection), table(table), pictures(connection)
{
}

// The same text goes out in copyManagedDisplaySpaces and is compared in
// managedDisplayGetCurrentSpace, so both have to take it from here.
QString WindowServerBackend::displayUUIDText() { return QStringLiteral("X11-DISPLAY-0"); }

ConnectionID WindowServerBackend::mainConnectionID() { return kOurConnection; }

// Space ids are desktop indexes plus one, which leaves 0 free to mean no space. With three
// desktops and the last one current, the spaces are 1, 2, 3 and the current space is 3.
Value WindowServerBackend::copyManagedDisplaySpaces(ConnectionID)
{
    const uint32_t count = table.desktopCount();
    ValueArray spaces;
    for (uint32_t d = 0; d < count; ++d)
        spaces.push_back(ValueDict{{kSpaceID64Key, Value(uint64_t(d) + 1)}, {kSpaceTypeKey, Value(kSpaceTypeDesktop)}});
    ValueDict display{{kDisplayIdentifierKey, Value(displayUUIDText())},
                      {kCurrentSpaceKey, ValueDict{{kSpaceID64Key, Value(uint64_t(table.currentDesktop()) + 1)}}},
                      {kSpacesKey, Value(std::move(spaces))}};
    return ValueArray{Value(std::move(display))};
}

std::optional<QString> WindowServerBackend::displayUUID(uint32_t)
{
    // One set of desktops spans every monitor, so every display answers to the same one.
    return displayUUIDText();
}

// Gives 0, which is no desktop's id, for a display text other than ours.
SpaceID WindowServerBackend::managedDisplayGetCurrentSpace(ConnectionID, const QString& uuid)
{
    return uuid == displayUUIDText() ? SpaceID(table.currentDesktop()) + 1 : 0;
}

// A window on all desktops lists every space, one on desktop 2 lists just 3, and one whose desktop
// is not known gets an empty list.
Value WindowServerBackend::spacesOf(const ClientWindow& w) const
{
    ValueArray ids;
    if (w.desktop == kAllDesktops) {
        for (uint32_t d = 0; d < table.desktopCount(); ++d) ids.push_back(Value(uint64_t(d) + 1));
    } else if (w.desktop) {
        ids.push_back(Value(uint64_t(*w.desktop) + 1));
    }
    return Value(std::move(ids));
}

// The shape depends on the count: one window gives its flat list of spaces, several give a list of
// lists in the order asked. An unknown window gives an empty list, so the others keep their
// positions.
Value WindowServerBackend::copySpacesForWindows(ConnectionID, int32_t, const std::vector<WindowID>& wids)
{
    auto spacesOfNumber = [this](WindowID wid) {
        const auto w = table.window(wid);
        return w ? spacesOf(*w) : Value(ValueArray{});
    };
    if (wids.size() == 1) return spacesOfNumber(wids.front());
    ValueArray perWindow;
    for (WindowID wid : wids) perWindow.push_back(spacesOfNumber(wid));
    return Value(std::move(perWindow));
}

// Unknown windows are left out, so the answer can be shorter than the question; entries are
// matched by the window id they carry, not by position.
std::vector<WindowTags> WindowServerBackend::queryWindows(ConnectionID, const std::vector<WindowID>& wids, uint32_t)
{
    std::vector<WindowTags> out;
    for (WindowID wid : wids) {
        // Minimized only: the window manager also marks other desktops' windows iconic, and those
        // are not ordered out.
        if (const auto w = table.window(wid)) out.push_back({wid, w->hidden ? kWindowTagOrderedOut : 0});
    }
    return out;
}

Status WindowServerBackend::spaceSetFrontPSN(ConnectionID, SpaceID, ProcessSerialNumber)
{
    return 0; // the activation switches desktops itself
}

bool WindowServerBackend::activate(WindowID wid)
{
    const auto w = table.window(wid);
    if (!w) return false;
    // The desktop switch is asked for before the activation, and only when the window is on one
    // known desktop other than the current one. The test for a known desktop has to come first, as
    // the value is read right after it.
    if (w->desktop && *w->desktop != kAllDesktops && *w->desktop != table.currentDesktop())
        connection.sendToWindowManager(connection.root(), Atom::netCurrentDesktop, {*w->desktop, XCB_CURRENT_TIME, 0, 0, 0});
    connection.sendToWindowManager(w->xid, Atom::netActiveWindow, {kSourcePager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
    return true;
}

bool WindowServerBackend::minimize(WindowID wid)
{
    constexpr uint32_t kIconicState = 3;
    return askState(wid, kIconicState);
}

bool WindowServerBackend::restore(WindowID wid)
{
    constexpr uint32_t kNormalState = 1;
    return askState(wid, kNormalState);
}

// False only when the table does not know the window; true says the message was handed on, not
// that the state has changed.
bool WindowServerBackend::askState(WindowID wid, uint32_t icccmState)
{
    const auto w = table.window(wid);
    if (!w) return false;
    connection.sendToWindowManager(w->xid, Atom::wmChangeState, {icccmState, 0, 0, 0, 0});
    return true;
}

// Recording the pid does not make the application hidden yet: isApplicationHidden also waits until
// the table shows all its windows hidden.
void WindowServerBackend::hideApplication(int32_t pid)
{
    {
        std::lock_guard lock(hiddenLock);
        hiddenPids.insert(pid);
    }
    for (const ClientWindow& w : table.frontToBackOf(pid)) minimize(w.number);
}

// The pid is dropped before any window is asked back, so the application stops counting as hidden
// at once, while its windows may still be minimized.
void WindowServerBackend::unhideApplication(int32_t pid)
{
    {
        std::lock_guard lock(hiddenLock);
        hiddenPids.erase(pid);
    }
    // Every window is asked back, not only those the table knows as minimized: keys are handled
    // before the property changes queued behind them, so a hide pressed a moment ago may not have
    // reached the table yet. Back to front, so that the one that was in front ends in front.
    const auto windows = table.frontToBackOf(pid);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) restore(it->number);
}

// Needs both a hide request and every window hidden: windows minimized one by one do not count,
// nor does a hide with one of three windows still showing. The empty check matters because all_of
// is true for an empty list.
bool WindowServerBackend::isApplicationHidden(int32_t pid) const
{
    {
        std::lock_guard lock(hiddenLock);
        if (!hiddenPids.count(pid)) return false;
    }
    const auto windows = table.frontToBackOf(pid);
    return !windows.empty() && std::all_of(windows.begin(), windows.end(), [](const ClientWindow& w) { return w.hidden; });
}

void WindowServerBackend::windowSeen(const ClientWindow* before, const ClientWindow& after)
{
    // A hide's own minimizing only ever turns windows hidden; a window that comes (back) shown is
    // someone showing the app.
    if (after.hidden || (before && !before->hidden)) return;
    // Reached for a new window that is shown, or one going from hidden to shown. A change to a
    // window that was already showing, such as one still waiting its turn during a hide, has
    // returned above and leaves the hide in force.
    std::lock_guard lock(hiddenLock);
    hiddenPids.erase(after.pid);
}

// Must be called after the window has left the table, or it would count as one remaining. The pid
// is dropped with the last window because the system reuses pids, and a later process would
// inherit the hide.
void WindowServerBackend::windowRemoved(const ClientWindow& w)
{
    if (!table.frontToBackOf(w.pid).empty()) return;
    std::lock_guard lock(hiddenLock);
    hiddenPids.erase(w.pid);
}

// Falls back from the window to the process, whose pid is the low half of the serial number as
// getProcessForPID builds it. The result is -1 when the window found is gone by the time it is
// activated, and -600 when the process has no window on layer 0.
Status WindowServerBackend::setFrontProcessWithOptions(ProcessSerialNumber psn, WindowID wid, uint32_t)
{
    if (activate(wid)) return 0;
    // No such window: the process's frontmost one.
    for (const ClientWindow& w : table.frontToBack())
        if (w.pid == int32_t(psn.lowLongOfPSN) && w.layer == 0) return activate(w.number) ? 0 : -1;
    return -600;
}

Status WindowServerBackend::postEventRecordTo(ProcessSerialNumber, const QByteArray&)
{
    return 0; // the activation already gave the window the focus
}

QImage WindowServerBackend::neverShownPicture(const ClientWindow& w)
{
    const std::optional<workspace::RunningApplication> app = workspace::runningApplication(w.pid);
    const std::optional<QImage> icon = app ? app->icon() : std::nullopt;
    if (!icon || icon->isNull() || w.frame.width < 1 || w.frame.height < 1) return {};
    // The window's shape at a size a card needs, the icon in its middle.
    constexpr double kLongSide = 256, kIconShare = 0.4;
    // The long side becomes 256 whatever the window's size: 1920x1080 gives 256x144, with an icon
    // of 58 (144 * 0.4, rounded) at 99, 43. The floor of 1 keeps a very thin window, say 4000x5,
    // from rounding to an empty image.
    const double scale = kLongSide / std::max(w.frame.width, w.frame.height);
    QImage picture(std::max(1, int(std::lround(w.frame.width * scale))), std::max(1, int(std::lround(w.frame.height * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialized pixels, so it is cleared before the icon is blended in.
    picture.fill(Qt::transparent);
    const double side = std::round(std::min(picture.width(), picture.height()) * kIconShare);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF((picture.width() - side) / 2, (picture.height() - side) / 2, side, side), *icon);
    return picture;
}

std::optional<std::vector<QImage>> WindowServerBackend::hwCaptureWindowList(ConnectionID,
                                                                             const std::vector<WindowID>& wids, uint32_t)
{
    // The first picture is the window's; a window off screen (minimized, another desktop) has none,
    // so its card keeps what it had, unless it never showed.
    if (const auto first = wids.empty() ? std::nullopt : table.window(wids.front()); first && !first->shownOnce) {
        QImage standIn = neverShownPicture(*first);
        if (standIn.isNull()) return std::nullopt;
        return std::vector<QImage>{std::move(standIn)};
    }
    std::vector<ClientWindow> windows;
    for (WindowID wid : wids) {
        const auto w = table.window(wid);
        // All or nothing: one window that is unknown or off screen fails the whole list, unlike
        // hwCaptureWindows, which just leaves its slot empty.
        if (!w || !w->viewable) return std::nullopt;
        windows.push_back(*w);
    }
    if (windows.empty()) return std::nullopt;
    std::vector<uint64_t> generations;
    std::vector<QImage> images = pictures.capture(windows, &generations);
    if (images.front().isNull()) return std::nullopt;
    for (size_t i = 0; i < images.size(); ++i) markGeneration(images[i], generations[i]);
    return images;
}

std::vector<std::optional<QImage>> WindowServerBackend::hwCaptureWindows(ConnectionID, const std::vector<WindowID>& wids,
                                                                         uint32_t)
{
    std::vector<std::optional<QImage>> out(wids.size());
    std::vector<ClientWindow> windows;
    // Maps each captured picture back to its place in the request. For A, B, C with B off screen,
    // the capture gets A and C, `at` holds 0 and 2, and the second picture lands in slot 2.
    std::vector<size_t> at;
    for (size_t i = 0; i < wids.size(); ++i) {
        const auto w = table.window(wids[i]);
        if (w && !w->shownOnce) {
            if (QImage standIn = neverShownPicture(*w); !standIn.isNull()) out[i] = std::move(standIn);
            continue;
        }
        if (!w || !w->viewable) continue;
        windows.push_back(*w);
        at.push_back(i);
    }
    if (windows.empty()) return out;
    std::vector<uint64_t> generations;
    std::vector<QImage> images = pictures.capture(windows, &generations);
    for (size_t k = 0; k < images.size(); ++k) {
        if (images[k].isNull()) continue;
        markGeneration(images[k], generations[k]);
        out[at[k]] = std::move(images[k]);
    }
    return out;
}

// Existence is read from /proc, so a process without any window is found too.
ProcessResult WindowServerBackend::getProcessForPID(int32_t pid)
{
    if (pid <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return {-600, {}};
    return {0, {0, uint32_t(pid)}};
}

std::optional<ValueArray> WindowServerBackend::copyWindowInfo(uint32_t option, WindowID relativeTo)
{
    // No value means the connection is gone; an empty list means there was nothing to report.
    if (connection.broken()) return std::nullopt;
    const bool onScreenOnly = option & (kCGWindowListOptionOnScreenOnly | kCGWindowListOptionOnScreenAboveWindow |
                                        kCGWindowListOptionOnScreenBelowWindow);
    const bool including = option & kCGWindowListOptionIncludingWindow;
    ValueArray out;
    if (including && !onScreenOnly) {
        // One window asked alone (once per card when a session checks its cards): a lookup, not a
        // copy of the whole list.
        if (const auto w = table.window(relativeTo)) out.push_back(described(*w));
        return out;
    }
    const bool whole = relativeTo == kCGNullWindowID;
    // Only lists without a reference window are kept, since they are stored by option alone and a
    // reference would make the same option give different lists.
    if (whole) {
        std::lock_guard lock(describedLock);
        const auto kept = keptLists.find(option);
        if (kept != keptLists.end() && kept->second.version == table.version()) return kept->second.list;
    }
    uint64_t version = 0;
    // The version comes with the copied list and is stored with the result below. Reading
    // table.version() at that point instead could stamp an old list with a newer version, and it
    // would then pass as current.
    const auto windows = table.frontToBack(version);
    const bool above = option & kCGWindowListOptionOnScreenAboveWindow;
    const bool below = option & kCGWindowListOptionOnScreenBelowWindow;
    const bool excludeDesktop = option & kCGWindowListExcludeDesktopElements;
    const auto reference = std::find_if(windows.begin(), windows.end(),
                                        [relativeTo](const ClientWindow& w) { return w.number == relativeTo; });
    out.reserve(windows.size());
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (onScreenOnly && !it->viewable) continue;
        if (excludeDesktop && it->layer < 0) continue;
        if ((above || below) && relativeTo != kCGNullWindowID && reference != windows.end()) {
            const bool isReference = it == reference;
            // The list runs front to back, so above means earlier. With A, B, C and reference B,
            // above keeps A and below keeps C; B itself is kept only when the including option is
            // set.
            if (isReference ? !including : (above ? it > reference : it < reference)) continue;
        }
        out.push_back(described(*it));
    }
    // Gets the full list rather than the filtered one, so windows merely left out by the options
    // keep their descriptions. It takes describedLock itself, as described() does, so neither is
    // called with that lock held.
    forgetUnlisted(windows);
    if (whole) {
        std::lock_guard lock(describedLock);
        keptLists.insert_or_assign(option, KeptList{version, out});
    }
    return out;
}

std::optional<ValueArray> WindowServerBackend::createDescriptionFromArray(const std::vector<WindowID>& wids)
{
    ValueArray out;
    for (WindowID wid : wids)
        if (const auto w = table.window(wid)) out.push_back(described(*w));
    return out;
}

// The cached value is reused while the window stored beside it still compares equal to the one
// given; otherwise it is built again and replaces the old entry.
Value WindowServerBackend::described(const ClientWindow& w)
{
    std::lock_guard lock(describedLock);
    auto it = descriptions.find(w.number);
    if (it != descriptions.end() && it->second.window == w) return it->second.value;
    Value value = describe(w);
    descriptions.insert_or_assign(w.number, Described{w, value});
    return value;
}

void WindowServerBackend::forgetUnlisted(const std::vector<ClientWindow>& listed)
{
    std::lock_guard lock(describedLock);
    // Clears out only once there are more descriptions than windows, so most calls cost one
    // comparison. A closed window's entry may linger until then, but the map is never left larger
    // than the list.
    if (descriptions.size() <= listed.size()) return;
    std::unordered_map<WindowID, Described> kept;
    kept.reserve(listed.size());
    for (const ClientWindow& w : listed)
        if (auto it = descriptions.find(w.number); it != descriptions.end()) kept.emplace(w.number, std::move(it->second));
    descriptions.swap(kept);
}

} // namespace velmor::x11
