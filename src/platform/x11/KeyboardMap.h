#pragma once
// The server's keyboard as the hot keys and key events need it: which key codes produce a key
// symbol (every one of them, read through libxkbcommon-x11), the symbol a key code produces without
// shift, and which modifier bits of an event's state are Alt (option), Super (command) and NumLock
// (from the modifier map). Read once when made; main thread.

#include "platform/events/KeySymbols.h"
#include "platform/events/ModifierFlags.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmor::x11 {

class KeyboardMap {
public:
    // Reads the keymap from the server through this connection; an empty map when XKB is missing.
    explicit KeyboardMap(xcb_connection_t* connection);

    bool loaded() const { return !symbolOfKey.empty(); }
    std::vector<xcb_keycode_t> keycodesFor(events::KeySymbol symbol) const;
    std::optional<events::KeySymbol> symbolOf(xcb_keycode_t keycode) const;
    std::optional<events::KeyCode> keyCodeOf(xcb_keycode_t keycode) const;

    uint16_t altMask() const { return alt; }
    uint16_t superMask() const { return super; }
    uint16_t numLockMask() const { return numLock; }
    // The core state bits of ⇧ ⌃ ⌥ ⌘ in the Carbon mask, and the device-independent flags of a state.
    uint16_t modifiersFromCarbon(uint32_t carbonModifiers) const;
    events::ModifierFlags flagsOfState(uint16_t state) const;
    // Shift, Control, Alt and Super: the bits a chord is matched on (locks left out).
    uint16_t chordMask() const;

private:
    std::map<xcb_keycode_t, events::KeySymbol> symbolOfKey; // level 1 of the first group
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = XCB_MOD_MASK_2;
};

} // namespace velmor::x11
