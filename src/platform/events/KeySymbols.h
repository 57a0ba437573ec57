#pragma once
// Virtual key codes as X11 key symbols, both ways: the X11 desktop grabs a hot key by the symbol of
// its code and reads every key it hears back through the symbol its key produces; Qt's key events
// carry the same symbols (their native virtual key) on an X11 display.

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <cstdint>
#include <optional>

namespace velmor::events {

using KeySymbol = uint32_t;

// The symbol of a code's key without shift, or none for a code without an X11 key.
std::optional<KeySymbol> keySymbolForKeyCode(KeyCode code);
// The code of a key symbol (the shifted symbols of a key included, as Shift+Tab's ISO_Left_Tab),
// or none.
std::optional<KeyCode> keyCodeForKeySymbol(KeySymbol symbol);
// The character a key types on a US layout, with Shift held or not (capitals, the shifted
// symbols); none for a key that types no character.
std::optional<char32_t> characterOfKey(KeyCode code, bool shift);
// The flag a modifier key sets (both shifts, controls, options, commands; caps lock), else 0.
ModifierFlags modifierFlagOfKey(KeyCode code);

} // namespace velmor::events
