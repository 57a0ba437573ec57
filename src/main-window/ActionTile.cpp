/*
 * Draws a tile whose icon is one glyph of the system symbol font, while the label, scale and click
 * action go to the base class.
 */
#include "main-window/ActionTile.h"

#include "platform/screens/SystemSymbols.h"
#include "ui-kit/DynamicColor.h"

#include <QFontMetricsF>

namespace velmor {

ActionTile::ActionTile(QString icon, double scale, QString label, std::function<void()> action)
    : LauncherTileContainer(std::move(label), scale, std::move(action)), symbol(std::move(icon))
{
}

void ActionTile::paintIcon(QPainter& painter, screens::Appearance appearance, bool) const
{
    // A symbol without a glyph leaves the icon area empty.
    const auto glyph = screens::SystemSymbols::glyph(symbol);
    if (!glyph) return;
    const QFont font = screens::SystemSymbols::font(26 * scale(), QFont::Normal);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(*glyph), metrics.height());
    painter.setFont(font);
    painter.setPen(DynamicColor::label().resolved(appearance));
    // The box is centred on the painter's origin, so the caller must have moved the origin to the
    // icon's centre. A glyph box of 30 by 40 starts at (-15, -20).
    painter.drawText(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), Qt::AlignCenter, QString(*glyph));
}

} // namespace velmor
