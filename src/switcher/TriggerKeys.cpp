// The hot keys held and the open session's trigger, with what listens while its panel is open: the
// flags-changed monitors and the release watchdog, the key-up and key-down monitors, and the cancel
// tap at the device level.

#include "switcher/TriggerKeys.h"

#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/TriggerKeysHost.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// The shared cell holds this object's address; callbacks keep only weak references to it and look
// the address up when they run.
TriggerKeys::TriggerKeys(TriggerKeysHost& host) : host(host), self(std::make_shared<TriggerKeys*>(this)) {}

// Emptied before the members are destroyed, so a callback that still runs during their teardown
// finds null and does nothing.
TriggerKeys::~TriggerKeys()
{
    *self = nullptr;
}

// --- The hot keys held ---

void TriggerKeys::markKeyDown(events::KeyCode code) { physicalDown[code] = true; }

// The map and the repeat timers belong to the main thread, so a call from another thread posts
// itself there with the key code and returns; the key is marked up only on that later turn.
void TriggerKeys::handleTriggerKeyUp(events::KeyCode code)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, code] {
            if (TriggerKeys* t = alive(weak)) t->handleTriggerKeyUp(code);
        });
        return;
    }
    traceEntry(QStringLiteral("handleTriggerKeyUp"), [&] { return ValueDict{{QStringLiteral("keyCode"), Value(int(code))}}; });
    physicalDown[code] = false;
    // This and the key-up monitors can both report the same key-up. Stopping clears keyIsDown, so
    // the second report does nothing.
    if (host.hasPanel() && code == keyCode && keyIsDown) stopRepeatOnTriggerKeyUp();
}

bool TriggerKeys::isKeyPhysicallyDown(events::KeyCode code) const
{
    // Looks up without inserting, so asking about a key does not add it to the keys seen.
    auto it = physicalDown.find(code);
    return it != physicalDown.end() && it->second;
}

// --- The session's trigger ---

bool TriggerKeys::areTriggerModifiersHeld(events::ModifierFlags flags) const
{
    const events::ModifierFlags required = modifiers & events::kDeviceIndependentFlagsMask;
    // Extra modifiers do not matter: with a Command trigger, Command+Shift still counts as held.
    // The zero test is needed because an empty requirement would otherwise match any flags.
    return required != 0 && (flags & required) == required;
}

// Call this before installSessionListeners: the watchdog starts only if modifiers is already set,
// and the monitors compare events with these values.
void TriggerKeys::setTrigger(events::KeyCode triggerKeyCode, events::ModifierFlags triggerModifiers)
{
    keyCode = triggerKeyCode;
    modifiers = triggerModifiers;
    releaseHandled = false;
}

void TriggerKeys::installSessionListeners(bool triggerPhysicallyDown)
{
    installReleaseMonitors();
    batchKeyDown = false;
    installTriggerKeyUpMonitors(triggerPhysicallyDown);
    installPanelKeyDownMonitors();
    installCancelEventTap();
}

// The key code and modifiers survive this call and go only with clearTrigger. Each step tolerates
// something that was never installed, so it can run twice.
void TriggerKeys::removeSessionListeners()
{
    globalCtrlMonitor.reset();
    localCtrlMonitor.reset();
    watchdog.reset();
    removeTriggerKeyUpMonitors();
    removePanelKeyDownMonitors();
    batchKeyDown = false;
    stopTriggerRepeat();
    removeCancelEventTap();
    physicalDown.clear();
    releaseHandled = false;
}

void TriggerKeys::clearTrigger()
{
    keyCode = 0;
    modifiers = 0;
}

void TriggerKeys::removeFlagsMonitorsForTesting()
{
    // The watchdog is left running, so it can still find the release by polling.
    globalCtrlMonitor.reset();
    localCtrlMonitor.reset();
}

// --- Monitors and the cancel tap ---

void TriggerKeys::installReleaseMonitors()
{
    globalCtrlMonitor.reset();
    localCtrlMonitor.reset();
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventFlagsChanged);
    globalCtrlMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (TriggerKeys* t = alive(weak)) t->handleFlagsChanged(event);
    });
    localCtrlMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        if (TriggerKeys* t = alive(weak)) t->handleFlagsChanged(event);
        // Returned unchanged, even when the part is gone, so that the app still receives the
        // modifier change.
        return std::optional<events::AppEvent>(event);
    });
    startReleaseWatchdog();
}

