#include "platform/graphics/Redraw.h"

#include <QPainter>

namespace velmor::graphics {

std::optional<QImage> redraw(const QImage& image, QSize size, Interpolation quality)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1) return std::nullopt;
    if (quality == Interpolation::high) {
        QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (scaled.isNull()) return std::nullopt;
        return scaled;
    }
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return std::nullopt;
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, quality == Interpolation::medium);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return target;
}

} // namespace velmor::graphics
