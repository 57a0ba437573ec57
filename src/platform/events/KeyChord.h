#pragma once
// The written form of a key chord ("cmd+shift+1", "opt", "ctrl+#53"): modifier names and at most one
// key, in the virtual key codes and device-independent modifier flags every input path speaks. The
// scenario runner, the tour and tests parse chords with it, so a chord means the same key everywhere.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <optional>

namespace velmor::events {

struct KeyChord {
    std::optional<KeyCode> keyCode; // none: a chord of modifiers only ("cmd+shift")
    ModifierFlags modifierFlags = 0;
    bool operator==(const KeyChord&) const = default;
};

// Parses modifier names ("cmd", "shift", "ctrl", "opt", "fn", "caps", "numpad") and at most one key
// joined by "+", in any order. A key is a name of keyCodeNamed() or a raw code ("#53", decimal or
// 0x hex, up to 65535). Case-insensitive. On failure answers none and, when `error` is given, a
// message naming the bad part.
std::optional<KeyChord> parseKeyChord(const QString& text, QString* error = nullptr);

// The flag of a modifier name above, or none.
std::optional<ModifierFlags> modifierFlagNamed(const QString& name);
// The left-hand physical key that sets a modifier flag (command 55, shift 56, caps lock 57,
// option 58, control 59, function 63); none for flags without a key of their own (numeric pad).
std::optional<KeyCode> modifierKeyCode(ModifierFlags flag);

// The written form again: modifiers in the order ctrl, opt, shift, cmd, fn, caps, numpad, then the
// key's name (or "#code" for a code without a name).
QString formatKeyChord(const KeyChord& chord);

} // namespace velmor::events
