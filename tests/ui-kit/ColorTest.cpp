/*
 * Checks reading colours from hex text, writing them back, and that a round trip loses no more
 * than the rounding to 8 bits per channel. Reading and writing are first tested against tables,
 * then together on a spread of computed colours.
 */
#include "ui-kit/Color.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace velmor {
namespace {

struct HexCase {
    const char* text;
    std::optional<std::array<int, 4>> rgba; // 8-bit components, none: no colour
};

TEST(ColorFromHex, ReadsTheGrammarAndRefusesEverythingElse)
{
    // With a sign, the rest is read as a number: "+FF800" is 0x0FF800, so red is 0x0F. "-00000" is
    // zero and passes as black, while "-00001" is negative and refused.
    const HexCase cases[] = {
        {"#FF8000", std::array{255, 128, 0, 255}},
        {"FF8000", std::array{255, 128, 0, 255}},
        {"ff8000", std::array{255, 128, 0, 255}},
        {"#FF8000CC", std::array{255, 128, 0, 204}},
        {"#00000000", std::array{0, 0, 0, 0}},
        // A sign counts as a character of the six or eight.
        {"+FF800", std::array{0x0F, 0xF8, 0x00, 255}},
        {"-00000", std::array{0, 0, 0, 255}},
        {"-00001", std::nullopt},
        {"#FFF", std::nullopt},
        {"#FFFFFFF", std::nullopt},
        {"#FFFFFFFFF", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"##FF8000", std::nullopt},
        {" FF8000", std::nullopt},
        {"#FF8000 ", std::nullopt},
        {"0xFF80", std::nullopt},
        {"+", std::nullopt},
        {"#GG8000", std::nullopt},
        {"#+-8000", std::nullopt},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Color> color = Color::fromHex(QString::fromUtf8(c.text));
        // Ends the whole test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(color.has_value(), c.rgba.has_value());
        if (!color) continue;
        const QColor q = color->qColor();
        EXPECT_EQ((std::array{q.red(), q.green(), q.blue(), q.alpha()}), *c.rgba);
    }
}

TEST(ColorFromHex, OpacityOfEightDigitsIsTheLastByteOver255)
{
    const std::optional<Color> color = Color::fromHex(QStringLiteral("#FF8000CC"));
    ASSERT_TRUE(color);
    // 0xCC is 204, and 204 / 255 = 0.8.
    EXPECT_NEAR(color->srgbComponents()->opacity, 0.8, 1e-6);
}

struct TextCase {
    Color color;
    std::optional<QString> hex;
};

TEST(ColorHexString, WritesUpperCaseAndTheOpacityOnlyWhenItRoundsBelow255)
{
    // Opacity 0.998 * 255 = 254.49 rounds to 254 and is written as FE; 0.999 * 255 = 254.75 rounds
    // to 255, so the two digits are left out.
    const TextCase cases[] = {
        {Color::sRGB(1, 1, 1), QStringLiteral("#FFFFFF")},
        {Color::sRGB(1, 1, 1, 0.5), QStringLiteral("#FFFFFF80")},
        {Color::sRGB(0, 0, 0, 0), QStringLiteral("#00000000")},
        {Color::sRGB(1, 0.5, 0), QStringLiteral("#FF8000")},
        {Color::sRGB(0.2, 0.4, 0.6, 0.998), QStringLiteral("#336699FE")},
        {Color::sRGB(0.2, 0.4, 0.6, 0.999), QStringLiteral("#336699")},
        {Color(QColor::fromHsvF(0, 1, 1)), QStringLiteral("#FF0000")},
        // Nothing the platform can express in sRGB.
        {Color(), std::nullopt},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.hex.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(c.color.hexString(), c.hex);
    }
}

TEST(ColorHexString, RoundTripsEveryColourWithin1Over255)
{
    for (int i = 0; i <= 40; ++i) {
        // The remainders scatter green, blue and opacity over their range while red climbs evenly.
        // The first colour is fully opaque.
        const double r = i / 40.0, g = std::fmod(i * 0.37, 1.0), b = std::fmod(i * 0.71, 1.0);
        const double a = 1 - std::fmod(i * 0.13, 1.0);
        const Color original = Color::sRGB(r, g, b, a);
        const std::optional<QString> hex = original.hexString();
        ASSERT_TRUE(hex);
        const std::optional<Color> back = Color::fromHex(*hex);
        ASSERT_TRUE(back) << hex->toStdString();
        const Color::Components o = *original.srgbComponents(), p = *back->srgbComponents();
        // Rounding to 8 bits moves a channel by at most half a step, 1/510, so a whole step leaves
        // room for floating-point error.
        EXPECT_LE(std::abs(o.red - p.red), 1 / 255.0) << hex->toStdString();
        EXPECT_LE(std::abs(o.green - p.green), 1 / 255.0) << hex->toStdString();
        EXPECT_LE(std::abs(o.blue - p.blue), 1 / 255.0) << hex->toStdString();
        EXPECT_LE(std::abs(o.opacity - p.opacity), 1 / 255.0) << hex->toStdString();
        // The text must be stable: reading and writing it again changes nothing.
        EXPECT_EQ(back->hexString(), hex);
    }
}

} // namespace
} // namespace velmor
