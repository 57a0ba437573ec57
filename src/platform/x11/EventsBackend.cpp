#include "platform/x11/EventsBackend.h"

#include "platform/Diagnostics.h"
#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "platform/x11/Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xinput.h>
// xcb/xkb.h names a member "explicit", a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace velmor::x11 {

using namespace events;

namespace {

// The lock variants each chord is grabbed with, so that CapsLock or NumLock on changes nothing.
std::vector<uint16_t> lockVariants(uint16_t numLock)
{
    return {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};
}

bool wants(EventMask mask, EventType type) { return type < 64 && (mask & eventMask(type)) != 0; }

// How long the window manager gets to map and focus a window of ours before we look.
constexpr dispatch::Seconds kFocusSettleDelay = 0.15;
// How often a window is asked for before we give up: openbox may let a request for a window it
// mapped unfocused pass unheeded, and honour the next.
constexpr int kFocusRequests = 5;
// How many parents up from the focus our window may be.
constexpr int kMaxFocusDepth = 8;

} // namespace

EventsBackend::EventsBackend(Connection& connection) : connection(connection)
{
    hasOwnFocus = [] {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::focusWindow();
    };
}

EventsBackend::~EventsBackend()
{
    if (focusCheck) focusCheck->cancel();
    if (held) releaseKeyboard();
    for (const auto& [ref, r] : registrations) ungrab(r);
    connection.flush();
}

void EventsBackend::start()
{
    if (keyboard) return;
    xcb_connection_t* c = connection.raw();
    auto map = std::make_unique<KeyboardMap>(c);
    {
        std::lock_guard lock(stateMutex);
        keyboard = std::move(map);
    }
    if (keyboard->loaded()) {
        // A held key then repeats as presses only, without a release before each.
        std::free(xcb_xkb_per_client_flags_reply(
            c,
            xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        followModifiers();
    } else {
        platform::report(QStringLiteral("[X11] 无法读取键盘映射 (XKB)，全局快捷键不可用"));
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
        xi && xi->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr) : nullptr,
        &std::free);
    if (version && version->major_version >= 2) {
        inputOpcode = xi->major_opcode;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(c, connection.root(), 1, &raw.head);
    } else {
        platform::report(QStringLiteral("[X11] 服务器没有 XInput 2，收不到其他应用的按键"));
    }
    connection.flush();
}

// --- Keyboard and pointer state ---

void EventsBackend::followModifiers()
{
    xcb_connection_t* c = connection.raw();
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present) return;
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_MODIFIER_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_MODIFIER_STATE;
    xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details);
    // Read after the selection: a change between the two comes as a notice older than this read,
    // which handle() then passes over.
    const xcb_xkb_get_state_cookie_t asked = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
    std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(xcb_xkb_get_state_reply(c, asked, nullptr),
                                                                          &std::free);
    if (!state) return;
    modifierState = state->mods;
    modifierStateRead = uint16_t(asked.sequence);
    xkbEvent = xkb->first_event;
}

ModifierFlags EventsBackend::currentModifierFlags()
{
    if (xkbEvent != 0) return flagsOfState(modifierState.load());
    xcb_connection_t* c = connection.raw();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr), &std::free);
    if (!pointer) return 0;
    return flagsOfState(pointer->mask);
}

ModifierFlags EventsBackend::flagsOfState(uint16_t state)
{
    std::lock_guard lock(stateMutex);
    return keyboard ? keyboard->flagsOfState(state) : 0;
}

platform::ScreenPoint EventsBackend::mouseLocation()
{
    xcb_connection_t* c = connection.raw();
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr), &std::free);
    if (!pointer) return {};
    // Server coordinates start at the primary screen's top-left corner.
    QPoint origin;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    return screens::toScreen(platform::ServerPoint{double(pointer->root_x - origin.x()), double(pointer->root_y - origin.y())});
}

// --- Hot keys ---

OSStatus EventsBackend::installHotKeyHandler(HotKeyHandler h)
{
    handler = std::move(h);
    return noErr;
}

