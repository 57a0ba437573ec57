#include "launcher/KeyDisplay.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(KeyDisplayTest, ModifierSymbolsInTheirFixedOrder)
{
    EXPECT_EQ(modifierSymbols(0x1E0000), QStringLiteral("⌃⌥⇧⌘"));
    EXPECT_EQ(modifierSymbols(0), QString());
    EXPECT_EQ(modifierSymbols(events::kCapsLockFlag | events::kFunctionFlag), QString());
    EXPECT_EQ(modifierSymbols(events::kCommandFlag | events::kShiftFlag), QStringLiteral("⇧⌘"));
}

TEST(KeyDisplayTest, KeyNames)
{
    const std::pair<events::KeyCode, const char*> cases[] = {
        {0, "A"}, {18, "1"}, {83, "1"}, {51, "Delete"}, {117, "Delete"}, {48, "Tab"}, {53, "Escape"},
        {42, "\\"}, {50, "`"}, {122, "F1"}, {106, "F16"}, {126, "Up"}, {10, "Key 10"}, {130, "Key 130"},
        {177, "Key 177"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(keyDisplayName(code), QString::fromUtf8(text)) << code;
    EXPECT_EQ(hotkeyDisplayText(48, events::kCommandFlag), QStringLiteral("⌘Tab"));
}

} // namespace
} // namespace velmor
