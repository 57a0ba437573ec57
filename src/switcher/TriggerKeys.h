#pragma once
// The switcher's trigger keys: which hot keys are physically held (TriggerKeys), the open session's
// trigger (its key and modifiers) with the monitors, the watchdog and the cancel tap that listen
// while a panel is open, the key repeat of a held trigger (+Repeat), the release of the trigger's
// modifiers, reported once whichever of its sources sees it first (+Release), and the cancel tap's
// decision on a key the device sends before any app (+CancelTap).
//
// It asks the rest of the switcher through TriggerKeysHost, given when it is made (the panel, the
// highlight's step, the confirmation, the panel keys, the split popup, the cancel); the switcher
// makes it, owns it and outlives it. What it installs for a session goes with the session's end.
//
// Main thread, apart from the key-up entry point (it hops there) and the cancel tap, which decides
// on the thread the device's events arrive on and acts on main. Delayed steps, monitors and the tap
// hold the part weakly: none acts after it went.

#include "platform/dispatch/Dispatch.h"
#include "platform/events/AppEvent.h"
#include "platform/events/EventMonitor.h"
#include "platform/events/EventTap.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "switcher/TriggerReleaseSource.h"

#include <map>
#include <memory>
#include <optional>

namespace velmor {

class TriggerKeysHost;

class TriggerKeys {
public:
    explicit TriggerKeys(TriggerKeysHost& host);
    ~TriggerKeys();
    TriggerKeys(const TriggerKeys&) = delete;
    TriggerKeys& operator=(const TriggerKeys&) = delete;

    // --- The hot keys held (TriggerKeys) ---
    // Every hot-key press marks its key down; the key's release (any thread: it hops to main) marks
    // it up and stops the repeat when it is the open session's trigger key.
    void markKeyDown(events::KeyCode keyCode);
    void handleTriggerKeyUp(events::KeyCode keyCode);
    // A hot key's physical state (false when never seen), and every key seen since the last session.
    bool isKeyPhysicallyDown(events::KeyCode keyCode) const;
    const std::map<events::KeyCode, bool>& triggerKeyPhysicalDown() const { return physicalDown; }

    // --- The session's trigger (TriggerKeys) ---
    events::KeyCode triggerKeyCode() const { return keyCode; }
    events::ModifierFlags triggerModifiers() const { return modifiers; }
    // Whether every one of the trigger's modifiers is among the flags (a trigger without any: never).
    bool areTriggerModifiersHeld(events::ModifierFlags flags) const;
    // A session opens with this trigger: its release is not reported yet.
    void setTrigger(events::KeyCode triggerKeyCode, events::ModifierFlags triggerModifiers);
    // What listens while the panel is open: the flags-changed monitors with the release watchdog,
    // the key-up and key-down monitors and the cancel tap. A trigger key still held repeats at once.
    void installSessionListeners(bool triggerPhysicallyDown);
    // Everything the session installed goes, the repeat stops and the keys held are forgotten.
    void removeSessionListeners();
    // After the session's cards went: no trigger.
    void clearTrigger();

    // The batch key went down in the session (its key-up lets it go).
    void markBatchActionKeyDown() { batchKeyDown = true; }
    bool batchActionKeyIsDown() const { return batchKeyDown; }
    // The cancel tap while a session is open; none when it could not be made.
    const events::EventTap* cancelEventTap() const { return cancelTap ? &*cancelTap : nullptr; }
    const dispatch::Timer* releaseWatchdog() const { return watchdog.get(); }

