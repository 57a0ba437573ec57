/*
 * Answers accessibility reads, writes and actions for X11 windows by turning an element's id back
 * into a window number and looking it up in the window table again on each use. Reads come from
 * the record found there; writes and actions become requests to the window manager, sent through
 * Connection or WindowServerBackend, so success there generally means asked, not done. Window
 * table changes travel the other way: windowAdded, windowRemoved and windowChanged go through
 * notify to the observers' callbacks. Registrations sit in a Registry shared with the observers,
 * and its mutex is released before a callback runs.
 */
#include "platform/x11/AxBackend.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/MultipleAttributes.h"
#include "platform/x11/Connection.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velmor::x11 {

using namespace ax;
using platform::Value;
using platform::ValueArray;

namespace {

// Element ids: 0 the application, a window number its window, with this bit its close button.
constexpr uint64_t kCloseButtonBit = uint64_t(1) << 40;
// The low 32 bits hold the window number and the button bit lies above them: window 42's close
// button is 2^40 + 42, and masking gives back 42.
constexpr uint32_t kWindowPart = 0xFFFFFFFF;

Element makeAxElement(int32_t pid, uint64_t id) { return Element(std::make_shared<ElementHandle>(pid, id)); }

// The application attributes that answer from its window list.
bool isAboutAppWindows(const QString& attribute)
{
    // Keep in step with applicationAttribute: a name handled there but absent here is answered as
    // unsupported before it gets that far.
    return attribute == kAXWindowsAttribute || attribute == kAXFocusedWindowAttribute ||
           attribute == kAXMainWindowAttribute || attribute == kAXHiddenAttribute;
}

// A close button and its window give the same number, so callers that treat them differently must
// also ask isCloseButton.
uint32_t windowNumberOf(const Element& e) { return uint32_t(e.elementId() & kWindowPart); }
bool isCloseButton(const Element& e) { return (e.elementId() & kCloseButtonBit) != 0; }

// _NET_MOVERESIZE_WINDOW's flags: which of x, y, width and height the message carries.
constexpr uint32_t kMoveX = 1 << 8, kMoveY = 1 << 9, kResizeWidth = 1 << 10, kResizeHeight = 1 << 11;
constexpr uint32_t kSourcePagerIndication = 2; // EWMH source: a pager acting for the user

} // namespace

// An observer's registrations go with its last handle.
struct AxBackend::ObserverState : ObserverHandle, std::enable_shared_from_this<ObserverState> {
    ObserverState(int32_t pid, ObserverCallback callback, std::weak_ptr<Registry> registry)
        : ObserverHandle(pid), callback(std::move(callback)), registry(std::move(registry))
    {
    }
    ~ObserverState() override
    {
        // Registrations point at this observer with a raw pointer, so they must all be gone before
        // its memory is. It keeps no list of the elements it was registered on, hence the sweep
        // over the whole map.
        if (auto r = registry.lock()) {
            std::lock_guard lock(r->mutex);
            for (auto it = r->byElement.begin(); it != r->byElement.end();) {
                std::erase_if(it->second, [this](const Registration& reg) { return reg.observer == this; });
                // An erased entry's iterator cannot be advanced, so erase supplies the next one.
                // Dropping emptied lists keeps a rule of the map: each key has at least one
                // registration.
                it = it->second.empty() ? r->byElement.erase(it) : std::next(it);
            }
        }
    }
    ObserverCallback callback;
    // Weak, so that once the backend has gone the destructor finds no registry and has nothing to
    // remove.
    std::weak_ptr<Registry> registry;
    // Atomic because the run loop calls set it without the registry's lock while notify reads it.
    // It starts false: registrations made earlier are kept, but stay silent until
    // addToMainRunLoop.
    std::atomic<bool> running{false}; // on the main run loop
};

AxBackend::AxBackend(Connection& connection, WindowTable& table, WindowServerBackend& windowServer)
    : connection(connection), table(table), windowServer(windowServer), registry(std::make_shared<Registry>())
{
}

AxBackend::~AxBackend() = default;

// The pid is not checked against running processes: one without windows simply reads as an
// application with an empty window list.
Element AxBackend::createApplication(int32_t pid) { return makeAxElement(pid, 0); }

// Pid 0 with id 0 is what copyAttribute tells apart from an application when asked for the role.
Element AxBackend::systemWide() { return makeAxElement(0, 0); }

Element AxBackend::windowElement(int32_t pid, uint32_t number) const { return makeAxElement(pid, number); }

