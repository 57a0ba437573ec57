/*
 * Holds the light and dark values of the semantic colours and derives fainter ones by scaling
 * alpha. Both variants are scaled alike and stay separate until resolved() picks one.
 */
#include "ui-kit/DynamicColor.h"

namespace velmor {

namespace {

QColor rgba(int r, int g, int b, double a) { return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, float(a)); }

} // namespace

QColor withOpacity(QColor color, double opacity)
{
    // Multiplies the alpha instead of replacing it: label() at 0.85 with opacity 0.06 ends at
    // 0.051.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

DynamicColor DynamicColor::opacity(double opacity) const
{
    return DynamicColor(withOpacity(lightValue, opacity), withOpacity(darkValue, opacity));
}

DynamicColor DynamicColor::label() { return DynamicColor(rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)); }

DynamicColor DynamicColor::secondaryLabel() { return DynamicColor(rgba(0, 0, 0, 0.5), rgba(255, 255, 255, 0.55)); }

DynamicColor DynamicColor::quaternaryLabel() { return DynamicColor(rgba(0, 0, 0, 0.1), rgba(255, 255, 255, 0.1)); }

// Built on label(), so its alphas are 0.85 * 0.08 = 0.068 in light and 0.85 * 0.12 = 0.102 in
// dark.
DynamicColor DynamicColor::quinaryLabel()
{
    const DynamicColor l = label();
    return DynamicColor(withOpacity(l.light(), 0.08), withOpacity(l.dark(), 0.12));
}

DynamicColor DynamicColor::windowBackground() { return DynamicColor(rgba(236, 236, 236, 1), rgba(50, 50, 50, 1)); }

DynamicColor DynamicColor::systemBlue() { return DynamicColor(rgba(0, 122, 255, 1), rgba(10, 132, 255, 1)); }

} // namespace velmor