HotKeyRegistration EventsBackend::registerHotKey(uint32_t keyCode, uint32_t carbonModifiers, HotKeyID id)
{
    HotKeyRegistration result;
    const uint32_t chordModifiers = carbonModifiers & (kCarbonCmdKey | kCarbonShiftKey | kCarbonOptionKey | kCarbonControlKey);
    for (const auto& [ref, r] : registrations)
        if (r.keyCode == keyCode && r.carbonModifiers == chordModifiers) {
            result.status = eventHotKeyExistsErr;
            return result;
        }
    const auto symbol = keyCode <= 0xFFFF ? keySymbolForKeyCode(KeyCode(keyCode)) : std::nullopt;
    Registration r;
    if (keyboard && symbol) r.keycodes = keyboard->keycodesFor(*symbol);
    if (r.keycodes.empty()) {
        // No key of this keyboard makes it: nothing could ever press it.
        result.status = eventHotKeyExistsErr;
        return result;
    }
    r.keyCode = keyCode;
    r.carbonModifiers = chordModifiers;
    r.id = id;
    r.modifiers = keyboard->modifiersFromCarbon(chordModifiers);

    xcb_connection_t* c = connection.raw();
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : r.keycodes)
        for (uint16_t lockBits : lockVariants(keyboard->numLockMask()))
            cookies.push_back(xcb_grab_key_checked(c, 1, connection.root(), uint16_t(r.modifiers | lockBits), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true; // BadAccess: another client grabs it
            std::free(error);
        }
    if (refused) {
        ungrab(r);
        connection.flush();
        result.status = eventHotKeyExistsErr;
        return result;
    }
    r.ref = HotKeyRef{nextRef++};
    result.ref = r.ref;
    registrations.emplace(r.ref.value, std::move(r));
    return result;
}

void EventsBackend::ungrab(const Registration& r)
{
    for (xcb_keycode_t keycode : r.keycodes)
        for (uint16_t lockBits : lockVariants(keyboard->numLockMask()))
            xcb_ungrab_key(connection.raw(), keycode, connection.root(), uint16_t(r.modifiers | lockBits));
}

OSStatus EventsBackend::unregisterHotKey(HotKeyRef ref)
{
    auto it = registrations.find(ref.value);
    if (it == registrations.end()) return -50; // paramErr: a reference the system does not know
    ungrab(it->second);
    connection.flush();
    for (auto down = hotKeysDown.begin(); down != hotKeysDown.end();)
        down = down->second == ref.value ? hotKeysDown.erase(down) : std::next(down);
    registrations.erase(it);
    return noErr;
}

const EventsBackend::Registration* EventsBackend::matching(xcb_keycode_t keycode, uint16_t state) const
{
    if (!keyboard) return nullptr;
    const uint16_t chord = state & keyboard->chordMask();
    for (const auto& [ref, r] : registrations)
        if (r.modifiers == chord && std::find(r.keycodes.begin(), r.keycodes.end(), keycode) != r.keycodes.end())
            return &r;
    return nullptr;
}

void EventsBackend::sendHotKey(uint32_t kind, const Registration& r)
{
    if (!handler) return;
    const HotKeyHandler h = handler; // the handler may replace itself
    h(HotKeyEvent(kind, r.id));
}

// --- Events ---

void EventsBackend::handle(const xcb_generic_event_t& event)
{
    const uint8_t type = event.response_type & 0x7F;
    if (xkbEvent != 0 && type == xkbEvent) {
        const auto& notify = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        if (notify.xkbType == XCB_XKB_STATE_NOTIFY && int16_t(uint16_t(notify.sequence - modifierStateRead)) >= 0)
            modifierState = notify.mods;
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        if (type == XCB_KEY_PRESS) userTime = reinterpret_cast<const xcb_key_press_event_t&>(event).time;
        coreKey(type == XCB_KEY_PRESS, reinterpret_cast<const xcb_key_press_event_t&>(event));
        return;
    }
    if (type != XCB_GE_GENERIC || inputOpcode == 0) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != inputOpcode) return;
    if (generic.event_type == XCB_INPUT_RAW_KEY_PRESS || generic.event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        const bool press = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
        if (press) userTime = raw.time;
        const auto keycode = xcb_keycode_t(raw.detail);
        rawKey(press, keycode, (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0);
        // A hot key's core release may never reach us: a press that came while an earlier grab of
        // ours still held the keyboard activated no passive grab, so once we let go, its release
        // goes to the focused app. The raw release comes whoever holds the keyboard, and first.
        if (!press && hotKeysDown.count(keycode) > 0) {
            releasedByRaw.insert(keycode);
            releaseHotKey(keycode);
        }
    }
}

