/*
 * Maps an appearance to the colour of each role, partly from fixed values and partly from the
 * shared semantic colours, and blends between two colours.
 */
#include "tutorial/HintPalette.h"

#include "platform/screens/SemanticColor.h"
#include "ui-kit/DynamicColor.h"

#include <algorithm>

namespace velmor::HintPalette {

QColor primary(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor secondary(screens::Appearance appearance) { return DynamicColor::secondaryLabel().resolved(appearance); }

QColor tertiary(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.25f) : QColor::fromRgbF(0, 0, 0, 0.26f);
}

QColor controlBackground(screens::Appearance appearance)
{
    return screens::semanticColor(screens::SemanticColor::controlBackground, appearance);
}

QColor green(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
}

QColor mix(const QColor& from, const QColor& to, double t)
{
    // Clamping stops an overshooting `t` from going past either end colour.
    const float f = float(std::clamp(t, 0.0, 1.0));
    const auto lerp = [f](float a, float b) { return a + (b - a) * f; };
    // Alpha moves like the other channels: from black at 0.12 to an opaque accent, t = 0.5 gives
    // alpha 0.12 + 0.88 * 0.5 = 0.56.
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace velmor::HintPalette
