#pragma once
#include <QColor>
#include <QString>

#include <optional>

namespace velmor {

// A colour as the views, the settings rows and the colour picker hold it. Colours are stored and
// compared only as hexadecimal text ("#RRGGBB", or "#RRGGBBAA" when not fully opaque, 8-bit sRGB
// components); these two conversions are the only way between the two forms.
//
// It wraps the toolkit's colour. A colour the platform cannot express in sRGB (a pattern, say) is
// the invalid toolkit colour: it has no hexadecimal text. Pure value; any thread.
class Color {
public:
    // A colour that cannot be expressed in sRGB.
    Color() = default;
    explicit Color(const QColor& color) : value(color) {}
    // Components 0…1 in the sRGB colour space.
    static Color sRGB(double red, double green, double blue, double opacity = 1);

    // "#" (optional, one) then exactly 6 or 8 hexadecimal characters, where a leading "+" (or a
    // "-" before a value of zero) counts as one of them; anything else is no colour.
    static std::optional<Color> fromHex(const QString& text);
    // Upper-case "#RRGGBB", or "#RRGGBBAA" when the opacity rounds below 255; none when the colour
    // cannot be expressed in sRGB.
    std::optional<QString> hexString() const;

    struct Components {
        double red = 0;
        double green = 0;
        double blue = 0;
        double opacity = 1;
        bool operator==(const Components&) const = default;
    };
    // The sRGB components (0…1); none when the colour cannot be expressed in sRGB. The picker's
    // hue, saturation and brightness reading goes through the same conversion.
    std::optional<Components> srgbComponents() const;

    const QColor& qColor() const { return value; }
    bool operator==(const Color&) const = default;

private:
    QColor value;
};

} // namespace velmor
