/*
 * Checks that chord text turns into Mac virtual key codes and modifier flags, that malformed text
 * is refused with a reason, and that a formatted chord parses back to the same value.
 */
#include "platform/events/KeyChord.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::events {
namespace {

struct ChordCase {
    const char* text;
    // Empty for a chord of modifiers alone, which differs from code 0, the A key.
    std::optional<uint16_t> keyCode;
    uint64_t flags;
};

TEST(KeyChordTest, ParsesModifiersAndKeysToMacCodes)
{
    // Names ignore case and order, so 1+cmd equals cmd+1. A # gives a raw code in decimal or hex:
    // #0xA0 is 160.
    const std::vector<ChordCase> cases = {
        {"cmd+shift+1", 18, kCommandFlag | kShiftFlag},
        {"opt+tab", 48, kOptionFlag},
        {"ctrl+f12", 111, kControlFlag},
        {"cmd+grave", 50, kCommandFlag},
        {"CMD+A", 0, kCommandFlag},
        {"w", 13, 0},
        {"0", 29, 0},
        {"9", 25, 0},
        {"esc", 53, 0},
        {"space", 49, 0},
        {"return", 36, 0},
        {"delete", 51, 0},
        {"f1", 122, 0},
        {"#53", 53, 0},
        {"cmd+#0xA0", 160, kCommandFlag},
        {"spotlight", 177, 0},
        {"left", 123, 0},
        {"opt", std::nullopt, kOptionFlag},
        {"cmd+shift", std::nullopt, kCommandFlag | kShiftFlag},
        {"fn+caps+numpad+1", 18, kFunctionFlag | kCapsLockFlag | kNumericPadFlag},
        {"1+cmd", 18, kCommandFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        auto chord = parseKeyChord(QString::fromLatin1(c.text), &error);
        ASSERT_TRUE(chord.has_value()) << error.toStdString();
        EXPECT_EQ(chord->keyCode, c.keyCode);
        EXPECT_EQ(chord->modifierFlags, c.flags);
    }
}

TEST(KeyChordTest, RejectsMalformedChordsWithAReason)
{
    // Covers empty parts, two keys, a repeated modifier and unknown names. #70000 is refused
    // because a code must fit 16 bits, at most 65535.
    for (const char* text : {"", "cmd+", "+a", "cmd+a+b", "cmd+cmd+a", "hyper+a", "#70000", "#x", "f13"}) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(parseKeyChord(QString::fromLatin1(text), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(KeyChordTest, FormatsInTheSystemModifierOrderAndParsesBack)
{
    const KeyChord chord{18, kCommandFlag | kShiftFlag | kControlFlag | kOptionFlag};
    EXPECT_EQ(formatKeyChord(chord), "ctrl+opt+shift+cmd+1");
    EXPECT_EQ(parseKeyChord(formatKeyChord(chord)), chord);
    EXPECT_EQ(formatKeyChord({177, 0}), "spotlight");
    // A code without a name is written as a raw number, a form the parser also reads.
    EXPECT_EQ(formatKeyChord({200, 0}), "#200");
    EXPECT_EQ(modifierKeyCode(kCommandFlag), 55);
    EXPECT_EQ(modifierKeyCode(kNumericPadFlag), std::nullopt);
}

} // namespace
} // namespace velmor::events
