/*
 * Paints a drawing into an image of device pixels and copies that image until its key changes.
 * picturePlacement works out which device pixels the drawing covers, and drawThroughPicture
 * compares that with the caller's picture, repaints if needed and copies the result.
 */
#include "ui-kit/PixelPicture.h"

#include <cmath>

namespace velmor {

std::optional<PicturePlacement> picturePlacement(const QPainter& painter, const QRectF& bounds)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale) return std::nullopt;
    const QRectF target = toDevice.mapRect(bounds.adjusted(-1, -1, 1, 1)); // room for the edges' smoothing
    const QPoint origin(int(std::floor(target.left())), int(std::floor(target.top())));
    // Both corners round outwards so no partly covered pixel is lost. At scale 1.5, bounds from 0
    // to 10 grow to -1 to 11 and map to -1.5 to 16.5, giving origin -2 and 19 pixels.
    const QSize pixels(int(std::ceil(target.right())) - origin.x(), int(std::ceil(target.bottom())) - origin.y());
    // Taking the origin off leaves only the fraction of a pixel in the shift, so a move by whole
    // pixels yields an equal placement and the picture is reused.
    return PicturePlacement{origin, pixels, toDevice * QTransform::fromTranslate(-origin.x(), -origin.y())};
}

void drawThroughPicture(QPainter& painter, const QRectF& bounds, const QString& look, PixelPicture& picture,
                        const std::function<void(QPainter&)>& paint)
{
    const std::optional<PicturePlacement> placed = picturePlacement(painter, bounds);
    if (!placed) {
        paint(painter);
        return;
    }
    const auto& [origin, pixels, placement] = *placed;
    if (pixels.isEmpty()) return;
    // The painter's font, hints and layout direction are not compared here, so a drawing that
    // depends on them needs them reflected in `look`.
    if (picture.image.isNull() || picture.look != look || picture.placement != placement || picture.pixels != pixels) {
        const qreal ratio = painter.device()->devicePixelRatio();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        QPainter p(&image);
        p.setRenderHints(painter.renderHints());
        p.setFont(painter.font());
        // Leading and trailing alignments follow the view's direction, as when it paints directly.
        p.setLayoutDirection(painter.layoutDirection());
        // Painting on the image multiplies by its pixel ratio, while placement already maps to
        // pixels; dividing by the ratio cancels that.
        p.setTransform(placement * QTransform::fromScale(1 / ratio, 1 / ratio));
        paint(p);
        p.end();
        picture = {look, placement, pixels, std::move(image)};
    }
    // The world transform goes; what maps the rest to the device (the backing scale, the widget's
    // offset) stays.
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Mapping the pixel rectangle back through the inverse makes the painter land it on exactly
    // those device pixels, one image pixel to each.
    painter.drawImage(painter.deviceTransform().inverted().mapRect(QRectF(origin, QSizeF(pixels))), picture.image);
    painter.restore();
}

} // namespace velmor
