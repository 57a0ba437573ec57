#pragma once
// The texts every hot key is shown with: the modifier symbols followed directly by the key's name
// (⌘ and Tab give ⌘Tab). Pure, any thread.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

namespace velmor {

// "⌃", "⌥", "⇧", "⌘" in that order for control, option, shift, command; other bits give nothing.
QString modifierSymbols(events::ModifierFlags flags);
// The key's name on the ANSI keyboard, the keypad and the function keys ("A", "1", "Tab", "F5");
// "Key " and the code for every other code.
QString keyDisplayName(events::KeyCode keyCode);
// modifierSymbols(modifiers) followed by keyDisplayName(keyCode).
QString hotkeyDisplayText(events::KeyCode keyCode, events::ModifierFlags modifiers);

} // namespace velmor
