#pragma once
// The input calls as the system makes them: events::currentModifierFlags(),
// events::registerHotKey(...), EventTap::create(...), events::addGlobalMonitor(...). Each forwards to
// the installed backend.

#include "platform/events/Service.h"

namespace velmor::events {

// Installs the backend the calls below reach; returns the one installed before. nullptr uninstalls.
Service* install(Service* backend);
Service& service();

inline ModifierFlags currentModifierFlags() { return service().currentModifierFlags(); }
inline platform::ScreenPoint mouseLocation() { return service().mouseLocation(); }

inline OSStatus installHotKeyHandler(HotKeyHandler handler) { return service().installHotKeyHandler(std::move(handler)); }
inline HotKeyRegistration registerHotKey(uint32_t keyCode, uint32_t carbonModifiers, HotKeyID id)
{
    return service().registerHotKey(keyCode, carbonModifiers, id);
}
inline OSStatus unregisterHotKey(HotKeyRef ref) { return service().unregisterHotKey(ref); }

// The device-independent flags as the Carbon hot-key mask, and back: command 0x100000 ⇄ 0x100,
// shift 0x20000 ⇄ 0x200, option 0x80000 ⇄ 0x800, control 0x40000 ⇄ 0x1000; other bits are dropped.
uint32_t carbonModifiers(ModifierFlags flags);
ModifierFlags modifierFlags(uint32_t carbonModifiers);

} // namespace velmor::events
