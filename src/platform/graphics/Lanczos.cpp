#include "platform/graphics/Lanczos.h"

#include "platform/graphics/RecycledImage.h"
#include "platform/graphics/ResampleAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMOR_LANCZOS_X86 1
#endif

namespace velmor::graphics {

namespace {

// Weights are fixed-point with 14 fraction bits; the vertical pass keeps samples with 6 fraction bits
// in 16-bit lanes, which holds a Lanczos-3 sum (positive lobes add up to less than 1.3) of 255.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kSampleShift = 7; // p << 7, times a Q14 weight, >> 15 (rounded) = p · w with 6 fraction bits
constexpr int kOutputShift = kWeightBits + 6;

// For each output position along one axis: the first source index and the weights of the
// contributing source indexes, stored with a fixed stride (a multiple of 4, zero-padded) so the
// inner loops may read whole groups of four.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int16_t> weights;
    int stride = 0;
    int maxCount = 0;
};

Contributions contributions(int sourceSize, int targetSize, double scale)
{
    const double filterScale = std::min(scale, 1.0);
    const double support = 3.0 / filterScale;
    Contributions c;
    c.stride = (int(std::ceil(2 * support)) + 3 + 3) & ~3;
    c.first.resize(targetSize);
    c.count.resize(targetSize);
    c.weights.assign(size_t(targetSize) * c.stride, 0);

    std::vector<double> w(c.stride);
    // Lanczos-3: sinc(t) · sinc(t / 3) for |t| < 3. Along one output's taps t grows by a constant step,
    // so both sines follow by rotation instead of a library call per tap.
    const double step = filterScale * std::numbers::pi;
    const double cosStep = std::cos(step), sinStep = std::sin(step);
    const double cosStep3 = std::cos(step / 3), sinStep3 = std::sin(step / 3);
    for (int i = 0; i < targetSize; ++i) {
        const double centre = (i + 0.5) / scale;
        int lo = std::max(0, int(std::floor(centre - support)));
        int hi = std::min(sourceSize - 1, int(std::ceil(centre + support)));
        const double t0 = (lo + 0.5 - centre) * filterScale;
        double sinA = std::sin(std::numbers::pi * t0), cosA = std::cos(std::numbers::pi * t0);
        double sinB = std::sin(std::numbers::pi * t0 / 3), cosB = std::cos(std::numbers::pi * t0 / 3);
        double sum = 0;
        int n = 0;
        for (int j = lo; j <= hi && n < c.stride; ++j, ++n) {
            const double t = (j + 0.5 - centre) * filterScale;
            if (std::abs(t) < 1e-9) w[n] = 1.0;
            else if (std::abs(t) >= 3.0) w[n] = 0.0;
            else w[n] = 3.0 * sinA * sinB / (std::numbers::pi * std::numbers::pi * t * t);
            sum += w[n];
            const double nextSinA = sinA * cosStep + cosA * sinStep;
            cosA = cosA * cosStep - sinA * sinStep;
            sinA = nextSinA;
            const double nextSinB = sinB * cosStep3 + cosB * sinStep3;
            cosB = cosB * cosStep3 - sinB * sinStep3;
            sinB = nextSinB;
        }
        // Trim zero weights at both ends, so no tap is spent on them.
        int begin = 0;
        while (begin < n - 1 && w[begin] == 0) ++begin;
        while (n - 1 > begin && w[n - 1] == 0) --n;
        if (n <= begin || std::abs(sum) < 1e-12) {
            // Nothing usable (a degenerate size): the nearest source sample.
            c.first[i] = std::clamp(int(centre), 0, sourceSize - 1);
            c.count[i] = 1;
            c.weights[size_t(i) * c.stride] = kWeightOne;
            continue;
        }
        c.first[i] = lo + begin;
        c.count[i] = n - begin;
        c.maxCount = std::max(c.maxCount, c.count[i]);

        // Quantise so the weights sum to exactly one: a flat image stays exactly flat.
        int16_t* out = &c.weights[size_t(i) * c.stride];
        int total = 0;
        int largest = 0;
        for (int k = 0; k < c.count[i]; ++k) {
            out[k] = int16_t(std::lround(w[begin + k] / sum * kWeightOne));
            total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] = int16_t(out[largest] + (kWeightOne - total));
    }
    return c;
}

// Given weights in fixed point, each pixel's total kept (one for a pixel the source covers, less
// where transparent pixels were mixed in): a pixel without taps reads one source pixel with weight 0,
// its neighbour's, so the first source pixels never decrease along the axis (the column blocks
// depend on it).
Contributions contributions(const ResampleAxis& axis, int sourceSize)
{
    int widest = 1;
    int firstRead = 0;
    bool found = false;
    for (size_t i = 0; i < axis.size(); ++i) {
        widest = std::max(widest, axis.count[i]);
        if (!found && axis.count[i] > 0) {
            firstRead = axis.first[i];
            found = true;
        }
    }
    Contributions c;
    c.stride = (widest + 3) & ~3;
    const size_t size = axis.first.size();
    c.first.resize(size);
    c.count.resize(size);
    c.weights.assign(size * size_t(c.stride), 0);
    int previous = std::clamp(firstRead, 0, sourceSize - 1);
    for (size_t i = 0; i < size; ++i) {
        const int n = axis.count[i];
        c.first[i] = n > 0 ? std::clamp(axis.first[i], 0, sourceSize - 1) : previous;
        previous = c.first[i];
        c.count[i] = std::max(n, 1);
        c.maxCount = std::max(c.maxCount, c.count[i]);
        if (n == 0) continue;
        int16_t* out = &c.weights[i * size_t(c.stride)];
        const double* w = axis.weights.data() + axis.start[i];
        double sum = 0;
        int total = 0;
        int largest = 0;
        for (int k = 0; k < n; ++k) {
            sum += w[k];
            out[k] = int16_t(std::lround(w[k] * kWeightOne));
            total += out[k];
            if (out[k] > out[largest]) largest = k;
        }
        out[largest] = int16_t(out[largest] + (std::clamp(int(std::lround(sum * kWeightOne)), 0, kWeightOne) - total));
    }
    return c;
}

// The source rows of one output row and their weights.
struct VerticalTaps {
    const uchar* const* rows; // each already offset to the block's first channel
    const int16_t* weights;
    int count;
};

// Vertical pass over `channels` bytes: out = Σ weight × sample, with 6 fraction bits.
void verticalPortable(const VerticalTaps& taps, int channels, int32_t* acc, int16_t* out)
{
    std::fill(acc, acc + channels, 0);
    for (int k = 0; k < taps.count; ++k) {
        const int32_t w = taps.weights[k];
        const uchar* row = taps.rows[k];
        for (int x = 0; x < channels; ++x) acc[x] += int32_t(row[x]) * w;
    }
    for (int x = 0; x < channels; ++x) out[x] = int16_t((acc[x] + (1 << (kWeightBits - 7))) >> (kWeightBits - 6));
}

uchar clampToByte(int32_t v) { return uchar(std::clamp(v, 0, 255)); }

// A premultiplied pixel never has a colour above its alpha; Lanczos ringing can put one there.
void storePixel(uchar* dst, int32_t b, int32_t g, int32_t r, int32_t a)
{
    const uchar alpha = clampToByte(a);
    dst[0] = std::min(clampToByte(b), alpha);
    dst[1] = std::min(clampToByte(g), alpha);
    dst[2] = std::min(clampToByte(r), alpha);
    dst[3] = alpha;
}

// Horizontal pass for the outputs [begin, end) of a block whose intermediate row starts at source
// pixel `origin`.
void horizontalPortable(const int16_t* mid, int origin, const Contributions& h, int begin, int end, uchar* out)
{
    constexpr int32_t round = 1 << (kOutputShift - 1);
    for (int x = begin; x < end; ++x) {
        const int16_t* w = &h.weights[size_t(x) * h.stride];
        const int16_t* p = mid + size_t(h.first[x] - origin) * 4;
        int32_t acc[4] = {0, 0, 0, 0};
        for (int k = 0; k < h.count[x]; ++k)
            for (int c = 0; c < 4; ++c) acc[c] += int32_t(p[k * 4 + c]) * w[k];
        storePixel(out + x * 4, (acc[0] + round) >> kOutputShift, (acc[1] + round) >> kOutputShift,
                   (acc[2] + round) >> kOutputShift, (acc[3] + round) >> kOutputShift);
    }
}

#ifdef VELMOR_LANCZOS_X86

// The scalar remainder of the SIMD vertical passes, with their rounding.
void verticalTail(const VerticalTaps& taps, int from, int channels, int16_t* out)
{
    for (int x = from; x < channels; ++x) {
        int32_t acc = 0;
        for (int k = 0; k < taps.count; ++k)
            acc += (((int32_t(taps.rows[k][x]) << kSampleShift) * taps.weights[k]) + (1 << 14)) >> 15;
        out[x] = int16_t(acc);
    }
}

__attribute__((target("avx2"))) void verticalAvx2(const VerticalTaps& taps, int channels, int16_t* out)
{
    // Eight accumulators of 16 lanes stay in registers while every tap of a 128-channel strip is added.
    constexpr int kStrip = 128;
    int x = 0;
    for (; x + kStrip <= channels; x += kStrip) {
        __m256i acc[8];
        for (__m256i& a : acc) a = _mm256_setzero_si256();
        for (int k = 0; k < taps.count; ++k) {
            const __m256i w = _mm256_set1_epi16(taps.weights[k]);
            const uchar* row = taps.rows[k] + x;
            for (int j = 0; j < 8; ++j) {
                __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * j)));
                acc[j] = _mm256_add_epi16(acc[j], _mm256_mulhrs_epi16(_mm256_slli_epi16(v, kSampleShift), w));
            }
        }
        for (int j = 0; j < 8; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16 * j), acc[j]);
    }
    for (; x + 16 <= channels; x += 16) {
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < taps.count; ++k) {
            __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.rows[k] + x)));
            acc = _mm256_add_epi16(acc, _mm256_mulhrs_epi16(_mm256_slli_epi16(v, kSampleShift),
                                                            _mm256_set1_epi16(taps.weights[k])));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), acc);
    }
    verticalTail(taps, x, channels, out);
}

