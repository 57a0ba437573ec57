/*
 * Builds the dark and light colour presets from components between 0 and 1 and picks one by
 * appearance, handing out references to shared constants rather than copies.
 */
#include "switcher-views/SwitcherTheme.h"

namespace velmor {

namespace {

QColor rgba(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}
QColor white(double opacity) { return rgba(1, 1, 1, opacity); }
QColor black(double opacity) { return rgba(0, 0, 0, opacity); }

} // namespace

const SwitcherTheme& SwitcherTheme::dark()
{
    // Values go by position, in the header's field order; the last seven are all QColor, so a
    // swapped pair still compiles and just shows wrong colours.
    static const SwitcherTheme theme{
        screens::VisualEffectMaterial::hudWindow,
        white(0.06),
        white(0.10),
        rgba(0.96, 0.97, 0.98, 1.0),
        white(0.52),
        rgba(0.24, 0.52, 0.99, 0.22),
        rgba(0.44, 0.67, 1.0, 0.85),
        rgba(0.24, 0.52, 0.99, 0.35),
    };
    return theme;
}

const SwitcherTheme& SwitcherTheme::light()
{
    // The placeholder turns black here, while plate and outline stay white and gain opacity: 0.06
    // becomes 0.18, 0.10 becomes 0.42.
    static const SwitcherTheme theme{
        screens::VisualEffectMaterial::hudWindow,
        white(0.18),
        white(0.42),
        rgba(0.12, 0.12, 0.15, 1.0),
        black(0.42),
        rgba(0.18, 0.46, 0.98, 0.16),
        rgba(0.16, 0.42, 0.96, 0.90),
        rgba(0.26, 0.55, 0.98, 0.28),
    };
    return theme;
}

const SwitcherTheme& SwitcherTheme::forScheme(screens::Appearance colorScheme)
{
    return colorScheme == screens::Appearance::dark ? dark() : light();
}

} // namespace velmor
