#pragma once
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace velmor::graphics {

// Image files (PNG written and read back) and the bitmaps pictures are drawn into. Real through Qt
// everywhere; the simulated desktop wraps the real one so that its calls are recorded and can be
// faulted. Any thread.
class Service {
public:
    virtual ~Service() = default;

    // Writes the image as one PNG at its full pixel size, through a temporary file renamed into
    // place. False when the file could not be made or finished; a partial file is removed.
    virtual bool writePNG(const QImage& image, const QString& path) = 0;
    // The first image of the file, Format_ARGB32_Premultiplied with point size = pixel size; none
    // when the path is not a regular file (a pipe, device, socket or folder, or a link to one: never
    // opened, so never waited on), the file is not a PNG, or it holds no image. A valid maxPixels
    // refuses, before decoding, a picture wider or taller than it.
    virtual std::optional<QImage> readPNG(const QString& path, QSize maxPixels) = 0;
    // A bitmap context: a transparent Format_ARGB32_Premultiplied bitmap of exactly `pixels`, 8 bits
    // per component, to draw into; none when it cannot be made (an empty size, no memory).
    virtual std::optional<QImage> bitmapContext(QSize pixels) = 0;
};

} // namespace velmor::graphics