    // --- Key repeat (TriggerKeys+Repeat) ---
    // The trigger key went down again in the open session: one step, then the repeat while it is held.
    void pressTriggerAgain();
    // Waiting for the system's initial delay, then one step every triggerRepeatInterval.
    void armTriggerRepeat();
    void stopTriggerRepeat();
    bool triggerKeyIsDown() const { return keyIsDown; }
    const dispatch::Timer* triggerInitialRepeatTimer() const { return initialRepeatTimer.get(); }
    const dispatch::Timer* triggerRepeatTimer() const { return repeatTimer.get(); }
    // "InitialKeyRepeat" in sixtieths of a second; absent, unparsable, not finite, not above 0 or
    // later than triggerRepeatInitialDelayLimit: the fallback.
    static double initialKeyRepeatDelay();
    static constexpr double triggerRepeatInterval = 0.28;
    // When the system's key-repeat delay cannot be read.
    static constexpr double triggerRepeatInitialDelayFallback = 25.0 / 60.0;
    // A first repeat later than this comes from a setting no one means: the fallback applies.
    static constexpr double triggerRepeatInitialDelayLimit = 5.0;

    // --- Release (TriggerKeys+Release) ---
    // The panel window saw the modifiers change.
    void handlePanelFlagsChanged(events::ModifierFlags flags);
    // The panel's fade-in ended: true when the trigger's modifiers went up meanwhile (a quick press),
    // which the switcher then confirms.
    bool releasedBeforePresentEnd();
    bool triggerReleaseHandled() const { return releaseHandled; }
    static constexpr dispatch::Seconds kReleaseWatchdogInterval = 0.12;

    // Test hooks: a trigger's modifiers set without a session; the flags-changed monitors removed,
    // as when the release's event reaches neither of them.
    void setTriggerModifiersForTesting(events::ModifierFlags flags) { modifiers = flags; }
    void removeFlagsMonitorsForTesting();

private:
    void installReleaseMonitors();
    void installTriggerKeyUpMonitors(bool triggerPhysicallyDown);
    void installPanelKeyDownMonitors();
    void removeTriggerKeyUpMonitors();
    void removePanelKeyDownMonitors();
    void installCancelEventTap();
    void removeCancelEventTap();

    // Key repeat.
    bool isTriggerHeldForRepeat() const;
    void triggerInitialRepeatFired();
    void startTriggerRepeatTimer();
    void triggerRepeatTick();
    void handleTriggerKeyUpEvent(const events::AppEvent& event);
    void stopRepeatOnTriggerKeyUp();

    // Release.
    // The one rule of every release source: true for the first report since the modifiers were held.
    bool reportRelease(events::ModifierFlags flags, TriggerReleaseSource source);
    void handleFlagsChanged(const events::AppEvent& event);
    void startReleaseWatchdog();
    void releaseWatchdogTick();
    void handleTriggerReleased();

    // The cancel tap's decision: true swallows the event.
    bool handleCancelTapEvent(events::EventType type, const events::TapEvent& event);
    // The cancel tap's media keys while a split popup is open: true when the key is a quick key's.
    bool handleSplitMediaKey(const events::TapEvent& event);

    std::weak_ptr<TriggerKeys*> weakSelf() const { return self; }
    static TriggerKeys* alive(const std::weak_ptr<TriggerKeys*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    TriggerKeysHost& host;
    // Which hot keys are physically held, by key code; every hot-key press sets its key.
    std::map<events::KeyCode, bool> physicalDown;
    events::KeyCode keyCode = 0;
    events::ModifierFlags modifiers = 0;
    bool keyIsDown = false;
    bool batchKeyDown = false;
    bool releaseHandled = false;
    std::optional<events::EventMonitor> globalCtrlMonitor;
    std::optional<events::EventMonitor> localCtrlMonitor;
    std::unique_ptr<dispatch::Timer> watchdog;
    std::unique_ptr<dispatch::Timer> repeatTimer;
    std::unique_ptr<dispatch::Timer> initialRepeatTimer;
    std::optional<events::EventMonitor> triggerKeyUpGlobalMonitor;
    std::optional<events::EventMonitor> triggerKeyUpLocalMonitor;
    std::optional<events::EventMonitor> panelKeyDownGlobalMonitor;
    std::optional<events::EventMonitor> panelKeyDownLocalMonitor;
    std::optional<events::EventTap> cancelTap;
    std::optional<events::RunLoopSource> cancelTapRunLoopSource;
    // Delayed steps, monitors and the tap hold the part weakly through this.
    std::shared_ptr<TriggerKeys*> self;
};

} // namespace velmor