std::vector<ClientWindow> AxBackend::appWindows(int32_t pid) const
{
    std::vector<ClientWindow> windows;
    // The table's front-to-back order is kept, and callers depend on it: they take front() as the
    // window to focus or activate.
    for (const ClientWindow& w : table.frontToBackOf(pid))
        if (w.layer == 0) windows.push_back(w);
    return windows;
}

std::optional<Element> AxBackend::createWithRemoteToken(const QByteArray& token)
{
    // Window elements only: their ids are window numbers, so a sweep finds every window at once.
    const auto parts = parseRemoteToken(token);
    // Id 0 would be the application. The upper bound also keeps out close button ids, which the
    // cast below would cut down to a plain window number: 2^40 + 42 would pass as window 42.
    if (!parts || parts->elementId == 0 || parts->elementId > kWindowPart) return std::nullopt;
    const auto w = table.window(uint32_t(parts->elementId));
    // The window must belong to the process the token names; otherwise the element would fail the
    // same pid check in later calls.
    if (!w || w->pid != parts->pid) return std::nullopt;
    return windowElement(parts->pid, w->number);
}

Status AxBackend::setMessagingTimeout(const Element&, float) { return kAXErrorSuccess; }

AttributeResult AxBackend::copyAttribute(const Element& element, const QString& attribute)
{
    if (element.elementId() == 0) {
        if (attribute == kAXRoleAttribute) return {kAXErrorSuccess, Value(element.pid() ? kAXApplicationRole : kAXSystemWideRole)};
        if (!isAboutAppWindows(attribute)) return {kAXErrorAttributeUnsupported, {}};
        // Only for these: the list walks every window of every app.
        return applicationAttribute(element, attribute, appWindows(element.pid()));
    }
    // The pid is compared as well as the number, so an element whose number stands for another
    // process's window reads as invalid. This comes before the attribute's name is looked at: a
    // closed window answers invalid even for an unsupported attribute.
    const auto w = table.window(windowNumberOf(element));
    if (!w || w->pid != element.pid()) return {kAXErrorInvalidUIElement, {}};
    // Must come before the window's attributes, or the button would answer with its window's role
    // and title, as both share one record.
    if (isCloseButton(element)) {
        if (attribute == kAXRoleAttribute) return {kAXErrorSuccess, Value(kAXButtonRole)};
        if (attribute == kAXSubroleAttribute) return {kAXErrorSuccess, Value(kAXCloseButtonSubrole)};
        return {kAXErrorAttributeUnsupported, {}};
    }
    if (attribute == kAXRoleAttribute) return {kAXErrorSuccess, Value(kAXWindowRole)};
    if (attribute == kAXSubroleAttribute)
        return {kAXErrorSuccess, Value(w->layer == 0 ? kAXStandardWindowSubrole : kAXDialogSubrole)};
    if (attribute == kAXTitleAttribute) return {kAXErrorSuccess, Value(w->title)};
    // The same flag whose change makes windowChanged send the miniaturized and deminiaturized
    // notifications.
    if (attribute == kAXMinimizedAttribute) return {kAXErrorSuccess, Value(w->hidden)};
    if (attribute == kAXFullScreenAttribute) return {kAXErrorSuccess, Value(w->fullScreen)};
    if (attribute == kAXPositionAttribute) return {kAXErrorSuccess, Value(platform::ServerPoint{w->frame.x, w->frame.y})};
    if (attribute == kAXSizeAttribute) return {kAXErrorSuccess, Value(platform::Size{w->frame.width, w->frame.height})};
    if (attribute == kAXFrameAttribute) return {kAXErrorSuccess, Value(w->frame)};
    // The button exists only as an id; performAction turns a press on it into a close request for
    // the window.
    if (attribute == kAXCloseButtonAttribute)
        return {kAXErrorSuccess, Value(makeAxElement(w->pid, uint64_t(w->number) | kCloseButtonBit))};
    return {kAXErrorAttributeUnsupported, {}};
}

AttributeResult AxBackend::applicationAttribute(const Element& element, const QString& attribute,
                                                const std::vector<ClientWindow>& windows) const
{
    if (attribute == kAXWindowsAttribute) {
        ValueArray list;
        for (const ClientWindow& w : windows) list.emplace_back(windowElement(w.pid, w.number));
        return {kAXErrorSuccess, Value(std::move(list))};
    }
    if (attribute == kAXFocusedWindowAttribute || attribute == kAXMainWindowAttribute) {
        // The active window wins when it is this application's, else its frontmost window answers.
        // With windows 7 and 9, front to back, the answer is 9 while 9 is active and 7 while
        // another application's window is.
        const auto active = table.activeWindow();
        if (active && active->pid == element.pid()) return {kAXErrorSuccess, Value(windowElement(active->pid, active->number))};
        if (windows.empty()) return {kAXErrorNoValue, {}};
        return {kAXErrorSuccess, Value(windowElement(windows.front().pid, windows.front().number))};
    }
    if (attribute == kAXHiddenAttribute) return {kAXErrorSuccess, Value(windowServer.isApplicationHidden(element.pid()))};
    return {kAXErrorAttributeUnsupported, {}};
}

