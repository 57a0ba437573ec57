/*
 * Measures and paints a hot key capsule, using the same text and font in both steps so that the
 * box fits what is drawn. `selection` drives the whole look: it blends the fill and the text
 * colour and sets the strength of the shadow. The box hangs from the caller's top-right corner and
 * grows to the left with longer text.
 */
#include "tutorial/HotkeyBadge.h"

#include "launcher/KeyDisplay.h"
#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "tutorial/HintPalette.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

namespace {

constexpr double kBadgeHorizontalPadding = 5;
constexpr double kBadgeVerticalPadding = 2;

} // namespace

QString HotkeyBadge::hotkeyText(const DockApp& app) { return shownHotkey(app.keyCode, app.modifiers); }

QFont HotkeyBadge::font() { return appFont(9, QFont::Bold, screens::FontDesign::rounded); }

// An advance of 20 and a font height of 11 give 30 × 15.
QSizeF HotkeyBadge::size() const
{
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(hotkeyText(app)) + 2 * kBadgeHorizontalPadding,
                  metrics.height() + 2 * kBadgeVerticalPadding);
}

void HotkeyBadge::paint(QPainter& painter, QPointF topRight, double selection, screens::Appearance appearance) const
{
    const double t = std::clamp(selection, 0.0, 1.0);
    const QSizeF s = size();
    const QRectF box(topRight.x() - s.width(), topRight.y(), s.width(), s.height());
    QPainterPath capsule;
    capsule.addRoundedRect(box, s.height() / 2, s.height() / 2);
    const QColor accent = screens::accentColor();
    if (t > 0) {
        painter.save();
        // Multiplied into the painter's opacity, so a fade set by the caller still counts; at t =
        // 0.6 the factor is 0.3.
        painter.setOpacity(painter.opacity() * 0.5 * t);
        SwitcherShadowCache::draw(painter, capsule, QStringLiteral("hotkeyBadge"), 3, QPointF(0, 1), accent);
        painter.restore();
    }
    painter.fillPath(capsule, HintPalette::mix(withOpacity(HintPalette::primary(appearance), 0.12), accent, t));
    painter.setFont(font());
    painter.setPen(HintPalette::mix(HintPalette::secondary(appearance), QColor(Qt::white), t));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, hotkeyText(app));
}

} // namespace velmor
