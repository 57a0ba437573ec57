/*
 * Checks how key codes and modifier flags turn into text, in two layers. The stored text uses Mac
 * symbols whatever the desktop; the shown text is made from it or from the raw codes and depends
 * on the pcKeyNames capability. The last test runs the same inputs with that capability off and
 * on, and confirms each time that the stored form does not change.
 */
#include "launcher/KeyDisplay.h"

#include "support/CapabilityOverlay.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(KeyDisplayTest, ModifierSymbolsInTheirFixedOrder)
{
    // The mask is the sum of shift 0x20000, control 0x40000, option 0x80000 and command 0x100000.
    // The output order is fixed and does not follow the bit values.
    EXPECT_EQ(modifierSymbols(0x1E0000), QStringLiteral("⌃⌥⇧⌘"));
    EXPECT_EQ(modifierSymbols(0), QString());
    EXPECT_EQ(modifierSymbols(events::kCapsLockFlag | events::kFunctionFlag), QString());
    EXPECT_EQ(modifierSymbols(events::kCommandFlag | events::kShiftFlag), QStringLiteral("⇧⌘"));
}

TEST(KeyDisplayTest, KeyNames)
{
    // Names are not unique: 18 and 83 both give "1", 51 and 117 both give "Delete", so a name
    // cannot be turned back into a code. Code 0 is the A key, not "no key", and a code without a
    // name falls back to "Key" and its number.
    const std::pair<events::KeyCode, const char*> cases[] = {
        {0, "A"}, {18, "1"}, {83, "1"}, {51, "Delete"}, {117, "Delete"}, {48, "Tab"}, {53, "Escape"},
        {42, "\\"}, {50, "`"}, {122, "F1"}, {106, "F16"}, {126, "Up"}, {10, "Key 10"}, {130, "Key 130"},
        {177, "Key 177"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(keyDisplayName(code), QString::fromUtf8(text)) << code;
    EXPECT_EQ(hotkeyDisplayText(48, events::kCommandFlag), QStringLiteral("⌘Tab"));
}

// What the user reads: the stored texts on a Mac's desktop, the PC's key names on the others.
TEST(KeyDisplayTest, ShownKeysKeepTheSymbolsOnAMacAndNameTheKeysOnAPc)
{
    struct Case {
        const char* stored;
        const char* mac;
        const char* pc;
    };
    // On a PC a plus sign joins a modifier to what follows only if that is another modifier or a
    // key. "⌘," becomes "Super+,", while in "⇧) first" the symbol stands alone and becomes just
    // "Shift".
    const Case texts[] = {
        {"⌥1", "⌥1", "Alt+1"},
        {"⌃⌥⇧⌘T", "⌃⌥⇧⌘T", "Ctrl+Alt+Shift+Super+T"},
        {"⌘,", "⌘,", "Super+,"},   // a key that is a punctuation mark
        {"⌘]", "⌘]", "Super+]"},
        {"（⌘ / ⌥ / ⌃ / ⇧）", "（⌘ / ⌥ / ⌃ / ⇧）", "（Super / Alt / Ctrl / Shift）"},
        {"(like ⌘H)", "(like ⌘H)", "(like Super+H)"},
        {"Record (⌘ / ⇧) first", "Record (⌘ / ⇧) first", "Record (Super / Shift) first"},
        {"F5", "F5", "F5"},
        {"", "", ""},
    };
    for (const bool pc : {false, true}) {
        // The override lasts for one pass of the loop, so it has to be declared before the texts
        // are asked for.
        test::CapabilityOverlay keyboard({{system::Capability::pcKeyNames, pc}});
        for (const Case& c : texts)
            EXPECT_EQ(shownKeyText(QString::fromUtf8(c.stored)), QString::fromUtf8(pc ? c.pc : c.mac)) << c.stored;
        EXPECT_EQ(shownHotkey(48, events::kCommandFlag), pc ? QStringLiteral("Super+Tab") : QStringLiteral("⌘Tab"));
        EXPECT_EQ(shownHotkey(96, 0), QStringLiteral("F5"));
        // The last argument asks for a space between symbol and key on a Mac; the PC form keeps
        // its plus sign either way.
        EXPECT_EQ(shownChord(events::kOptionFlag, QStringLiteral("Tab"), true),
                  pc ? QStringLiteral("Alt+Tab") : QStringLiteral("⌥ Tab"));
        EXPECT_EQ(shownModifiers(events::kCommandFlag | events::kControlFlag),
                  pc ? QStringLiteral("Ctrl+Super") : QStringLiteral("⌃⌘"));
        // On a PC the word is in the symbol field and the name is empty, so a caller must cope
        // with an empty name.
        const ShownModifierKey cap = shownModifierKey(events::kOptionFlag);
        EXPECT_EQ(cap.symbol, pc ? QStringLiteral("Alt") : QStringLiteral("⌥"));
        EXPECT_EQ(cap.name, pc ? QString() : QStringLiteral("option"));
        // The stored text stays the Mac's.
        EXPECT_EQ(hotkeyDisplayText(48, events::kCommandFlag), QStringLiteral("⌘Tab"));
    }
}

} // namespace
} // namespace velmor
