#pragma once
// A colour that resolves per appearance, as the system's semantic colours do: one value in the
// light appearance, another in the dark one. A fixed colour is the same in both. Views resolve it
// for the appearance they draw in (ViewAppearance) each time they draw. Pure value; any thread.

#include "platform/screens/Appearance.h"

#include <QColor>

namespace velmor {

class DynamicColor {
public:
    DynamicColor() = default;
    // A fixed colour.
    DynamicColor(const QColor& color) : lightValue(color), darkValue(color) {}
    DynamicColor(const QColor& light, const QColor& dark) : lightValue(light), darkValue(dark) {}

    QColor resolved(screens::Appearance appearance) const
    {
        return appearance == screens::Appearance::dark ? darkValue : lightValue;
    }
    const QColor& light() const { return lightValue; }
    const QColor& dark() const { return darkValue; }
    // The colour with its opacity multiplied by `opacity` in both appearances.
    DynamicColor opacity(double opacity) const;

    bool operator==(const DynamicColor&) const = default;

    // The system's semantic colours.
    static DynamicColor label();          // primary text
    static DynamicColor secondaryLabel(); // secondary text, and the `secondary` foreground style
    static DynamicColor quaternaryLabel(); // the faintest text colour: hairlines
    static DynamicColor quinaryLabel();    // the fifth level of the hierarchical foreground: faint strokes
    static DynamicColor windowBackground();
    static DynamicColor systemBlue();

private:
    QColor lightValue;
    QColor darkValue;
};

// The colour with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace velmor
