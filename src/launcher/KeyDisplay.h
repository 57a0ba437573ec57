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

// --- What the user reads ---
// The texts above are the ones stored and logged. Shown, the keys are named as the desktop's own
// keyboards name them: the same symbols on a Mac, Ctrl, Alt, Shift and Super (translated where a
// language names them so) joined by "+" on a PC (the system's pcKeyNames capability).

// The modifiers of `flags` in the order control, option, shift, command: "⌃⌥" or "Ctrl+Alt".
QString shownModifiers(events::ModifierFlags flags);
// The modifiers, then the key named `key`: "⌘Tab" ("⌘ Tab" when `spaced`) or "Super+Tab".
QString shownChord(events::ModifierFlags modifiers, const QString& key, bool spaced = false);
// shownChord of the modifiers and keyDisplayName(keyCode).
QString shownHotkey(events::KeyCode keyCode, events::ModifierFlags modifiers);
// A text written with the symbols (a stored hot key text, a sentence naming keys) as the user reads
// it: each run of symbols becomes shownModifiers of them, joined by "+" to a key written right after
// it ("⌥1" gives "Alt+1", "⌘," gives "Super+,"), not to a gap or a closing mark ("(⌘ / ⇧)" gives
// "(Super / Shift)"). The text itself where the symbols are the names.
QString shownKeyText(const QString& text);
// One modifier on a key cap: a symbol over a smaller name ("⌘" over "command"), or the desktop's
// name alone, as large as a symbol ("Super").
struct ShownModifierKey {
    QString symbol;
    QString name;
};
ShownModifierKey shownModifierKey(events::ModifierFlags flag);

} // namespace velmor
