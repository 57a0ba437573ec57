/*
 * Takes one snapshot of the X server's keyboard and then answers lookups from it without further
 * round trips. The constructor fills a table from hardware key codes to their unshifted symbols,
 * then uses it to learn which modifier bits the Alt, Super and NumLock keys set. The lookups
 * translate both ways between X key codes and state bits and the application's own codes and
 * flags.
 */
#include "platform/x11/KeyboardMap.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace velmor::x11 {

namespace {

constexpr events::KeySymbol kAltL = 0xffe9, kAltR = 0xffea, kSuperL = 0xffeb, kSuperR = 0xffec, kNumLock = 0xff7f;

} // namespace

// Each early return leaves a usable object: without a keymap the table stays empty, so the key
// lookups find nothing, and the modifier masks are not touched.
KeyboardMap::KeyboardMap(xcb_connection_t* connection)
{
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    if (!context) return;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return;
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) return;
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap.get());
    // Core key codes are 8 bits wide; without the cap, key 256 would wrap to 0 in the cast below.
    const xkb_keycode_t max = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255);
    for (xkb_keycode_t key = min; key <= max; ++key) {
        const xkb_keysym_t* symbols = nullptr;
        // Layout 0, level 0 is the first layout without Shift. A key with no symbol there gets no
        // entry.
        if (xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, 0, &symbols) > 0)
            symbolOfKey[xcb_keycode_t(key)] = symbols[0];
    }

    // Which of Mod1…Mod5 the Alt, Super and NumLock keys set, from the core modifier map.
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!mapping) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    auto maskOf = [&](std::initializer_list<events::KeySymbol> wanted) -> uint16_t {
        uint16_t mask = 0;
        // Rows 0 to 2 are Shift, Lock and Control, whose bits are fixed. With 4 key codes per
        // modifier, row 3 (Mod1) starts at index 12, and a match there gives 1 << 3 = 0x08. This
        // needs the symbol table filled first; empty slots hold 0, which has no symbol and matches
        // nothing.
        for (int modifier = 3; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k) {
                const auto symbol = symbolOf(codes[modifier * perModifier + k]);
                for (events::KeySymbol w : wanted)
                    if (symbol == w) mask |= uint16_t(1u << modifier);
            }
        return mask;
    };
    // A key bound to no modifier yields 0, which must not replace the mask already held.
    if (uint16_t m = maskOf({kAltL, kAltR})) alt = m;
    if (uint16_t m = maskOf({kSuperL, kSuperR})) super = m;
    if (uint16_t m = maskOf({kNumLock})) numLock = m;
}

// Several keys can carry the same symbol, so the whole table is scanned; the result is empty when
// none does.
std::vector<xcb_keycode_t> KeyboardMap::keycodesFor(events::KeySymbol symbol) const
{
    std::vector<xcb_keycode_t> out;
    for (const auto& [keycode, s] : symbolOfKey)
        if (s == symbol) out.push_back(keycode);
    return out;
}

std::optional<events::KeySymbol> KeyboardMap::symbolOf(xcb_keycode_t keycode) const
{
    auto it = symbolOfKey.find(keycode);
    if (it == symbolOfKey.end()) return std::nullopt;
    return it->second;
}

std::optional<events::KeyCode> KeyboardMap::keyCodeOf(xcb_keycode_t keycode) const
{
    const auto symbol = symbolOf(keycode);
    if (!symbol) return std::nullopt;
    return events::keyCodeForKeySymbol(*symbol);
}

// With Super on Mod4 (0x40), Command and Shift give 0x41. Other Carbon bits are dropped.
uint16_t KeyboardMap::modifiersFromCarbon(uint32_t carbonModifiers) const
{
    uint16_t state = 0;
    if (carbonModifiers & events::kCarbonCmdKey) state |= super;
    if (carbonModifiers & events::kCarbonShiftKey) state |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & events::kCarbonOptionKey) state |= alt;
    if (carbonModifiers & events::kCarbonControlKey) state |= XCB_MOD_MASK_CONTROL;
    return state;
}

// One bit of a mask is enough, since Alt or Super may sit on several modifiers. NumLock yields no
// flag.
events::ModifierFlags KeyboardMap::flagsOfState(uint16_t state) const
{
    events::ModifierFlags flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= events::kShiftFlag;
    if (state & XCB_MOD_MASK_LOCK) flags |= events::kCapsLockFlag;
    if (state & XCB_MOD_MASK_CONTROL) flags |= events::kControlFlag;
    if (state & alt) flags |= events::kOptionFlag;
    if (state & super) flags |= events::kCommandFlag;
    return flags;
}

// Leaves out CapsLock and NumLock: with Alt 0x08 and Super 0x40 the mask is 0x4D, so a state of
// 0x52 (Super, Mod2, CapsLock) reduces to 0x40.
uint16_t KeyboardMap::chordMask() const { return uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | alt | super); }

} // namespace velmor::x11
