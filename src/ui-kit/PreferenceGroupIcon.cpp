/*
 * Draws a fixed-size tile with one glyph centred on a gradient, through a picture held by the
 * widget so that later paints can reuse it. The name and the tint are set at construction and
 * together make the key the picture is drawn under.
 */
#include "ui-kit/PreferenceGroupIcon.h"

#include "platform/screens/SystemSymbols.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PixelPicture.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmor {

PreferenceGroupIcon::PreferenceGroupIcon(QString name, QColor tint, QWidget* parent)
    : QWidget(parent), symbolName(std::move(name)), tintColor(tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSide, kSide);
}

void PreferenceGroupIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile(0, 0, kSide, kSide);
    // Whatever the drawing below reads and may differ must be in this key, or an outdated picture
    // could be reused.
    const QString look = QStringLiteral("%1 %2").arg(symbolName).arg(tintColor.rgba());
    drawThroughPicture(painter, tile, look, picture, [&](QPainter& p) {
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, tintColor);
        fill.setColorAt(1, withOpacity(tintColor, kBottomOpacity));
        p.fillPath(continuousRoundedRect(tile, kCornerRadius), fill);
        // A name without a glyph leaves the bare tile.
        if (std::optional<QChar> glyph = screens::SystemSymbols::glyph(symbolName)) {
            p.setFont(screens::SystemSymbols::font(kSymbolSize, QFont::DemiBold));
            p.setPen(Qt::white);
            p.drawText(tile, Qt::AlignCenter, QString(*glyph));
        }
    });
}

} // namespace velmor
