#include "platform/x11/ServerImage.h"

#include <cstring>

namespace velmor::x11 {

QImage serverImage(const uchar* pixels, size_t length, int width, int height, uint8_t depth)
{
    if (!pixels || width <= 0 || height <= 0) return {};
    const size_t rowBytes = size_t(width) * 4;
    if (length / rowBytes < size_t(height)) return {};
    if (depth == 32)
        return QImage(pixels, width, height, qsizetype(rowBytes), QImage::Format_ARGB32_Premultiplied).copy();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const uchar* from = pixels + size_t(y) * rowBytes;
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, from + size_t(x) * 4, sizeof pixel);
            to[x] = pixel | 0xFF000000u;
        }
    }
    return image;
}

} // namespace velmor::x11