MultipleAttributesResult AxBackend::copyMultipleAttributes(const Element& element, const QStringList& attributes,
                                                           uint32_t options)
{
    if (element.elementId() == 0) {
        // The app's windows read once for all the attributes that answer from them, as one read.
        std::optional<std::vector<ClientWindow>> windows;
        return collectAttributes(attributes, options, [&](const QString& name) {
            if (!isAboutAppWindows(name)) return copyAttribute(element, name);
            // The optional keeps "not read yet" apart from "no windows", so an application without
            // windows is not listed again for each name, and a request for the role alone never
            // walks the list.
            if (!windows) windows = appWindows(element.pid());
            return applicationAttribute(element, name, *windows);
        });
    }
    {
        // A closed window fails the whole call once, rather than giving an error for each
        // attribute. The record is not passed on: copyAttribute looks the window up again for each
        // name.
        const auto w = table.window(windowNumberOf(element));
        if (!w || w->pid != element.pid()) return {kAXErrorInvalidUIElement, {}};
    }
    return collectAttributes(attributes, options, [&](const QString& name) { return copyAttribute(element, name); });
}

Status AxBackend::setAttribute(const Element& element, const QString& attribute, const Value& value)
{
    if (element.elementId() == 0) {
        if (attribute != kAXFrontmostAttribute && attribute != kAXHiddenAttribute) return kAXErrorAttributeUnsupported;
        const std::vector<ClientWindow> windows = appWindows(element.pid());
        // appWindows filters on the layer alone, so hidden windows in the table count here and an
        // application with all its windows hidden can still be unhidden.
        if (windows.empty()) return kAXErrorCannotComplete;
        // Unlike the other writes, this one passes on what activate reports. The front window
        // stands for the whole application.
        if (attribute == kAXFrontmostAttribute) return windowServer.activate(windows.front().number) ? 0 : kAXErrorFailure;
        const auto hide = value.asBool();
        if (!hide) return kAXErrorIllegalArgument;
        if (*hide) windowServer.hideApplication(element.pid());
        else windowServer.unhideApplication(element.pid());
        return kAXErrorSuccess;
    }
    const auto w = table.window(windowNumberOf(element));
    // A window missing from the table is an invalid element, while a close button is a valid one
    // with nothing to write.
    if (!w || w->pid != element.pid() || isCloseButton(element)) return w ? kAXErrorAttributeUnsupported : kAXErrorInvalidUIElement;
    if (attribute == kAXMinimizedAttribute) {
        const auto on = value.asBool();
        if (!on) return kAXErrorIllegalArgument;
        if (*on) windowServer.minimize(w->number);
        else windowServer.activate(w->number); // the window manager restores a minimized window it activates
        return kAXErrorSuccess;
    }
    if (attribute == kAXMainAttribute || attribute == kAXFocusedAttribute) {
        // Compares an optional, so both false and a value that is no boolean are refused: focus
        // can be given to a window, not taken away.
        if (value.asBool() != true) return kAXErrorIllegalArgument;
        windowServer.activate(w->number);
        return kAXErrorSuccess;
    }
    if (attribute == kAXFullScreenAttribute) {
        const auto on = value.asBool();
        if (!on) return kAXErrorIllegalArgument;
        constexpr uint32_t kRemove = 0, kAdd = 1;
        // The message's fields in order: the change to make, the state it concerns, a second state
        // (0 for none), the source, and an unused one.
        connection.sendToWindowManager(w->xid, Atom::netWmState,
                                       {*on ? kAdd : kRemove, connection.atom(Atom::netWmStateFullscreen), 0,
                                        kSourcePagerIndication, 0});
        return kAXErrorSuccess;
    }
    if (attribute == kAXPositionAttribute) {
        const auto p = value.asPoint();
        if (!p) return kAXErrorIllegalArgument;
        // The zero width and height are placeholders: without their flags the window manager
        // leaves the size alone.
        moveResize(*w, kMoveX | kMoveY, {int32_t(std::lround(p->x)), int32_t(std::lround(p->y)), 0, 0});
        return kAXErrorSuccess;
    }
    if (attribute == kAXSizeAttribute) {
        const auto s = value.asSize();
        if (!s || s->width <= 0 || s->height <= 0) return kAXErrorIllegalArgument;
        // The window manager sizes the client: the frame's own part (title bar, borders) comes off.
        const double frameWidth = w->frame.width - w->clientRect.width;
        // For a frame of 800 × 630 around a client of 796 × 600 the frame's part is 4 × 30, so
        // asking for 1000 × 700 sends 996 × 670.
        const double frameHeight = w->frame.height - w->clientRect.height;
        // A size smaller than the frame's own part is raised to 1: a height of 20 less 30 gives
        // -10, which moveResize's unsigned cast would turn into a huge number.
        moveResize(*w, kResizeWidth | kResizeHeight,
                   {0, 0, int32_t(std::max(1L, std::lround(s->width - frameWidth))),
                    int32_t(std::max(1L, std::lround(s->height - frameHeight)))});
        return kAXErrorSuccess;
    }
    return kAXErrorAttributeUnsupported;
}