__attribute__((target("avx512bw"))) void verticalAvx512(const VerticalTaps& taps, int channels, int16_t* out)
{
    constexpr int kStrip = 256;
    int x = 0;
    for (; x + kStrip <= channels; x += kStrip) {
        __m512i acc[8];
        for (__m512i& a : acc) a = _mm512_setzero_si512();
        for (int k = 0; k < taps.count; ++k) {
            const __m512i w = _mm512_set1_epi16(taps.weights[k]);
            const uchar* row = taps.rows[k] + x;
            for (int j = 0; j < 8; ++j) {
                __m512i v = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * j)));
                acc[j] = _mm512_add_epi16(acc[j], _mm512_mulhrs_epi16(_mm512_slli_epi16(v, kSampleShift), w));
            }
        }
        for (int j = 0; j < 8; ++j) _mm512_storeu_si512(out + x + 32 * j, acc[j]);
    }
    for (; x + 32 <= channels; x += 32) {
        __m512i acc = _mm512_setzero_si512();
        for (int k = 0; k < taps.count; ++k) {
            __m512i v = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.rows[k] + x)));
            acc = _mm512_add_epi16(acc, _mm512_mulhrs_epi16(_mm512_slli_epi16(v, kSampleShift),
                                                            _mm512_set1_epi16(taps.weights[k])));
        }
        _mm512_storeu_si512(out + x, acc);
    }
    verticalTail(taps, x, channels, out);
}

