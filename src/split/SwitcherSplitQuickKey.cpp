/*
 * Resolves a pressed key and the held modifiers to a split layout, from bindings kept as two
 * entries per layout in the user defaults, with built-in key codes where no usable code is stored.
 * Matching, captions and saving all read a binding through keyCode() and modifiers(), so they
 * agree on what a layout is bound to. Nothing is cached here, so a saved binding counts from the
 * next read.
 */
#include "split/SwitcherSplitQuickKey.h"

#include "launcher/KeyDisplay.h"
#include "platform/defaults/Defaults.h"
#include "services/Localization.h"

#include <bit>

namespace velmor {

namespace {

using events::KeyCode;
using events::ModifierFlags;

// This order settles ties in matchingLayoutKind(), where the earlier case wins.
constexpr std::array<SwitcherSplitQuickKey, 9> kAllCases = {
    SwitcherSplitQuickKey::left,     SwitcherSplitQuickKey::right,      SwitcherSplitQuickKey::top,
    SwitcherSplitQuickKey::bottom,   SwitcherSplitQuickKey::topLeft,    SwitcherSplitQuickKey::topRight,
    SwitcherSplitQuickKey::bottomLeft, SwitcherSplitQuickKey::bottomRight, SwitcherSplitQuickKey::maximize,
};

struct Row {
    const char* raw;
    SplitLayoutKind kind;
    KeyCode defaultKeyCode;
    const char16_t* title;
};

// Indexed by the enum's numeric value, so the rows must stand in the enum's order; a misplaced row
// would give a case another's key, title and stored entries. The raw texts are part of the
// defaults keys, so changing one loses the bindings saved under it.
const Row kRows[] = {
    {"left", SplitLayoutKind::left, 122, u"左半"},
    {"right", SplitLayoutKind::right, 120, u"右半"},
    {"top", SplitLayoutKind::top, 99, u"上半"},
    {"bottom", SplitLayoutKind::bottom, 118, u"下半"},
    {"topLeft", SplitLayoutKind::topLeft, 96, u"左上四分"},
    {"topRight", SplitLayoutKind::topRight, 97, u"右上四分"},
    {"bottomLeft", SplitLayoutKind::bottomLeft, 98, u"左下四分"},
    {"bottomRight", SplitLayoutKind::bottomRight, 100, u"右下四分"},
    {"maximize", SplitLayoutKind::maximize, 101, u"全屏"},
};

const Row& row(SwitcherSplitQuickKey key) { return kRows[static_cast<size_t>(key)]; }

} // namespace

QString rawValue(SwitcherSplitQuickKey key) { return QString::fromLatin1(row(key).raw); }

const std::array<SwitcherSplitQuickKey, 9>& allSwitcherSplitQuickKeys() { return kAllCases; }

QString keyCodeDefaultsKey(SwitcherSplitQuickKey key)
{
    return QStringLiteral("switcherSplitQuickKey.") + rawValue(key) + QStringLiteral(".keyCode");
}

QString modifiersDefaultsKey(SwitcherSplitQuickKey key)
{
    return QStringLiteral("switcherSplitQuickKey.") + rawValue(key) + QStringLiteral(".modifiers");
}

SplitLayoutKind layoutKind(SwitcherSplitQuickKey key) { return row(key).kind; }

QString title(SwitcherSplitQuickKey key) { return L(QString::fromUtf16(row(key).title)); }

bool isSplitQuickKeyEnabled() { return defaults::boolean(QStringLiteral("switcherSplitQuickKey.enabled")).value_or(false); }

KeyCode keyCode(SwitcherSplitQuickKey key)
{
    if (const std::optional<platform::Value> stored = defaults::object(keyCodeDefaultsKey(key))) {
        const int64_t code = defaults::integerOf(*stored);
        // A stored number outside 0 … 65535 counts as absent: 70000 stored for left reads as its
        // default, 122.
        if (code >= 0 && code <= 65535) return KeyCode(code);
    }
    return row(key).defaultKeyCode;
}

ModifierFlags modifiers(SwitcherSplitQuickKey key)
{
    // Without a stored key code the layout is on its default key, and modifiers stored alone must
    // not attach to that.
    if (!defaults::exists(keyCodeDefaultsKey(key))) return 0;
    const std::optional<platform::Value> stored = defaults::object(modifiersDefaultsKey(key));
    if (!stored) return 0;
    return ModifierFlags(defaults::integerOf(*stored)) & events::kFourModifiersMask;
}

void save(KeyCode code, ModifierFlags flags, SwitcherSplitQuickKey key)
{
    // Masked before the comparison because modifiers() returns masked values; an extra bit here
    // would hide a duplicate binding.
    const ModifierFlags masked = flags & events::kFourModifiersMask;
    for (SwitcherSplitQuickKey other : kAllCases) {
        if (other == key || keyCode(other) != code || modifiers(other) != masked) continue;
        defaults::remove(keyCodeDefaultsKey(other));
        defaults::remove(modifiersDefaultsKey(other));
    }
    defaults::set(keyCodeDefaultsKey(key), platform::Value(static_cast<int64_t>(code)));
    defaults::set(modifiersDefaultsKey(key), platform::Value(static_cast<int64_t>(masked)));
}

std::optional<SplitLayoutKind> matchingLayoutKind(KeyCode code, ModifierFlags held)
{
    if (!isSplitQuickKeyEnabled()) return std::nullopt;
    std::optional<SwitcherSplitQuickKey> best;
    int bestBits = 0;
    std::optional<SwitcherSplitQuickKey> plain;
    for (SwitcherSplitQuickKey key : kAllCases) {
        if (keyCode(key) != code) continue;
        const ModifierFlags mine = modifiers(key);
        if (mine == 0) {
            // Kept aside instead of returned, since a later case whose modifiers are held outranks
            // it.
            if (!plain) plain = key;
            continue;
        }
        const int bits = std::popcount(mine);
        // With one layout on 122 plus one modifier and another on 122 plus that and a second,
        // holding both picks the latter, 2 bits against 1. The strict comparison keeps the earlier
        // case on equal bits.
        if ((held & mine) == mine && bits > bestBits) {
            best = key;
            bestBits = bits;
        }
    }
    if (best) return layoutKind(*best);
    if (plain) return layoutKind(*plain);
    return std::nullopt;
}

QString keyLabel(SplitLayoutKind kind)
{
    // The two enums are joined by raw text, so a layout must be spelled alike in both.
    for (SwitcherSplitQuickKey key : kAllCases)
        if (rawValue(key) == rawValue(kind)) return shownHotkey(keyCode(key), modifiers(key));
    return {};
}

const std::map<int, KeyCode>& mediaKeyFunctionKeys()
{
    // The values are default key codes from kRows, so a translated key can match an unchanged
    // binding: 3 gives 122, the default of left.
    static const std::map<int, KeyCode> table = {{3, 122}, {2, 120}, {22, 96}, {21, 97}, {20, 98}, {16, 100}, {19, 101}};
    return table;
}

const std::map<KeyCode, KeyCode>& specialKeyFunctionKeys()
{
    static const std::map<KeyCode, KeyCode> table = {{160, 99}, {177, 118}, {176, 96}, {178, 97}};
    return table;
}

} // namespace velmor
