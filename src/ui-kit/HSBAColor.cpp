/*
 * Converts between the app's colour and hue, saturation and brightness through Qt's HSV model.
 * Opacity is not read on the way in and is 1 on the way out.
 */
#include "ui-kit/HSBAColor.h"

#include <algorithm>

namespace velmor {

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

HSBAColor::HSBAColor(const Color& color)
{
    const std::optional<Color::Components> c = color.srgbComponents();
    if (!c) {
        *this = HSBAColor(0, 1, 1);
        return;
    }
    float h = 0, s = 0, v = 0;
    QColor::fromRgbF(float(c->red), float(c->green), float(c->blue)).getHsvF(&h, &s, &v);
    hue = clampUnit(h < 0 ? 0 : h); // the toolkit reports no hue (−1) for greys
    saturation = clampUnit(s);
    brightness = clampUnit(v);
}

Color HSBAColor::color() const
{
    // Hue 1 is the circle's start again.
    const double h = clampUnit(hue) >= 1 ? 0 : clampUnit(hue);
    // Clamped again because the fields are public: a saturation of 1.2 counts as 1.
    return Color(QColor::fromHsvF(float(h), float(clampUnit(saturation)), float(clampUnit(brightness)), 1.0f).toRgb());
}

} // namespace velmor