// Four taps per step: two pixels per 128-bit lane, their channels interleaved so one multiply-add
// gives each channel's sum over both.
struct HorizontalAvx2Step {
    __m256i interleave;
    __m256i spread;
};

__attribute__((target("avx2"))) inline __m256i horizontalStep(const HorizontalAvx2Step& c, const int16_t* p,
                                                               const int16_t* w)
{
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), c.interleave);
    const __m256i weights = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w))), c.spread);
    return _mm256_madd_epi16(pixels, weights);
}

// Rounds the four channel sums to bytes, keeps colour at or below alpha, and stores the pixel.
__attribute__((target("avx2"))) inline void storeSums(__m256i acc, uchar* dst)
{
    const __m128i round = _mm_set1_epi32(1 << (kOutputShift - 1));
    const __m128i alphaOf = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_srai_epi32(_mm_add_epi32(sum, round), kOutputShift);
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), _mm_setzero_si128());
    bytes = _mm_min_epu8(bytes, _mm_shuffle_epi8(bytes, alphaOf));
    const int32_t pixel = _mm_cvtsi128_si32(bytes);
    std::memcpy(dst, &pixel, 4);
}

// The same for two neighbouring pixels at once, one rounding and one store for both.
__attribute__((target("avx2"))) inline void storeTwoSums(__m256i first, __m256i second, uchar* dst)
{
    const __m128i round = _mm_set1_epi32(1 << (kOutputShift - 1));
    const __m128i alphaOf = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    __m128i a = _mm_add_epi32(_mm256_castsi256_si128(first), _mm256_extracti128_si256(first, 1));
    __m128i b = _mm_add_epi32(_mm256_castsi256_si128(second), _mm256_extracti128_si256(second, 1));
    a = _mm_srai_epi32(_mm_add_epi32(a, round), kOutputShift);
    b = _mm_srai_epi32(_mm_add_epi32(b, round), kOutputShift);
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
    bytes = _mm_min_epu8(bytes, _mm_shuffle_epi8(bytes, alphaOf));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), bytes);
}

