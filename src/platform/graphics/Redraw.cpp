#include "platform/graphics/Redraw.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::graphics {

namespace {

// One axis of bilinear sampling, as a painter's smooth transform samples: the centre of output pixel
// i lies at source position (i + ½)·from/to − ½ and mixes source pixels left and left + 1 (the edge
// pixel repeating), the second by weight / 256.
struct Taps {
    std::vector<int> left;
    std::vector<uint32_t> weight;
};

Taps bilinearTaps(int from, int to)
{
    Taps taps;
    taps.left.resize(size_t(to));
    taps.weight.resize(size_t(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int left = std::min(int(at), from - 1);
        const uint32_t weight = uint32_t(std::lround((at - left) * 256));
        // A weight of a whole pixel is the next pixel alone (never past the edge).
        taps.left[size_t(i)] = weight == 256 ? std::min(left + 1, from - 1) : left;
        taps.weight[size_t(i)] = weight == 256 || left + 1 >= from ? 0 : weight;
    }
    return taps;
}

// p·(256 − w) + q·w over 256, rounded, two channels at a time: premultiplied pixels stay premultiplied.
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w)
{
    const uint32_t keep = 256 - w;
    const uint32_t rb = (((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// Row `upper` mixed with row `lower` by w / 256 into `to`, four pixels at a time where the
// processor can.
void mixRows(const uint32_t* upper, const uint32_t* lower, uint32_t w, uint32_t* to, size_t count)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(short(256 - w));
    const __m128i take = _mm_set1_epi16(short(w));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        auto blend = [&](__m128i p, __m128i q) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, keep), _mm_mullo_epi16(q, take)), half);
            return _mm_srli_epi16(sum, 8);
        };
        const __m128i low = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x) to[x] = mix(upper[x], lower[x], w);
}

// An output row from a mixed source row: each pixel its two neighbours mixed, one pixel per step
// with both neighbours side by side in one register where the processor can.
void mixAcross(const uint32_t* row, const Taps& across, uint32_t* out)
{
    const size_t count = across.left.size();
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    for (size_t x = 0; x < count; ++x) {
        const int left = across.left[x];
        const uint32_t w = across.weight[x];
        if (w == 0) {
            out[x] = row[left];
            continue;
        }
        // Lanes 0–3: the left pixel's channels, 4–7: the right one's.
        const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left)), zero);
        const __m128i weights = _mm_set_epi16(short(w), short(w), short(w), short(w), short(256 - w), short(256 - w),
                                              short(256 - w), short(256 - w));
        const __m128i products = _mm_mullo_epi16(pair, weights);
        const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(products, _mm_srli_si128(products, 8)), half), 8);
        out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    }
#else
    for (size_t x = 0; x < count; ++x) {
        const int left = across.left[x];
        const uint32_t w = across.weight[x];
        out[x] = w == 0 ? row[left] : mix(row[left], row[left + 1], w);
    }
#endif
}

// Bilinear sampling of a picture whose pixels are premultiplied ARGB words (an opaque RGB32 picture
// is one): the two source rows of each output row are mixed once, then every output pixel mixes two
// neighbours of that row.
QImage bilinear(const QImage& source, QSize size)
{
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return {};
    const Taps across = bilinearTaps(source.width(), size.width());
    const Taps down = bilinearTaps(source.height(), size.height());
    std::vector<uint32_t> row(size_t(source.width()));
    for (int y = 0; y < size.height(); ++y) {
        const int top = down.left[size_t(y)];
        const uint32_t w = down.weight[size_t(y)];
        const auto* upper = reinterpret_cast<const uint32_t*>(source.constScanLine(top));
        const uint32_t* mixed = upper;
        if (w != 0) {
            const auto* lower = reinterpret_cast<const uint32_t*>(source.constScanLine(top + 1));
            mixRows(upper, lower, w, row.data(), row.size());
            mixed = row.data();
        }
        mixAcross(mixed, across, reinterpret_cast<uint32_t*>(target.scanLine(y)));
    }
    return target;
}

} // namespace

std::optional<QImage> redraw(const QImage& image, QSize size, Interpolation quality)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1) return std::nullopt;
    if (quality == Interpolation::high) {
        QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (scaled.isNull()) return std::nullopt;
        return scaled;
    }
    if (quality == Interpolation::medium) {
        // Every window's picture is scaled this way at each capture: the painter's bilinear picture,
        // without the painter's per-span set-up and generic fetches, in a fraction of its time.
        const bool words = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
        QImage scaled = bilinear(words ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied), size);
        if (scaled.isNull()) return std::nullopt;
        return scaled;
    }
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return std::nullopt;
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return target;
}

} // namespace velmor::graphics