std::optional<AppEvent> EventsBackend::appEvent(bool press, xcb_keycode_t keycode, ModifierFlags before, bool repeat) const
{
    const auto code = keyboard ? keyboard->keyCodeOf(keycode) : std::nullopt;
    if (!code) return std::nullopt;
    AppEvent e;
    e.keyCode = *code;
    e.isARepeat = repeat;
    if (const ModifierFlags flag = modifierFlagOfKey(*code)) {
        e.type = kEventFlagsChanged;
        e.modifierFlags = press ? (before | flag) : (before & ~flag);
        if (flag == kCapsLockFlag) e.modifierFlags = before ^ (press ? flag : 0); // a toggle
    } else {
        e.type = press ? kEventKeyDown : kEventKeyUp;
        e.modifierFlags = before;
    }
    return e;
}

std::optional<QPoint> EventsBackend::pointerAtRecentPress() const
{
    if (!pressPointer || dispatch::uptime() - pressPointer->second > kPressPointerLifetime) return std::nullopt;
    return pressPointer->first;
}

void EventsBackend::coreKey(bool press, const xcb_key_press_event_t& key)
{
    const xcb_keycode_t keycode = key.detail;
    if (press) pressPointer = std::pair(QPoint(key.root_x, key.root_y), dispatch::uptime());
    // A hot key's release goes to its owner, whoever holds the keyboard by then.
    if (auto down = hotKeysDown.find(keycode); down != hotKeysDown.end()) {
        if (press) return; // a repeat of the chord held down
        releaseHotKey(keycode);
        return;
    }
    // The raw release told it already.
    if (press) releasedByRaw.erase(keycode);
    else if (releasedByRaw.erase(keycode) > 0) return;
    if (held) {
        const bool repeat = press && heldDown.count(keycode) > 0;
        if (press) heldDown.insert(keycode);
        else heldDown.erase(keycode);
        auto e = appEvent(press, keycode, keyboard->flagsOfState(key.state), repeat);
        if (!e) return;
        const auto passed = passLocalMonitors(*e);
        if (passed && toKeyWindow) toKeyWindow(*passed);
        return;
    }
    if (!press) return;
    if (const Registration* r = matching(keycode, key.state)) {
        hotKeysDown[keycode] = r->ref.value;
        sendHotKey(kEventHotKeyPressed, *r);
    }
}

void EventsBackend::releaseHotKey(xcb_keycode_t keycode)
{
    auto down = hotKeysDown.find(keycode);
    if (down == hotKeysDown.end()) return;
    auto r = registrations.find(down->second);
    hotKeysDown.erase(down);
    if (r != registrations.end()) sendHotKey(kEventHotKeyReleased, r->second);
}

void EventsBackend::rawKey(bool press, xcb_keycode_t keycode, bool repeat)
{
    if (!keyboard) return;
    ModifierFlags before = 0;
    for (xcb_keycode_t down : rawDown)
        if (const auto code = keyboard->keyCodeOf(down)) before |= modifierFlagOfKey(*code);
    if (press) rawDown.insert(keycode);
    else rawDown.erase(keycode);
    const auto e = appEvent(press, keycode, before, repeat);
    if (!e) return;
    toListenOnlyTaps(*e);

    // A hot key reaches no application; while we hold the keyboard, or one of our windows has the
    // focus, the key is ours and goes the local way.
    bool hotKey = false;
    if (press && e->type == kEventKeyDown) {
        const uint32_t chord = carbonModifiers(before);
        for (const auto& [ref, r] : registrations)
            if (r.carbonModifiers == chord && std::find(r.keycodes.begin(), r.keycodes.end(), keycode) != r.keycodes.end())
                hotKey = true;
        if (hotKey) rawTakenByHotKey.insert(keycode);
    } else if (!press && rawTakenByHotKey.erase(keycode) > 0) {
        hotKey = true;
    }
    if (hotKey || held || (hasOwnFocus && hasOwnFocus())) return;
    toGlobalMonitors(*e);
}

