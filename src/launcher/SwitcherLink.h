#pragma once
// What the launcher's hot keys, its ⌘Tab tap and its key recorder (and the record field of the
// interface kit) need of the switcher. The switcher sits above both, so the shell hands these in once
// per process (`linkSubsystems`); neither includes the switcher. Main thread, apart from
// `isReservedActionKey` (any thread).

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>
#include <QStringList>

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
    // What the settings show for each action key that has a key, in the actions' order.
    std::function<QStringList()> reservedKeyDisplayTexts;
};

void installSwitcherLink(SwitcherLink link);
// The installed link; before installation every member is empty and callers skip the call.
const SwitcherLink& switcherLink();

} // namespace velmor
