#include "platform/graphics/QtGraphics.h"

#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace velmor::graphics {

bool QtGraphics::writePNG(const QImage& image, const QString& path)
{
    if (image.isNull()) return false;
    // A reader never sees half a file: the PNG goes to a temporary file beside the target and is
    // renamed over it only once complete; an unfinished one is removed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QImage> QtGraphics::readPNG(const QString& path)
{
    QImageReader reader(path);
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QImage> QtGraphics::bitmapContext(QSize pixels)
{
    if (pixels.width() < 1 || pixels.height() < 1) return std::nullopt;
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.fill(Qt::transparent);
    return bitmap;
}

} // namespace velmor::graphics