void EventsBackend::toGlobalMonitors(const AppEvent& event)
{
    const auto order = monitors;
    for (const auto& m : order)
        if (!m->removed && m->global && wants(m->mask, event.type)) m->globalHandler(event);
}

void EventsBackend::toListenOnlyTaps(const AppEvent& event)
{
    std::vector<std::pair<TapID, TapCallback>> receiving;
    for (const auto& t : taps)
        if (t->enabled && t->inRunLoop && wants(t->mask, event.type)) receiving.emplace_back(t->id, t->callback);
    for (const auto& [id, callback] : receiving) {
        if (!tap(id)) continue; // released by an earlier callback
        TapEvent e;
        e.type = event.type;
        e.keyCode = event.keyCode;
        e.autorepeat = event.isARepeat;
        e.flags = event.modifierFlags;
        (void)callback(event.type, e); // listen-only: the answer changes nothing
    }
}

// --- Taps ---

std::optional<TapID> EventsBackend::tapCreate(TapLocation, TapPlacement placement, TapOptions options, EventMask mask,
                                              TapCallback callback)
{
    if (options != TapOptions::listenOnly) {
        // X11 lets no client swallow another's keys before they are delivered.
        if (!reportedNoActiveTaps) {
            reportedNoActiveTaps = true;
            platform::report(QStringLiteral("[X11] 不支持可拦截按键的事件监听：⌘Tab 改用全局快捷键，分屏弹窗的快捷键经面板的键盘独占送达"));
        }
        return std::nullopt;
    }
    auto t = std::make_unique<Tap>();
    t->id = nextTap++;
    t->mask = mask;
    t->callback = std::move(callback);
    const TapID id = t->id;
    if (placement == TapPlacement::headInsert) taps.insert(taps.begin(), std::move(t));
    else taps.push_back(std::move(t));
    return id;
}

EventsBackend::Tap* EventsBackend::tap(TapID id)
{
    for (const auto& t : taps)
        if (t->id == id) return t.get();
    return nullptr;
}

bool EventsBackend::tapCreateRunLoopSource(TapID id)
{
    Tap* t = tap(id);
    if (t) t->hasSource = true;
    return t != nullptr;
}

void EventsBackend::tapEnable(TapID id, bool enabled)
{
    if (Tap* t = tap(id)) t->enabled = enabled;
}

bool EventsBackend::tapIsEnabled(TapID id)
{
    const Tap* t = tap(id);
    return t && t->enabled;
}

void EventsBackend::runLoopAddSource(TapID id)
{
    if (Tap* t = tap(id); t && t->hasSource) t->inRunLoop = true;
}

void EventsBackend::runLoopRemoveSource(TapID id)
{
    if (Tap* t = tap(id)) t->inRunLoop = false;
}

void EventsBackend::runLoopSourceInvalidate(TapID id)
{
    if (Tap* t = tap(id)) {
        t->inRunLoop = false;
        t->hasSource = false;
    }
}

void EventsBackend::tapRelease(TapID id)
{
    taps.erase(std::remove_if(taps.begin(), taps.end(), [id](const auto& t) { return t->id == id; }), taps.end());
}

// --- Monitors ---

std::optional<MonitorID> EventsBackend::addGlobalMonitor(EventMask mask, GlobalMonitorHandler h)
{
    auto m = std::make_shared<Monitor>();
    m->id = nextMonitor++;
    m->global = true;
    m->mask = mask;
    m->globalHandler = std::move(h);
    monitors.push_back(m);
    return m->id;
}

std::optional<MonitorID> EventsBackend::addLocalMonitor(EventMask mask, LocalMonitorHandler h)
{
    auto m = std::make_shared<Monitor>();
    m->id = nextMonitor++;
    m->mask = mask;
    m->localHandler = std::move(h);
    monitors.push_back(m);
    return m->id;
}