void AxBackend::moveResize(const ClientWindow& w, uint32_t fields, std::array<int32_t, 4> rect)
{
    // Only the asked fields: a position written right after a size (or the other way round) must
    // not send back the other half from a table that has not seen the first write land yet.
    // North-west gravity puts the frame's outer corner on x, y.
    constexpr uint32_t kNorthWestGravity = 1, kFromPager = 2 << 12;
    // Gravity sits in the low byte, the field flags in bits 8 to 11 and the source from bit 12: a
    // move sends 0x2301, a resize 0x2C01. Negative coordinates keep their bits through the
    // unsigned cast, so -5 travels as 0xFFFFFFFB and is read back as signed.
    connection.sendToWindowManager(w.xid, Atom::netMoveresizeWindow,
                                   {kNorthWestGravity | kFromPager | fields, uint32_t(rect[0]), uint32_t(rect[1]),
                                    uint32_t(rect[2]), uint32_t(rect[3])});
}

Status AxBackend::performAction(const Element& element, const QString& action)
{
    if (element.elementId() == 0) return kAXErrorActionUnsupported;
    const auto w = table.window(windowNumberOf(element));
    if (!w || w->pid != element.pid()) return kAXErrorInvalidUIElement;
    // Each kind of element has its own verb: press closes through the button, close through the
    // window. The other pairings end as unsupported.
    const bool closes = isCloseButton(element) ? action == kAXPressAction : action == kAXCloseAction;
    if (closes) {
        // Only a request. Observers hear of the window's end through windowRemoved, once it has
        // left the table.
        connection.sendToWindowManager(w->xid, Atom::netCloseWindow, {XCB_CURRENT_TIME, kSourcePagerIndication, 0, 0, 0});
        return kAXErrorSuccess;
    }
    if (!isCloseButton(element) && action == kAXRaiseAction) {
        // On top of its desktop's windows; making it active is the front-process call's part.
        constexpr uint32_t kAbove = 0;
        // With no sibling named, "above" means above the whole stack.
        connection.sendToWindowManager(w->xid, Atom::netRestackWindow, {kSourcePagerIndication, XCB_NONE, kAbove, 0, 0});
        return kAXErrorSuccess;
    }
    return kAXErrorActionUnsupported;
}

PidResult AxBackend::getPid(const Element& element)
{
    // The pid is part of the element, so it is answered without the table, even after the window
    // has closed.
    if (element.isNull()) return {kAXErrorIllegalArgument, 0};
    return {kAXErrorSuccess, element.pid()};
}

WindowResult AxBackend::getWindow(const Element& element)
{
    // The application and a close button are valid elements that are not windows, hence a plain
    // failure rather than an invalid element.
    if (element.elementId() == 0 || isCloseButton(element)) return {kAXErrorFailure, 0};
    const auto w = table.window(windowNumberOf(element));
    if (!w || w->pid != element.pid()) return {kAXErrorInvalidUIElement, 0};
    return {kAXErrorSuccess, w->number};
}

std::optional<Value> AxBackend::valueCreate(const Value& value)
{
    // Only geometry is accepted, and it comes back unchanged because a Value already carries its
    // type.
    if (value.asPoint() || value.asSize() || value.asRect()) return value;
    return std::nullopt;
}

ObserverResult AxBackend::createObserver(int32_t pid, ObserverCallback callback)
{
    if (pid <= 0 || !callback) return {kAXErrorIllegalArgument, {}};
    return {kAXErrorSuccess, Observer(std::make_shared<ObserverState>(pid, std::move(callback), registry))};
}

