#include "tutorial/HintCardBackground.h"

#include "ui-kit/ContinuousCorners.h"

#include <QPainter>

namespace velmor {

void paintHintCardBackground(QPainter& painter, const QRectF& box, double cornerRadius, const QColor& fill,
                             const QColor& border, double lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(box, cornerRadius), fill);
    painter.setPen(QPen(border, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedBorder(box, cornerRadius, lineWidth));
    painter.restore();
}

} // namespace velmor
