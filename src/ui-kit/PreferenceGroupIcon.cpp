#include "ui-kit/PreferenceGroupIcon.h"

#include "platform/screens/SystemSymbols.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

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
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, tintColor);
    fill.setColorAt(1, withOpacity(tintColor, kBottomOpacity));
    painter.fillPath(continuousRoundedRect(tile, kCornerRadius), fill);
    if (std::optional<QChar> glyph = screens::SystemSymbols::glyph(symbolName)) {
        painter.setFont(screens::SystemSymbols::font(kSymbolSize, QFont::DemiBold));
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, QString(*glyph));
    }
}

} // namespace velmor
