#include "platform/x11/ServerImage.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::x11 {

namespace {

// One row with every pixel's fourth byte set. A capture converts every pixel of every window of a
// session, so this goes four pixels at a time where the processor can.
void opaqueRow(const uchar* from, uint32_t* to, int width)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(four, opaque));
    }
#endif
    for (; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, from + size_t(x) * 4, sizeof pixel);
        to[x] = pixel | 0xFF000000u;
    }
}

} // namespace

QImage serverImage(const uchar* pixels, size_t length, int width, int height, uint8_t depth)
{
    if (!pixels || width <= 0 || height <= 0) return {};
    const size_t rowBytes = size_t(width) * 4;
    if (length / rowBytes < size_t(height)) return {};
    if (depth == 32)
        return QImage(pixels, width, height, qsizetype(rowBytes), QImage::Format_ARGB32_Premultiplied).copy();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y)
        opaqueRow(pixels + size_t(y) * rowBytes, reinterpret_cast<uint32_t*>(image.scanLine(y)), width);
    return image;
}

} // namespace velmor::x11
