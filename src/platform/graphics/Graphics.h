#pragma once
// The image-file and bitmap calls: graphics::writePNG(image, path), graphics::readPNG(path),
// graphics::bitmapContext(pixels). Each forwards to the installed backend; with none installed the
// real one (QtGraphics) answers.

#include "platform/graphics/Service.h"

namespace velmor::graphics {

// Installs the backend the calls below reach; returns the one installed before. nullptr restores
// the real one.
Service* install(Service* backend);
Service& service();

inline bool writePNG(const QImage& image, const QString& path) { return service().writePNG(image, path); }
inline std::optional<QImage> readPNG(const QString& path, QSize maxPixels = QSize())
{
    return service().readPNG(path, maxPixels);
}
inline std::optional<QImage> bitmapContext(QSize pixels) { return service().bitmapContext(pixels); }

} // namespace velmor::graphics