__attribute__((target("avx2"))) void horizontalAvx2(const int16_t* mid, int origin, const Contributions& h, int begin,
                                                    int end, uchar* out)
{
    const HorizontalAvx2Step c{_mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, //
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15),
                               _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)};
    int x = begin;
    // Two pixels at a time: independent sums keep the multiply-add latency hidden. Taps past a
    // pixel's count have weight 0 and lie inside the padded row.
    for (; x + 2 <= end; x += 2) {
        const int16_t* w0 = &h.weights[size_t(x) * h.stride];
        const int16_t* w1 = w0 + h.stride;
        const int16_t* p0 = mid + size_t(h.first[x] - origin) * 4;
        const int16_t* p1 = mid + size_t(h.first[x + 1] - origin) * 4;
        const int count = std::max(h.count[x], h.count[x + 1]);
        __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
        for (int k = 0; k < count; k += 4) {
            acc0 = _mm256_add_epi32(acc0, horizontalStep(c, p0 + k * 4, w0 + k));
            acc1 = _mm256_add_epi32(acc1, horizontalStep(c, p1 + k * 4, w1 + k));
        }
        storeTwoSums(acc0, acc1, out + x * 4);
    }
    for (; x < end; ++x) {
        const int16_t* w = &h.weights[size_t(x) * h.stride];
        const int16_t* p = mid + size_t(h.first[x] - origin) * 4;
        __m256i acc = _mm256_setzero_si256();
        for (int k = 0; k < h.count[x]; k += 4) acc = _mm256_add_epi32(acc, horizontalStep(c, p + k * 4, w + k));
        storeSums(acc, out + x * 4);
    }
}

enum class Simd { none, avx2, avx512 };

Simd bestSimd()
{
    static const Simd best = __builtin_cpu_supports("avx512bw") ? Simd::avx512
                             : __builtin_cpu_supports("avx2")   ? Simd::avx2
                                                                : Simd::none;
    return best;
}

#endif

// A block of output columns and the source columns they read: blocks keep the rows a vertical pass
// reads small enough to stay in cache while the block's output rows are made, so the source is read
// from memory about once.
struct Block {
    int begin = 0;
    int end = 0;
    int sourceBegin = 0;
    int sourceEnd = 0;
};

std::vector<Block> blocks(const Contributions& h, int sourceWidth, int targetWidth, int maxSourceWidth)
{
    std::vector<Block> out;
    int x = 0;
    while (x < targetWidth) {
        Block b{x, x + 1, h.first[x], h.first[x] + h.count[x]};
        while (b.end < targetWidth) {
            const int sourceEnd = std::max(b.sourceEnd, h.first[b.end] + h.count[b.end]);
            if (sourceEnd - b.sourceBegin > maxSourceWidth) break;
            b.sourceEnd = sourceEnd;
            ++b.end;
        }
        // Whole groups of 8 pixels (32 channels) keep the vertical pass in its vector loops; the extra
        // columns come from the right, or from the left at the image's edge.
        const int pad = (8 - (b.sourceEnd - b.sourceBegin) % 8) % 8;
        const int right = std::min(pad, sourceWidth - b.sourceEnd);
        b.sourceEnd += right;
        b.sourceBegin = std::max(0, b.sourceBegin - (pad - right));
        out.push_back(b);
        x = b.end;
    }
    return out;
}

#ifdef VELMOR_LANCZOS_X86
// Asks for the block's part of source rows [from, to) ahead of use: blocks read a short piece of many
// rows, which the hardware's own prefetch does not foresee.
void prefetchRows(const uchar* bits, size_t bytesPerLine, int from, int to, int byteOffset, int bytes)
{
    for (int r = from; r < to; ++r) {
        const char* row = reinterpret_cast<const char*>(bits + size_t(r) * bytesPerLine) + byteOffset;
        for (int b = 0; b < bytes; b += 64) _mm_prefetch(row + b, _MM_HINT_T0);
    }
}
#endif

