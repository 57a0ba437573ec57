#pragma once
// What the launcher's hot keys, its ⌘Tab tap and its key recorder need of the switcher. The switcher
// sits above the launcher, so the shell hands these in once per process (`linkSubsystems`); the
// launcher never includes the switcher. Main thread, apart from `isReservedActionKey` (any thread).

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <functional>

namespace velmor {

struct SwitcherLink {
    // A launcher app's hot key went down (modifiers: device-independent flags).
    std::function<void(const QString& bundleID, const QString& path, events::KeyCode keyCode, events::ModifierFlags modifiers)>
        appHotkeyPressed;
    // The all-apps hot key went down.
    std::function<void(events::KeyCode keyCode, events::ModifierFlags modifiers)> allAppsHotkeyPressed;
    // A trigger key went up.
    std::function<void(events::KeyCode keyCode)> triggerKeyUp;
    // Whether one of the switcher's action keys uses the key (modifiers not compared).
    std::function<bool(events::KeyCode keyCode)> isReservedActionKey;
};

void installSwitcherLink(SwitcherLink link);
// The installed link; before installation every member is empty and callers skip the call.
const SwitcherLink& switcherLink();

} // namespace velmor
