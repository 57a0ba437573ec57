#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace velmor {

// The rounded background of the switcher panel's content and of the split popups, in one of four
// forms: the HUD-glass outline alone, a stack of translucent fills (high transparency), the system's
// glass (systems from 26 on, glass enabled), or nothing at all. Every shape is the kit's
// continuous-corner rectangle filling the view. No state; main thread.
struct SwitcherGlassBackground {
    double cornerRadius = 22;
    bool glassEnabled = true;
    bool highTransparency = false;
    QColor fillColor = Qt::white;
    double fillOpacity = 0.2;
    QColor tintColor;
    double tintOpacity = 0.01;
    double dimOpacity = 0.03;
    QColor strokeColor = Qt::white;
    double strokeOpacity = 0.4;
    bool useHUDGlass = false;

    enum class Form { hudOutline, fillStack, systemGlass, clear };
    // The first form that applies, in the order above.
    // systemGlass: whether the desktop has the system glass material (system::Capability::systemGlass).
    Form form(bool systemGlass) const;

    // The values the switcher grid and the split popups pass.
    static SwitcherGlassBackground grid(bool glassEnabled, bool highTransparency);
    static SwitcherGlassBackground splitPopup();

    static constexpr double kHUDOutlineWidth = 2;
    static constexpr double kStrokeWidth = 1;

    void paint(QPainter& painter, QSizeF size, bool systemGlass, bool darkScheme) const;

    bool operator==(const SwitcherGlassBackground&) const = default;
};

QString rawValue(SwitcherGlassBackground::Form form);

} // namespace velmor