Status AxBackend::addNotification(const Observer& observer, const Element& element, const QString& notification,
                                  void* refcon)
{
    auto* state = dynamic_cast<ObserverState*>(observer.get());
    if (!state || element.isNull()) return kAXErrorIllegalArgument;
    // Application elements skip the lookup, so a process can be watched for its first window
    // before it has one.
    if (element.elementId() != 0) {
        const auto w = table.window(windowNumberOf(element));
        if (!w || w->pid != element.pid()) return kAXErrorInvalidUIElement;
    }
    std::lock_guard lock(registry->mutex);
    std::vector<Registration>& onElement = registry->byElement[element];
    // The refcon is not compared: registering again with another one is refused and the first
    // stays. A refusal leaves no empty list behind, since a duplicate means the list already had
    // an entry.
    for (const Registration& r : onElement)
        if (r.observer == state && r.notification == notification) return kAXErrorNotificationAlreadyRegistered;
    onElement.push_back({state, element, notification, refcon});
    return kAXErrorSuccess;
}

Status AxBackend::removeNotification(const Observer& observer, const Element& element, const QString& notification)
{
    std::lock_guard lock(registry->mutex);
    const auto onElement = registry->byElement.find(element);
    if (onElement == registry->byElement.end()) return kAXErrorNotificationNotRegistered;
    const auto removed = std::erase_if(onElement->second, [&](const Registration& r) {
        return r.observer == observer.get() && r.notification == notification;
    });
    // Keeps the rule that no element stays in the map without registrations.
    if (onElement->second.empty()) registry->byElement.erase(onElement);
    return removed ? kAXErrorSuccess : kAXErrorNotificationNotRegistered;
}

void AxBackend::addToMainRunLoop(const Observer& observer)
{
    if (auto* state = dynamic_cast<ObserverState*>(observer.get())) state->running = true;
}

void AxBackend::removeFromMainRunLoop(const Observer& observer)
{
    if (auto* state = dynamic_cast<ObserverState*>(observer.get())) state->running = false;
}

void AxBackend::notify(const Element& registeredOn, const QString& notification, const Element& about)
{
    // Collected under the lock and called after it: a callback may add or remove registrations, or
    // drop an observer's last handle, each of which locks this non-recursive mutex. The shared
    // pointers keep the observers alive until their calls are done.
    std::vector<std::pair<std::shared_ptr<ObserverState>, void*>> targets;
    {
        std::lock_guard lock(registry->mutex);
        const auto onElement = registry->byElement.find(registeredOn);
        if (onElement == registry->byElement.end()) return;
        for (const Registration& r : onElement->second) {
            // The raw pointer can be read here because an observer's destructor must take this
            // lock to remove its entries before it can finish.
            if (r.notification != notification || !r.observer->running) continue;
            // An observer whose last handle is going (its destructor waits for this lock) is skipped.
            if (auto self = r.observer->weak_from_this().lock()) targets.emplace_back(std::move(self), r.refcon);
        }
    }
    // The callback is given the element concerned, which may differ from the one registered on: a
    // creation is registered on the application but hands over the new window.
    for (auto& [state, refcon] : targets) state->callback(Observer(state), about, notification, refcon);
}

void AxBackend::windowAdded(const ClientWindow& w)
{
    // The same layer test as appWindows, so a window announced here is one the windows attribute
    // can list. Pid 0 would make the system-wide element.
    if (w.pid <= 0 || w.layer != 0) return;
    notify(createApplication(w.pid), kAXWindowCreatedNotification, windowElement(w.pid, w.number));
}

void AxBackend::windowRemoved(const ClientWindow& w)
{
    const Element gone = windowElement(w.pid, w.number);
    // Notify first, as erasing drops the very registrations it looks up, and before taking the
    // lock, as notify takes it too.
    notify(gone, kAXUIElementDestroyedNotification, gone);
    std::lock_guard lock(registry->mutex);
    registry->byElement.erase(gone);
}

void AxBackend::windowChanged(const ClientWindow& before, const ClientWindow& after)
{
    // Title, frame and full-screen changes pass silently; only a flip of hidden is told, false to
    // true as miniaturized and back as deminiaturized.
    if (before.hidden == after.hidden) return;
    const Element window = windowElement(after.pid, after.number);
    notify(window, after.hidden ? kAXWindowMiniaturizedNotification : kAXWindowDeminiaturizedNotification, window);
}

} // namespace velmor::x11
