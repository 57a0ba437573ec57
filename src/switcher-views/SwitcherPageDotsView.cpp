/*
 * Paints a centred row of page dots and picks the colour of the current one. paint() resolves the
 * theme, the stored selection colour and the material once, before the loop, so all dots of one
 * pass agree. It keeps nothing between calls.
 */
#include "switcher-views/SwitcherPageDotsView.h"

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/Color.h"

#include <QPainter>
#include <QPainterPath>

#include <cassert>

namespace velmor {

QColor SwitcherPageDotsView::currentDotColor(screens::Appearance colorScheme, const std::optional<QString>& stored)
{
    const bool dark = colorScheme == screens::Appearance::dark;
    if (stored) {
        // A stored text that does not parse falls through to the theme's stroke, as a missing one
        // does. A parsed colour with alpha 0.5 becomes 0.425 in the dark scheme.
        if (const std::optional<Color> custom = Color::fromHex(*stored)) {
            QColor color = custom->qColor();
            color.setAlphaF(static_cast<float>(color.alphaF() * (dark ? 0.85 : 0.90)));
            return color;
        }
    }
    return SwitcherTheme::forScheme(colorScheme).selectedStroke;
}

QColor SwitcherPageDotsView::currentDotColor() const
{
    return currentDotColor(colorScheme, defaults::string(QStringLiteral("switcher.selectionColor")));
}

void SwitcherPageDotsView::paint(QPainter& painter, QSizeF size) const
{
    assert(dispatch::isMainThread());
    const SwitcherTheme& theme = SwitcherTheme::forScheme(colorScheme);
    const QColor current = currentDotColor();
    // The frosted disc: the heads-up-display material, always active.
    const QColor material = screens::VisualEffectView::fillColor(theme.material, colorScheme);
    // Three pages make a row of 3 × 9 + 2 × 7 = 41; in a panel 43 wide the dots start at 1, 17 and
    // 33.
    const double left = (size.width() - rowWidth()) / 2;
    const double top = (size.height() - kDotSize) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < dotCount(); ++i) {
        const QRectF dot(left + i * (kDotSize + kDotSpacing), top, kDotSize, kDotSize);
        QPainterPath circle;
        // A currentPage outside the row matches no dot, and all are then drawn as frosted discs.
        if (i == currentPage) {
            circle.addEllipse(dot);
            painter.fillPath(circle, current);
            continue;
        }
        circle.addEllipse(dot);
        painter.fillPath(circle, material);
        QPainterPath rim;
        // A stroke is centred on its path, so moving the path in by half the pen's width, 0.25,
        // keeps the rim inside the 9-point disc.
        const double inset = kRimWidth / 2;
        rim.addEllipse(dot.adjusted(inset, inset, -inset, -inset));
        painter.strokePath(rim, QPen(theme.cardBorder, kRimWidth));
    }
    painter.restore();
}

} // namespace velmor
