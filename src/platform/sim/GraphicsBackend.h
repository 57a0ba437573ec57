#pragma once
#include "platform/graphics/QtGraphics.h"

namespace velmor::sim {

class Desktop;

// Image files as the real platform writes and reads them (the files are real, inside the world
// root), each call recorded ("graphics"/"writePNG" as a write, "readPNG" as a read) and faultable:
// a scripted writePNG answers its value (false: the file could not be finished) and writes nothing;
// a scripted readPNG answers none; a scripted bitmapContext (read) answers none: no context.
class GraphicsBackend final : public graphics::Service {
public:
    explicit GraphicsBackend(Desktop& desktop) : desktop(desktop) {}

    bool writePNG(const QImage& image, const QString& path) override;
    std::optional<QImage> readPNG(const QString& path, QSize maxPixels) override;
    std::optional<QImage> bitmapContext(QSize pixels) override;

private:
    Desktop& desktop;
    graphics::QtGraphics real;
};

} // namespace velmor::sim
