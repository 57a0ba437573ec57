#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/events/LocalMonitorPass.h"
#include "platform/events/Service.h"
#include "platform/screens/KeyboardHolder.h"
#include "platform/x11/KeyboardMap.h"

#include <QPoint>

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor::x11 {

class Connection;

// Input over X11, from the desktop's own connection.
// - Hot keys are passive key grabs on the root: a code's key symbol on every key code that produces
//   it, ⌘ ⌥ ⌃ ⇧ as Super, Alt, Control and Shift, each grabbed again with CapsLock, NumLock and both
//   on, so that a lock changes nothing. A chord held by another client (the window manager's
//   Alt+Tab) is refused as taken, with every variant granted on the way released again. The keys
//   repeat as presses only (XKB detectable auto-repeat): a press of a chord already down is dropped.
// - While one of our key panels is up the keyboard is grabbed from the same connection (the server
//   refuses a second client while our passive grab is active): every press and release goes through
//   our local monitors to the key window, the focused app gets none, and the window manager's
//   active window stays.
// - Other apps' keys come as XInput 2 raw events: our global monitors get key down, key up and
//   flags changed, and listen-only taps see key downs. Active taps, which would swallow at the device
//   level, are refused, as the system refuses them without the Accessibility permission.
// - Our own windows' keys reach local monitors through events::passLocalMonitors (the Qt windowing).
// - The modifiers held now are followed through XKB's state notices, in order with the key events
//   handled so far; without XKB each question about them is a round trip.
// Main thread, but for currentModifierFlags().
class EventsBackend final : public events::Service,
                            public events::LocalMonitorPass,
                            public screens::KeyboardHolder {
public:
    explicit EventsBackend(Connection& connection);
    ~EventsBackend() override;
    EventsBackend(const EventsBackend&) = delete;
    EventsBackend& operator=(const EventsBackend&) = delete;

    // Reads the keyboard and asks for raw key events; once, before events are handled.
    void start();
    // An event of the desktop's connection; ignores what is not input.
    void handle(const xcb_generic_event_t& event);

    // --- events::Service ---
    events::ModifierFlags currentModifierFlags() override;
    // The device-independent flags of an event's state; none before start().
    events::ModifierFlags flagsOfState(uint16_t state);
    platform::ScreenPoint mouseLocation() override;
    events::OSStatus installHotKeyHandler(events::HotKeyHandler handler) override;
    events::HotKeyRegistration registerHotKey(uint32_t keyCode, uint32_t carbonModifiers, events::HotKeyID id) override;
    events::OSStatus unregisterHotKey(events::HotKeyRef ref) override;
    std::optional<events::TapID> tapCreate(events::TapLocation location, events::TapPlacement placement,
                                           events::TapOptions options, events::EventMask mask,
                                           events::TapCallback callback) override;
    bool tapCreateRunLoopSource(events::TapID tap) override;
    void tapEnable(events::TapID tap, bool enabled) override;
    bool tapIsEnabled(events::TapID tap) override;
    void runLoopAddSource(events::TapID tap) override;
    void runLoopRemoveSource(events::TapID tap) override;
    void runLoopSourceInvalidate(events::TapID tap) override;
    void tapRelease(events::TapID tap) override;
    std::optional<events::MonitorID> addGlobalMonitor(events::EventMask mask, events::GlobalMonitorHandler handler) override;
    std::optional<events::MonitorID> addLocalMonitor(events::EventMask mask, events::LocalMonitorHandler handler) override;
    void removeMonitor(events::MonitorID monitor) override;

    // --- events::LocalMonitorPass ---
    std::optional<events::AppEvent> passLocalMonitors(const events::AppEvent& event) override;

    // --- screens::KeyboardHolder ---
    bool holdKeyboard(std::function<void(const events::AppEvent&)> toKeyWindow) override;
    void releaseKeyboard() override;
    // True from the grab's request on, until the display's refusal is read (the turn after).
    bool holdsKeyboard() const { return held; }
    // Checks once the window manager had time to act; the request names the time of the user's
    // last key press (the action that asked for the window), or none before the first.
    void ensureFocus(uint64_t nativeWindow) override;

    // Whether our application has a focused window of its own (its keys come through Qt then, not
    // as another app's); the Qt windowing's answer by default.
    void setOwnFocus(std::function<bool()> ownFocus) { hasOwnFocus = std::move(ownFocus); }

    // Where the pointer was, in root coordinates, when the latest key of ours (a hot key, or a key
    // while we hold the keyboard) was pressed, if that was less than kPressPointerLifetime ago: the
    // place a press opens its panel at, known without asking the server. Main thread.
    std::optional<QPoint> pointerAtRecentPress() const;
    static constexpr dispatch::Seconds kPressPointerLifetime = 1.0;

private:
    struct Registration {
        events::HotKeyRef ref;
        uint32_t keyCode = 0;
        uint32_t carbonModifiers = 0;
        events::HotKeyID id;
        std::vector<xcb_keycode_t> keycodes;
        uint16_t modifiers = 0; // core state bits
    };
    struct Tap {
        events::TapID id = 0;
        events::EventMask mask = 0;
        events::TapCallback callback;
        bool enabled = true;
        bool hasSource = false;
        bool inRunLoop = false;
    };
    struct Monitor {
        events::MonitorID id = 0;
        bool global = false;
        events::EventMask mask = 0;
        events::GlobalMonitorHandler globalHandler;
        events::LocalMonitorHandler localHandler;
        bool removed = false;
    };

    void ungrab(const Registration& r);
    const Registration* matching(xcb_keycode_t keycode, uint16_t state) const;
    void coreKey(bool press, const xcb_key_press_event_t& key);
    void rawKey(bool press, xcb_keycode_t keycode, bool repeat);
    void sendHotKey(uint32_t kind, const Registration& r);
    // A hot key down is up again: its owner hears the release.
    void releaseHotKey(xcb_keycode_t keycode);
    // A key event as our application sees it; none for a key without a code of ours.
    std::optional<events::AppEvent> appEvent(bool press, xcb_keycode_t keycode, events::ModifierFlags before,
                                             bool repeat) const;
    void toGlobalMonitors(const events::AppEvent& event);
    void toListenOnlyTaps(const events::AppEvent& event);
    Tap* tap(events::TapID id);
    // Reads the keyboard's modifiers and follows them through XKB's state notices from now on.
    void followModifiers();
    // Looks after the window manager's delay, up to `requestsLeft` times while the focus is elsewhere.
    void checkFocus(xcb_window_t window, int requestsLeft);
    // True when the window has the focus (or is gone); else asks for it and answers false.
    bool takeFocusIfRefused(xcb_window_t window);
    // The display's answer to the keyboard's grab: a refusal lets go of the hold, with a log line.
    void readGrabAnswer();
    // Forgets the answer still to come (the hold is let go before it was read).
    void dropGrabAnswer();

    Connection& connection;
    std::unique_ptr<KeyboardMap> keyboard;
    uint8_t inputOpcode = 0; // XInput's major opcode; 0 without XInput 2
    events::HotKeyHandler handler;
    std::map<uint64_t, Registration> registrations;
    uint64_t nextRef = 1;
    std::map<xcb_keycode_t, uint64_t> hotKeysDown; // a hot key's press: its release goes to the handler too
    std::set<xcb_keycode_t> releasedByRaw;          // hot keys whose raw release came: their core one is dropped
    std::set<xcb_keycode_t> rawDown;                // keys down as the raw events tell
    std::set<xcb_keycode_t> rawTakenByHotKey;       // raw presses that were a hot key: not another app's
    std::set<xcb_keycode_t> heldDown;               // keys down while we hold the keyboard
    std::vector<std::unique_ptr<Tap>> taps;
    events::TapID nextTap = 1;
    bool reportedNoActiveTaps = false;
    std::vector<std::shared_ptr<Monitor>> monitors;
    events::MonitorID nextMonitor = 1;
    bool held = false;
    xcb_timestamp_t userTime = XCB_CURRENT_TIME; // the last key press's
    std::optional<std::pair<QPoint, double>> pressPointer; // the last core key press's, and its uptime
    dispatch::WorkItemPtr focusCheck;
    xcb_grab_keyboard_cookie_t pendingGrab{};
    dispatch::WorkItemPtr grabAnswer; // reads pendingGrab's reply on the turn after the grab went out
    std::function<void(const events::AppEvent&)> toKeyWindow;
    std::function<bool()> hasOwnFocus;
    std::mutex stateMutex; // currentModifierFlags() reads the map from any thread
    // The keyboard's modifiers as the XKB extension's notices tell, so that asking for them (the
    // release watchdog does, several times a second while a panel is up) costs no round trip; read
    // from any thread. Without XKB (xkbEvent 0) they are asked of the server each time.
    std::atomic<uint16_t> modifierState{0};
    uint16_t modifierStateRead = 0; // the sequence number of the request that read them first
    uint8_t xkbEvent = 0;           // the XKB extension's event code once its notices come
};

} // namespace velmor::x11
