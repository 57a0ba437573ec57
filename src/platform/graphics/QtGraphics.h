#pragma once
#include "platform/graphics/Service.h"

namespace velmor::graphics {

// PNG files through QImageWriter and QImageReader. Any thread; no shared state.
class QtGraphics final : public Service {
public:
    bool writePNG(const QImage& image, const QString& path) override;
    std::optional<QImage> readPNG(const QString& path) override;
};

} // namespace velmor::graphics
