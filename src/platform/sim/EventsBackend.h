#pragma once
#include "platform/Value.h"
#include "platform/events/KeyChord.h"
#include "platform/events/LocalMonitorPass.h"
#include "platform/events/Service.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace velmor::dispatch {
class WorkItem;
}

namespace velmor::sim {

class Desktop;

// The simulated keyboard and mouse, and the input services behind them: hot keys (ours and other
// apps'), event taps and event monitors. Scripted input travels the real platform's way: taps
// (head-inserted first; an active tap may swallow), hot keys of every process, then the key
// application (ours: local monitors in installation order, then our windows; another app's: our
// global monitors get a copy, key events only while trusted). Every event's fate is kept for tests
// and the scenario runner's key trace; registrations, taps and monitors go to the call recorder.
//
// Our application is the key application while it is active or while one of our non-activating
// panels is key; its key events go to our key window. A mouse event goes to what lies under the
// pointer: our panels above the normal level first (ours in use stand above the Dock), the Dock's
// band, then, while we are active, our normal windows, then other apps' windows, then (while we
// are not) our normal windows, else the desktop. A
// button's dragged and up events go to our window that took its down. A mouse-down on one of our
// activating windows while we are not active activates us first: our application then handles it,
// and every event after it, once the activation's notification was posted on main.
//
// Threads: scripting and every callback on main; reads of the state on any thread.
class EventsBackend final : public events::Service, public events::LocalMonitorPass {
public:
    explicit EventsBackend(Desktop& desktop);
    ~EventsBackend() override;

    // --- events::Service ---
    events::ModifierFlags currentModifierFlags() override;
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

    // --- Keyboard (main thread) ---
    // A key goes down with the modifiers held now. The last key pressed repeats while held: after
    // "InitialKeyRepeat", then every "KeyRepeat" (sixtieths of a second, global defaults; 25 and 6).
    void keyDown(events::KeyCode code);
    void keyUp(events::KeyCode code);
    // Modifier keys go down or up one by one, each a flags-changed event.
    void pressModifiers(events::ModifierFlags flags);
    void releaseModifiers(events::ModifierFlags flags);
    // The modifier state becomes exactly these flags (releases first, then presses).
    void setModifiers(events::ModifierFlags flags);
    // Modifiers, key down, key up, then the modifiers that were not held before.
    void pressKey(const events::KeyChord& chord);
    // A media key (brightness, play, …) pressed and released: two system-defined events.
    void mediaKey(int keyType);
    bool isKeyHeld(events::KeyCode code) const;

    // --- Mouse (main thread; server coordinates) ---
    // A move while the left button is held is a left-dragged event.
    enum class MouseButton { left, right, other };
    void moveMouse(platform::ServerPoint point);
    void mouseDown(platform::ServerPoint point, MouseButton button = MouseButton::left);
    void mouseUp(platform::ServerPoint point, MouseButton button = MouseButton::left);
    void click(platform::ServerPoint point, MouseButton button = MouseButton::left);
    // A scroll-wheel event at the pointer: dy in points for a precise device (trackpad), else lines;
    // momentum: the phase after the fingers left (changed, 2); dx sideways, signed as dy.
    void scroll(double dy, bool precise = false, bool momentum = false, double dx = 0);

    // --- Other processes and the system ---
    // refuse: our registration of the same combination fails (-9878); swallow: ours registers, but
    // the other app keeps the presses (only the missing key-down reveals it).
    enum class ForeignPolicy { refuse, swallow };
    void addForeignHotKey(int32_t pid, events::KeyCode keyCode, events::ModifierFlags modifiers,
                          ForeignPolicy policy = ForeignPolicy::refuse);
    // A hot-key event handed straight to our handler, as the event manager would; its answer
    // (eventNotHandledErr without a handler).
    events::OSStatus sendHotKeyEvent(const events::HotKeyEvent& event);
    // The system disables every enabled tap of ours (reason: kEventTapDisabledByTimeout or
    // kEventTapDisabledByUserInput); each callback gets the notice on the next main turn.
    void disableTaps(events::EventType reason);

    // --- Inspection ---
    // Where one injected event ended.
    struct Fate {
        enum class To { tap, hotkey, monitor, app };
        double time = 0;
        events::TapEvent event;
        To to = To::app;
        std::optional<int32_t> pid; // the hot key's owner or the receiving app
        int monitorsSaw = 0;        // our monitors that saw it (global copies, local passes)
        std::optional<uint32_t> window; // our window that took it
        QString windowRole;
        static QString name(To to);
    };
    std::vector<Fate> fates() const;
    void clearFates();
    int addFateListener(std::function<void(const Fate&)> listener);
    void removeFateListener(int token);

