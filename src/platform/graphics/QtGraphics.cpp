#include "platform/graphics/QtGraphics.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::graphics {

namespace {

// zlib's fastest level (the writer's quality q asks for level (100 − q) × 9 / 91): the default
// level spends about as long again on a few hundred bytes of a thumbnail's PNG.
constexpr int kFastestDeflateQuality = 80;

// Whether every pixel of a 32-bit picture with alpha is opaque.
bool everyPixelOpaque(const QImage& image)
{
    const QImage::Format format = image.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32) return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

} // namespace

bool QtGraphics::writePNG(const QImage& image, const QString& path)
{
    if (image.isNull()) return false;
    // A reader never sees half a file: the PNG goes to a temporary file beside the target and is
    // renamed over it only once complete; an unfinished one is removed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "png");
    writer.setQuality(kFastestDeflateQuality);
    // An opaque picture (a window's, mostly) is written without its alpha: a quarter fewer bytes to
    // filter and compress, and no unpremultiplying. Its opaque pixels are the same bytes either way.
    QImage written = image;
    if (everyPixelOpaque(written)) written.reinterpretAsFormat(QImage::Format_RGB32);
    if (!writer.write(written)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QImage> QtGraphics::readPNG(const QString& path, QSize maxPixels)
{
    // Only a regular file is opened, and without waiting: opening a pipe (or a device, or a link to
    // one) for reading would wait for a writer that may never come.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QFile file;
    // Swapped for something else between the two looks: refused all the same.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (file.peek(signature.size()) != signature) return std::nullopt;
    // The format is never guessed from the contents: a PNG or nothing.
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    if (maxPixels.isValid() && (size.width() > maxPixels.width() || size.height() > maxPixels.height()))
        return std::nullopt;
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
