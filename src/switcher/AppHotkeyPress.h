#pragma once
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

namespace velmor {

// One press of a launcher app's hot key, carried from the press through the window load to the
// verdict: the app it names and the key that a session opened by it takes as its trigger.
struct AppHotkeyPress {
    QString bundleID;
    QString path; // the launcher's stored location of the app
    events::KeyCode keyCode = 0;
    events::ModifierFlags modifiers = 0;
    bool operator==(const AppHotkeyPress&) const = default;
};

} // namespace velmor
