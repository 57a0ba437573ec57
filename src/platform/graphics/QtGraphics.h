#pragma once
#include "platform/graphics/Service.h"

namespace velmor::graphics {

// PNG files through QImageWriter and QImageReader, bitmaps as QImages. Any thread; no shared state.
class QtGraphics final : public Service {
public:
    bool writePNG(const QImage& image, const QString& path) override;
    std::optional<QImage> readPNG(const QString& path, QSize maxPixels) override;
    std::optional<QImage> bitmapContext(QSize pixels) override;
};

} // namespace velmor::graphics
