#include "ui-kit/RoundedCornerCut.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace velmor {

void cutToRoundedCorners(QPainter& painter, const QPainterPath& outline, const QRectF& bounds, double reach)
{
    const QTransform device = painter.deviceTransform();
    const QRect pixels = device.mapRect(bounds).toAlignedRect();
    const int side = std::min({int(std::ceil(reach * std::abs(device.m11()))) + 1, pixels.width(), pixels.height()});
    if (side <= 0) return;
    // The painter draws in points of a device with its own pixel ratio: a mask pixel lands on one
    // device pixel when the mask carries the same ratio.
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    for (const QPoint corner : {pixels.topLeft(), QPoint(pixels.right() + 1 - side, pixels.top()),
                                QPoint(pixels.left(), pixels.bottom() + 1 - side),
                                QPoint(pixels.right() + 1 - side, pixels.bottom() + 1 - side)}) {
        mask.setDevicePixelRatio(1);
        mask.fill(Qt::transparent);
        {
            QPainter cover(&mask);
            cover.setRenderHint(QPainter::Antialiasing);
            cover.setTransform(device * QTransform::fromTranslate(-corner.x(), -corner.y()));
            cover.fillPath(outline, Qt::black);
        }
        mask.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(corner) / ratio, mask);
    }
    painter.restore();
}

} // namespace velmor