void TriggerKeys::installTriggerKeyUpMonitors(bool triggerPhysicallyDown)
{
    // Must come before the assignment below, because removing the monitors also clears keyIsDown.
    // In the other order a held trigger would look released and the first repeat would stop
    // without a step.
    removeTriggerKeyUpMonitors();
    keyIsDown = triggerPhysicallyDown;
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventKeyUp);
    triggerKeyUpGlobalMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (TriggerKeys* t = alive(weak)) t->handleTriggerKeyUpEvent(event);
    });
    triggerKeyUpLocalMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        if (TriggerKeys* t = alive(weak)) t->handleTriggerKeyUpEvent(event);
        return std::optional<events::AppEvent>(event);
    });
    // A hot key still held when the panel opens repeats at once.
    if (triggerPhysicallyDown) armTriggerRepeat();
}

void TriggerKeys::installPanelKeyDownMonitors()
{
    removePanelKeyDownMonitors();
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventKeyDown);
    // The handler's result is ignored here, since a global monitor only observes events; the local
    // monitor below uses it to swallow a key the panel handled.
    panelKeyDownGlobalMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (TriggerKeys* t = alive(weak)) t->host.handlePanelKeyEvent(event);
    });
    panelKeyDownLocalMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        TriggerKeys* t = alive(weak);
        if (t && t->host.handlePanelKeyEvent(event)) return std::optional<events::AppEvent>();
        return std::optional<events::AppEvent>(event);
    });
}

void TriggerKeys::removeTriggerKeyUpMonitors()
{
    triggerKeyUpGlobalMonitor.reset();
    triggerKeyUpLocalMonitor.reset();
    keyIsDown = false;
}

void TriggerKeys::removePanelKeyDownMonitors()
{
    panelKeyDownGlobalMonitor.reset();
    panelKeyDownLocalMonitor.reset();
}

// Sets both members or neither: a failure to create the tap or its run-loop source leaves them
// empty, and the session goes on without the tap.
void TriggerKeys::installCancelEventTap()
{
    removeCancelEventTap();
    auto weak = weakSelf();
    // Key-down events carry the cancel key and ordinary quick keys, while media keys arrive as
    // system-defined events, so the mask needs both. The default option lets the handler drop
    // events, which a listen-only tap could not.
    std::optional<events::EventTap> tap = events::EventTap::create(
        events::TapLocation::hid, events::TapPlacement::headInsert, events::TapOptions::defaultTap,
        events::eventMask(events::kEventKeyDown) | events::eventMask(events::kEventSystemDefined),
        [weak](events::EventType type, const events::TapEvent& event) -> std::optional<events::TapEvent> {
            TriggerKeys* t = alive(weak);
            // An empty result swallows the event; if the part is gone, the event passes through
            // untouched.
            if (t && t->handleCancelTapEvent(type, event)) return std::nullopt;
            return event;
        });
    if (!tap) {
        appLog(QStringLiteral("[WindowSwitcher] 取消键 HID tap 创建失败（可能无辅助功能权限），Esc 将无法关闭面板"));
        return;
    }
    std::optional<events::RunLoopSource> source = tap->runLoopSource();
    if (!source) return;
    source->addToMainRunLoop();
    tap->enable(true);
    cancelTap = std::move(tap);
    cancelTapRunLoopSource = std::move(source);
}

void TriggerKeys::removeCancelEventTap()
{
    // The tap is disabled first so that no new events arrive during teardown; then its source
    // leaves the main run loop and is invalidated, and is dropped before the tap it came from.
    if (cancelTap) cancelTap->enable(false);
    if (cancelTapRunLoopSource) {
        cancelTapRunLoopSource->removeFromMainRunLoop();
        cancelTapRunLoopSource->invalidate();
    }
    cancelTapRunLoopSource.reset();
    cancelTap.reset();
}

} // namespace velmor
