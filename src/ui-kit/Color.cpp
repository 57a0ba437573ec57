/*
 * Converts colours to hexadecimal text and back through 8-bit sRGB components. fromHex() parses
 * the digits into one integer and cuts the components out of it; hexString() takes the components
 * from srgbComponents() and rounds them. Full opacity is left out of the text, so "#336699FF"
 * comes back as "#336699".
 */
#include "ui-kit/Color.h"

#include <cmath>
#include <cstdint>

namespace velmor {

namespace {

// The platform's reading of an unsigned 64-bit number in base 16: an optional "+" (or "-" when the
// value is zero), then at least one digit, nothing else, no overflow.
std::optional<uint64_t> parseHex64(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return std::nullopt;
        // Another digit shifts the value left by four bits; anything above this limit would lose
        // its top bits.
        if (value > (UINT64_MAX >> 4)) return std::nullopt;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

// Rounds to the nearest step, so 0.5 gives 127.5 and then 128, where truncation would give 127.
int component255(double unit) { return static_cast<int>(std::lround(unit * 255.0)); }

} // namespace

Color Color::sRGB(double red, double green, double blue, double opacity)
{
    return Color(QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                                  static_cast<float>(opacity)));
}

std::optional<Color> Color::fromHex(const QString& text)
{
    const QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    const std::optional<uint64_t> value = parseHex64(digits);
    if (!value) return std::nullopt;
    int red = 0, green = 0, blue = 0, opacity = 255;
    // The length of the text picks the layout, not the value, so leading zeros count. "33669980"
    // gives 51, 102, 153 and opacity 128; "+12345" has six characters and reads as 01, 23, 45.
    if (digits.size() == 8) {
        red = static_cast<int>((*value >> 24) & 0xFF);
        green = static_cast<int>((*value >> 16) & 0xFF);
        blue = static_cast<int>((*value >> 8) & 0xFF);
        opacity = static_cast<int>(*value & 0xFF);
    } else if (digits.size() == 6) {
        red = static_cast<int>((*value >> 16) & 0xFF);
        green = static_cast<int>((*value >> 8) & 0xFF);
        blue = static_cast<int>(*value & 0xFF);
    } else {
        return std::nullopt;
    }
    return Color(QColor(red, green, blue, opacity));
}

std::optional<Color::Components> Color::srgbComponents() const
{
    if (!value.isValid()) return std::nullopt;
    // The wrapped colour may be held in another model such as HSV, so it is converted before its
    // components are read.
    const QColor rgb = value.toRgb();
    return Components{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<QString> Color::hexString() const
{
    const std::optional<Components> c = srgbComponents();
    if (!c) return std::nullopt;
    const int red = component255(c->red), green = component255(c->green), blue = component255(c->blue);
    const int opacity = component255(c->opacity);
    // Tests the rounded opacity: 0.999 becomes 255 and gives the short form.
    if (opacity < 255) return QString::asprintf("#%02X%02X%02X%02X", red, green, blue, opacity);
    return QString::asprintf("#%02X%02X%02X", red, green, blue);
}

} // namespace velmor
