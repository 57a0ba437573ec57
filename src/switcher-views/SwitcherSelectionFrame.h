#pragma once
#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace velmor {

// The highlight behind the selected card: a rounded plate with an outline and a soft glow.
struct SwitcherSelectionFrame {
    QSizeF size;
    QColor fillColor;
    QColor strokeColor;
    QColor glowColor;
    bool showsGlow = true;

    static constexpr double kCornerRadius = 18;
    static constexpr double kLineWidth = 2;
    static constexpr double kGlowRadius = 14;
    static constexpr double kGlowOffsetY = 6;

    // The glow's colour: clear without `showsGlow`.
    QColor effectiveGlowColor() const { return showsGlow ? glowColor : QColor(Qt::transparent); }
    // Draws the frame with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin) const;

    bool operator==(const SwitcherSelectionFrame&) const = default;
};

} // namespace velmor