// The separable engine: a vertical pass over blocks of source columns, then a horizontal one, into
// `target` (sized to the contributions), reading the source pixels inside `rect`.
void resample(const QImage& source, QRect rect, const Contributions& horizontal, const Contributions& vertical,
              LanczosKernel kernel, QImage& target)
{
    const QSize size = target.size();
#ifdef VELMOR_LANCZOS_X86
    const Simd best = bestSimd();
    Simd simd = Simd::none;
    switch (kernel) {
    case LanczosKernel::automatic: simd = best; break;
    case LanczosKernel::portable: break;
    case LanczosKernel::avx2: simd = best != Simd::none ? Simd::avx2 : Simd::none; break;
    case LanczosKernel::avx512: simd = best == Simd::avx512 ? Simd::avx512 : Simd::none; break;
    }
#else
    (void)kernel;
#endif

    // About 1 KB of each source row per block: the rows one output row needs (some 40 of them when
    // shrinking to a sixth) then stay in the first-level cache.
    constexpr int kBlockSourcePixels = 256;
    const std::vector<Block> columnBlocks =
        blocks(horizontal, rect.width(), size.width(), std::max(kBlockSourcePixels, horizontal.stride));
    int widest = 0;
    for (const Block& b : columnBlocks) widest = std::max(widest, b.sourceEnd - b.sourceBegin);

    // One intermediate row of a block, padded so the horizontal loops may read a whole group of taps
    // past the block's last pixel.
    std::vector<int16_t> mid(size_t(widest + horizontal.stride) * 4 + 16, 0);
    std::vector<int32_t> scratch(size_t(widest) * 4);
    std::vector<const uchar*> rows(vertical.stride);
    const size_t bytesPerLine = size_t(source.bytesPerLine());
    const uchar* bits = source.constBits() + size_t(rect.y()) * bytesPerLine + size_t(rect.x()) * 4;
    for (const Block& block : columnBlocks) {
        const int channels = (block.sourceEnd - block.sourceBegin) * 4;
        for (int y = 0; y < size.height(); ++y) {
            const int first = vertical.first[y];
            const VerticalTaps taps{rows.data(), &vertical.weights[size_t(y) * vertical.stride], vertical.count[y]};
            for (int k = 0; k < taps.count; ++k) rows[k] = bits + size_t(first + k) * bytesPerLine + block.sourceBegin * 4;
            uchar* out = target.scanLine(y);
#ifdef VELMOR_LANCZOS_X86
            if (simd != Simd::none) {
                if (y + 1 < size.height()) {
                    const int needed = first + taps.count;
                    const int nextNeeded = vertical.first[y + 1] + vertical.count[y + 1];
                    prefetchRows(bits, bytesPerLine, std::max(needed, vertical.first[y + 1]), nextNeeded, block.sourceBegin * 4, channels);
                }
                if (simd == Simd::avx512) verticalAvx512(taps, channels, mid.data());
                else verticalAvx2(taps, channels, mid.data());
                horizontalAvx2(mid.data(), block.sourceBegin, horizontal, block.begin, block.end, out);
                continue;
            }
#endif
            verticalPortable(taps, channels, scratch.data(), mid.data());
            horizontalPortable(mid.data(), block.sourceBegin, horizontal, block.begin, block.end, out);
        }
    }
}

QImage premultiplied(const QImage& input)
{
    return input.format() == QImage::Format_ARGB32_Premultiplied
               ? input
               : input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage lanczosResample(const QImage& input, QSize size, double scaleX, double scaleY, LanczosKernel kernel)
{
    if (input.isNull() || size.width() < 1 || size.height() < 1 || !(scaleX > 0) || !(scaleY > 0)) return {};
    const QImage source = premultiplied(input);
    if (source.isNull()) return {};
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return {};
    resample(source, source.rect(), contributions(source.width(), size.width(), scaleX),
             contributions(source.height(), size.height(), scaleY), kernel, target);
    return target;
}

QImage resampleSeparable(const QImage& input, QRect rect, const ResampleAxis& across, const ResampleAxis& down,
                         LanczosKernel kernel)
{
    if (input.isNull() || rect.isEmpty() || !input.rect().contains(rect) || across.first.empty() || down.first.empty())
        return {};
    const QImage source = premultiplied(input);
    if (source.isNull()) return {};
    QImage target = makeRecycledImage(QSize(int(across.first.size()), int(down.first.size())),
                                      QImage::Format_ARGB32_Premultiplied);
    if (target.isNull()) return {};
    resample(source, rect, contributions(across, rect.width()), contributions(down, rect.height()), kernel, target);
    return target;
}

QImage lanczosScale(const QImage& source, double scale, LanczosKernel kernel)
{
    if (source.isNull()) return {};
    if (!(scale < 1.0)) {
        return source.format() == QImage::Format_ARGB32_Premultiplied
                   ? source
                   : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const QSize size(std::max(1, int(std::floor(source.width() * scale))),
                     std::max(1, int(std::floor(source.height() * scale))));
    return lanczosResample(source, size, scale, scale, kernel);
}

} // namespace velmor::graphics
