#pragma once
#include "platform/Geometry.h"
#include "platform/events/EventMonitor.h"
#include "platform/events/EventTap.h"
#include "platform/events/EventTypes.h"
#include "platform/events/HotKeys.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

namespace velmor::events {

// Keyboard and mouse state, global hot keys, event taps and event monitors. One key event travels
// in a fixed order: event taps (head-inserted ones first; an active tap may swallow), then the hot
// keys of every process (a matching key-down goes to its owner as pressed and its key-up as
// released, and reaches no application), then the key application (ours: local monitors in
// installation order, then our windows; another one: our global monitors get a copy). Flags-changed
// events are never taken by hot keys; mouse events go by the window under the pointer.
//
// Calls on main unless noted; every callback and handler runs on main.
class Service {
public:
    virtual ~Service() = default;

    // The modifiers held now, apart from any event in flight. Any thread.
    virtual ModifierFlags currentModifierFlags() = 0;
    // The pointer, in screen coordinates, read now.
    virtual platform::ScreenPoint mouseLocation() = 0;

    // --- Hot keys ---
    virtual OSStatus installHotKeyHandler(HotKeyHandler handler) = 0;
    // Refused (non-zero) when the combination is held by another process.
    virtual HotKeyRegistration registerHotKey(uint32_t keyCode, uint32_t carbonModifiers, HotKeyID id) = 0;
    virtual OSStatus unregisterHotKey(HotKeyRef ref) = 0;

    // --- Event taps (see EventTap.h) ---
    virtual std::optional<TapID> tapCreate(TapLocation location, TapPlacement placement, TapOptions options,
                                           EventMask mask, TapCallback callback) = 0;
    virtual bool tapCreateRunLoopSource(TapID tap) = 0;
    virtual void tapEnable(TapID tap, bool enabled) = 0;
    virtual bool tapIsEnabled(TapID tap) = 0;
    virtual void runLoopAddSource(TapID tap) = 0;
    virtual void runLoopRemoveSource(TapID tap) = 0;
    virtual void runLoopSourceInvalidate(TapID tap) = 0;
    virtual void tapRelease(TapID tap) = 0;

    // --- Event monitors (see EventMonitor.h) ---
    virtual std::optional<MonitorID> addGlobalMonitor(EventMask mask, GlobalMonitorHandler handler) = 0;
    virtual std::optional<MonitorID> addLocalMonitor(EventMask mask, LocalMonitorHandler handler) = 0;
    virtual void removeMonitor(MonitorID monitor) = 0;
};

} // namespace velmor::events