void EventsBackend::removeMonitor(MonitorID id)
{
    auto it = std::find_if(monitors.begin(), monitors.end(), [id](const auto& m) { return m->id == id; });
    if (it == monitors.end()) return;
    (*it)->removed = true;
    monitors.erase(it);
}

std::optional<AppEvent> EventsBackend::passLocalMonitors(const AppEvent& event)
{
    AppEvent current = event;
    const auto order = monitors;
    for (const auto& m : order) {
        if (m->removed || m->global || !wants(m->mask, current.type)) continue;
        std::optional<AppEvent> next = m->localHandler(current);
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

// --- The keyboard while a panel is key ---

bool EventsBackend::holdKeyboard(std::function<void(const AppEvent&)> sink)
{
    toKeyWindow = std::move(sink);
    if (held) return true;
    // The panel that asks maps right after: the grab goes out first, and its answer is read on the
    // next turn, so that a key pressed as soon as the panel shows is already ours and the map never
    // waits a round trip for it.
    xcb_connection_t* c = connection.raw();
    pendingGrab = xcb_grab_keyboard(c, 0, connection.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    connection.flush();
    held = true;
    // Keys already down (the chord's modifier) are not repeats of ours.
    heldDown.clear();
    grabAnswer = dispatch::WorkItem::create([this] { readGrabAnswer(); });
    dispatch::main().async(grabAnswer);
    return true;
}

void EventsBackend::readGrabAnswer()
{
    grabAnswer.reset();
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(connection.raw(), pendingGrab, nullptr), &std::free);
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) return;
    held = false;
    heldDown.clear();
    toKeyWindow = nullptr;
    platform::report(QStringLiteral("[X11] 无法独占键盘 (status=%1)，面板收不到按键").arg(reply ? int(reply->status) : -1));
}

void EventsBackend::releaseKeyboard()
{
    toKeyWindow = nullptr;
    if (!held) return;
    dropGrabAnswer();
    held = false;
    heldDown.clear();
    xcb_ungrab_keyboard(connection.raw(), XCB_CURRENT_TIME);
    connection.flush();
}

void EventsBackend::dropGrabAnswer()
{
    if (!grabAnswer) return;
    grabAnswer->cancel();
    grabAnswer.reset();
    // Whatever it answers, the ungrab that follows undoes it; the reply is not kept.
    xcb_discard_reply(connection.raw(), pendingGrab.sequence);
}

// --- Focus of our windows ---

void EventsBackend::ensureFocus(uint64_t nativeWindow) { checkFocus(xcb_window_t(nativeWindow), kFocusRequests); }

void EventsBackend::checkFocus(xcb_window_t window, int requestsLeft)
{
    if (focusCheck) focusCheck->cancel();
    focusCheck = dispatch::WorkItem::create([this, window, requestsLeft] {
        if (!takeFocusIfRefused(window) && requestsLeft > 1) checkFocus(window, requestsLeft - 1);
    });
    dispatch::main().asyncAfter(kFocusSettleDelay, focusCheck);
}

bool EventsBackend::takeFocusIfRefused(xcb_window_t window)
{
    xcb_connection_t* c = connection.raw();
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return true; // closed meanwhile
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    // The focus may sit on a child of the window (a toolkit's focus proxy).
    xcb_window_t at = focus ? focus->focus : xcb_window_t(XCB_NONE);
    for (int depth = 0; depth < kMaxFocusDepth && at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
        if (at == window) return true;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr),
                                                                          &std::free);
        if (!tree || tree->parent == XCB_NONE) break;
        at = tree->parent;
    }
    platform::report(QStringLiteral("[X11] 窗口管理器没有把焦点交给窗口 0x%1，以用户操作再次请求激活 time=%2")
                         .arg(window, 0, 16)
                         .arg(userTime));
    // Source 2: a request on the user's behalf, which focus-stealing prevention lets through.
    constexpr uint32_t kSourceUserAction = 2;
    connection.sendToWindowManager(window, Atom::netActiveWindow, {kSourceUserAction, userTime, XCB_NONE, 0, 0});
    connection.flush();
    return false;
}

} // namespace velmor::x11