    struct TapInfo {
        events::TapID id = 0;
        events::TapOptions options = events::TapOptions::defaultTap;
        events::EventMask mask = 0;
        bool enabled = false;
        bool inRunLoop = false;
    };
    // Live taps in the order events reach them.
    std::vector<TapInfo> taps() const;
    struct MonitorInfo {
        events::MonitorID id = 0;
        bool global = false;
        events::EventMask mask = 0;
    };
    std::vector<MonitorInfo> monitors() const;
    struct HotKeyInfo {
        uint32_t keyCode = 0;
        uint32_t carbonModifiers = 0;
        events::HotKeyID id;
    };
    // Our registrations the system holds now.
    std::vector<HotKeyInfo> hotKeys() const;
    bool hasHotKeyHandler() const;

private:
    struct Tap {
        events::TapID id = 0;
        events::TapOptions options = events::TapOptions::defaultTap;
        events::EventMask mask = 0;
        events::TapCallback callback;
        bool enabled = true;
        bool hasSource = false;
        bool inRunLoop = false;
        bool released = false;

        bool receives(events::EventType type) const
        {
            return !released && enabled && inRunLoop && type < 64 && (mask & events::eventMask(type));
        }
    };
    struct Monitor {
        events::MonitorID id = 0;
        bool global = false;
        events::EventMask mask = 0;
        events::GlobalMonitorHandler globalHandler;
        events::LocalMonitorHandler localHandler;
        bool removed = false;
    };
    struct Foreign {
        int32_t pid = 0;
        events::KeyCode keyCode = 0;
        uint32_t carbonModifiers = 0;
        ForeignPolicy policy = ForeignPolicy::refuse;
    };
    struct Registration {
        events::HotKeyRef ref;
        uint32_t keyCode = 0;
        uint32_t carbonModifiers = 0;
        events::HotKeyID id;
    };
    // A key down that a hot key took: its key-up goes to the same owner.
    struct HeldHotKey {
        std::optional<int32_t> foreignPid;
        events::HotKeyRef ref;
    };

    // The path of one event; records and reports its fate.
    void deliver(events::TapEvent event);
    // Stage 1: taps. False when a tap swallowed it (event may be changed by active taps).
    bool passTaps(events::TapEvent& event, int& tapIndexSwallowed);
    // Stage 2: hot keys. True when a hot key took it.
    bool takeByHotKey(const events::TapEvent& event, Fate& fate);
    // Stage 3: the application the event goes to. False when our application handles the event
    // later (after an activation); its fate is noted then.
    struct Target {
        int32_t pid = 0;
        std::optional<uint32_t> ourWindow;          // our window that takes it
        std::optional<platform::ScreenRect> ourFrame;
        bool inWindowModel = false;                 // else a world window of our process (tests)
        bool activates = false;                     // a click that activates us first
    };
    bool deliverToApplication(const events::TapEvent& event, Fate& fate);
    Target targetOf(const events::TapEvent& event);
    // Our local monitors, then our window.
    void deliverToOurApplication(const events::TapEvent& event, const Target& target, Fate& fate);
    void drainOurQueue();
    // Our local monitors in installation order; none when one swallowed the event. Counts the
    // monitors that saw it.
    std::optional<events::AppEvent> runLocalMonitors(events::AppEvent event, int& saw);
    void note(Fate fate);
    events::TapEvent keyEvent(events::EventType type, events::KeyCode code, bool autorepeat) const;
    void setModifierState(events::ModifierFlags flags, events::KeyCode changedKey);
    void scheduleRepeat(events::KeyCode code, double delay);
    void cancelRepeat();
    std::shared_ptr<Tap> tap(events::TapID id) const;
    void record(const QString& call, platform::ValueDict args, const platform::Value& result);
    platform::ScreenPoint toScreen(platform::ServerPoint p) const;

    Desktop& desktop;
    mutable std::mutex mutex;
    events::HotKeyHandler handler;
    std::map<uint64_t, Registration> registrations; // by ref
    uint64_t nextRef = 1;
    std::vector<Foreign> foreign;
    std::map<events::KeyCode, HeldHotKey> heldHotKeys;
    std::vector<std::shared_ptr<Tap>> tapOrder; // head first
    events::TapID nextTap = 1;
    // Records the call and, unless a fault refuses it, installs the monitor after the others.
    std::optional<events::MonitorID> addMonitor(const QString& name, std::shared_ptr<Monitor> monitor);
    std::vector<std::shared_ptr<Monitor>> monitorOrder; // installation order
    events::MonitorID nextMonitor = 1;
    std::set<events::KeyCode> heldKeys;
    std::shared_ptr<dispatch::WorkItem> repeatItem;
    platform::ServerPoint pointer;
    bool leftButtonHeld = false;         // moves are drags meanwhile
    std::optional<uint32_t> mouseWindow; // our window that took the held button's down
    struct Pending {
        events::TapEvent event;
        Target target;
        Fate fate;
    };
    std::vector<Pending> ourQueue; // events our application handles after an activation
    bool ourQueueScheduled = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // scheduled deliveries hold it weakly
    std::vector<Fate> fateLog;
    std::map<int, std::function<void(const Fate&)>> fateListeners;
    int nextFateListener = 1;
};

} // namespace velmor::sim
