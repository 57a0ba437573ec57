/*
 * Paints a round button in a single colour and limits its clicks to the circle. The fill is the
 * one piece of state; setColor replaces it and schedules a repaint. The ring's colour is not
 * stored but resolved from the widget's appearance on each paint, so a change of appearance needs
 * no more than an update.
 */
#include "settings/SettingsColorSwatch.h"

#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>

namespace velmor {

SettingsColorSwatch::SettingsColorSwatch(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsColorSwatch::setColor(const QColor& color)
{
    // Setting the colour already shown costs no repaint, so callers may set it freely.
    if (fill == color) return;
    fill = color;
    update();
}

void SettingsColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.7);
    const QRectF circle(0, 0, kSide, kSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const QColor ring = withOpacity(DynamicColor::label().resolved(effectiveAppearance(*this)), kRingOpacity);
    painter.setPen(QPen(ring, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the ring's path moves in by half the pen width: 0.5 / 2 = 0.25
    // on each side keeps the whole stroke inside the 16-point square.
    const double inset = kRingWidth / 2;
    painter.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
}

bool SettingsColorSwatch::hitButton(const QPoint& position) const
{
    // Measured from the centre (8, 8) and compared as squares, which avoids a root. The corner (0,
    // 0) gives 64 + 64 = 128, above 8 * 8 = 64, and misses; (8, 0) gives 64 and still hits.
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= (kSide / 2.0) * (kSide / 2.0);
}

} // namespace velmor
