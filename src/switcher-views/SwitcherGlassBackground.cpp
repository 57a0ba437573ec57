/*
 * Picks one of four looks for a rounded background and paints it over a given size. The flags
 * alone decide the form, and the paint then reads just the fields that form uses, so colours and
 * opacities matter in the fill stack only. Two factories supply ready-made value sets, and the
 * caller passes in the system's glass support and the colour scheme at paint time.
 */
#include "switcher-views/SwitcherGlassBackground.h"

#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QPainter>

namespace velmor {

namespace {

// The light variant is taken in both schemes, so the tint does not follow dark mode.
QColor systemBlue() { return DynamicColor::systemBlue().light(); }

QColor quinaryForeground(bool darkScheme)
{
    return DynamicColor::quinaryLabel().resolved(darkScheme ? screens::Appearance::dark : screens::Appearance::light);
}

} // namespace

SwitcherGlassBackground::Form SwitcherGlassBackground::form(bool systemGlass) const
{
    // The order decides when several flags are set: high transparency wins over glass, and needs
    // no system support.
    if (useHUDGlass) return Form::hudOutline;
    if (highTransparency) return Form::fillStack;
    if (systemGlass && glassEnabled) return Form::systemGlass;
    return Form::clear;
}

SwitcherGlassBackground SwitcherGlassBackground::grid(bool glassEnabled, bool highTransparency)
{
    return {22, glassEnabled, highTransparency, Qt::white, 0.2, systemBlue(), 0.01, 0.03, Qt::white, 0.4, false};
}

SwitcherGlassBackground SwitcherGlassBackground::splitPopup()
{
    // With useHUDGlass set, form() returns hudOutline whatever the system supports, so of these
    // values only the corner radius of 18 reaches the drawing.
    return {18, true, false, Qt::white, 0, systemBlue(), 0, 0, Qt::white, 0.55, true};
}

void SwitcherGlassBackground::paint(QPainter& painter, QSizeF size, bool systemGlass, bool darkScheme) const
{
    const QRectF bounds(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (form(systemGlass)) {
    case Form::hudOutline:
        painter.strokePath(continuousRoundedBorder(bounds, cornerRadius, kHUDOutlineWidth),
                           QPen(quinaryForeground(darkScheme), kHUDOutlineWidth));
        break;
    case Form::fillStack: {
        const QPainterPath shape = continuousRoundedRect(bounds, cornerRadius);
        // Each fill covers the one before it. With the grid's 0.2, 0.01 and 0.03, 0.8 × 0.99 ×
        // 0.97, about 77 % of what lies behind, still shows through.
        painter.fillPath(shape, withOpacity(fillColor, fillOpacity));
        painter.fillPath(shape, withOpacity(tintColor, tintOpacity));
        painter.fillPath(shape, withOpacity(Qt::black, dimOpacity));
        painter.strokePath(continuousRoundedBorder(bounds, cornerRadius, kStrokeWidth),
                           QPen(withOpacity(strokeColor, strokeOpacity), kStrokeWidth));
        break;
    }
    case Form::systemGlass: {
        // The system's regular glass, drawn as a light veil with a bright rim over what lies behind.
        const QPainterPath shape = continuousRoundedRect(bounds, cornerRadius);
        painter.fillPath(shape, darkScheme ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 64));
        painter.strokePath(continuousRoundedBorder(bounds, cornerRadius, 1), QPen(QColor(255, 255, 255, 56), 1));
        break;
    }
    // Leaves by break, not return, so that the painter's saved state is restored here too.
    case Form::clear:
        break;
    }
    painter.restore();
}

QString rawValue(SwitcherGlassBackground::Form form)
{
    switch (form) {
    case SwitcherGlassBackground::Form::hudOutline: return QStringLiteral("hudOutline");
    case SwitcherGlassBackground::Form::fillStack: return QStringLiteral("fillStack");
    case SwitcherGlassBackground::Form::systemGlass: return QStringLiteral("systemGlass");
    case SwitcherGlassBackground::Form::clear: return QStringLiteral("clear");
    }
    return {};
}

} // namespace velmor
