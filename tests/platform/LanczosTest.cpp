/*
 * Checks image shrinking by comparing it with a slow but plain double-precision version and by
 * testing properties that hold whatever the picture. Seeded noise goes through the reference once
 * and through the kernels in turn, and the results may differ by one level per byte. Flat colours
 * must survive exactly, and no colour byte may exceed its alpha. A last test covers redraw, which
 * stretches to a given size instead of scaling by a factor.
 */
#include "platform/graphics/Lanczos.h"
#include "platform/graphics/Redraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace velmor {
namespace {

using graphics::LanczosKernel;

// The automatic choice is tested beside the named kernels, so whatever it picks is held to the
// same limits.
const LanczosKernel kKernels[] = {LanczosKernel::automatic, LanczosKernel::portable, LanczosKernel::avx2,
                                  LanczosKernel::avx512};

// A straightforward double-precision Lanczos-3 with the same sample mapping and edge rule, for the
// fixed-point and vector passes to be measured against.
QImage referenceLanczos(const QImage& source, QSize size, double scale)
{
    // sinc(x) times sinc(x/3), written as one fraction. At 0 that fraction is 0/0, so its limit 1
    // is returned directly, and from 3 outwards the weight is 0. Between 1 and 2 it is negative: x
    // = 1.5 gives 3 · (-1) · 1 / 22.2, about -0.135, which is where the ringing comes from.
    auto kernel = [](double x) {
        x = std::abs(x);
        if (x < 1e-12) return 1.0;
        if (x >= 3) return 0.0;
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    auto weights = [&](int sourceSize, int i) {
        // Shrinking widens the kernel so that the source pixels in between are averaged rather
        // than skipped. At scale 0.5 the support is 6 source pixels to each side, and output pixel
        // 0 has its centre at 1.0, the border between source pixels 0 and 1.
        const double fs = std::min(scale, 1.0), support = 3 / fs, centre = (i + 0.5) / scale;
        std::vector<std::pair<int, double>> w;
        double sum = 0;
        // Positions outside the picture are left out, not filled by repeating the edge. Rounding
        // outwards may take in a pixel beyond the support, which does no harm because the kernel
        // gives it weight 0.
        for (int j = std::max(0, int(std::floor(centre - support))); j <= std::min(sourceSize - 1, int(std::ceil(centre + support))); ++j) {
            w.emplace_back(j, kernel((j + 0.5 - centre) * fs));
            sum += w.back().second;
        }
        // Dividing by the sum makes the weights add up to 1 even where the edge cut some off;
        // without it borders would turn darker or lighter.
        for (auto& [j, v] : w) v /= sum;
        return w;
    };
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        const auto wy = weights(src.height(), y);
        for (int x = 0; x < size.width(); ++x) {
            const auto wx = weights(src.width(), x);
            // One sum for each byte of the pixel. Byte 3 is alpha on a little-endian machine, and
            // the helpers below index the bytes in the same way.
            double c[4] = {0, 0, 0, 0};
            for (const auto& [sy, vy] : wy)
                for (const auto& [sx, vx] : wx)
                    for (int k = 0; k < 4; ++k) c[k] += vy * vx * src.constScanLine(sy)[sx * 4 + k];
            uchar* d = out.scanLine(y) + x * 4;
            // Alpha is settled first because it is the upper limit for the colours: a colour sum
            // of 131 beside an alpha of 128 is stored as 128.
            const int a = std::clamp(int(std::lround(c[3])), 0, 255);
            for (int k = 0; k < 3; ++k) d[k] = uchar(std::min(a, std::clamp(int(std::lround(c[k])), 0, 255)));
            d[3] = uchar(a);
        }
    }
    return out;
}

// The same seed gives the same picture in each run, so a failure can be repeated.
QImage noise(QSize size, uint32_t seed, bool opaque)
{
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int a = opaque ? 255 : int(random() % 256);
            // Colours are drawn from 0 to alpha, which keeps the pixel valid as premultiplied; a
            // fully transparent pixel gets zeros.
            for (int k = 0; k < 3; ++k) line[x * 4 + k] = uchar(a ? random() % (a + 1) : 0);
            line[x * 4 + 3] = uchar(a);
        }
    }
    return image;
}

// A difference in size is reported, then only the shared area is compared, so no row is read past
// its end. The inner loop counts bytes, hence the factor 4.
int maxDifference(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()) * 4; ++x)
            worst = std::max(worst, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return worst;
}

// In premultiplied form a colour byte is already scaled by alpha, so a larger one stands for no
// real colour.
bool colourNeverAboveAlpha(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = image.constScanLine(y) + x * 4;
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) return false;
        }
    return true;
}

TEST(LanczosTest, ScaleGivesFlooredSizesAndNeverEnlarges)
{
    struct Case {
        QSize source;
        double scale;
        QSize expected;
    };
    // 448/2880 has no exact double, yet 2880 times it must come out as 448 and not be floored to
    // 447.
    const Case cases[] = {
        {{1600, 1000}, 0.25, {400, 250}},
        {{2880, 1800}, 448.0 / 2880, {448, 280}},
        {{3, 3}, 0.1, {1, 1}},       // each side at least one pixel
        {{1001, 7}, 0.5, {500, 3}},  // floored
        {{640, 480}, 1.0, {640, 480}},
        {{640, 480}, 2.5, {640, 480}}, // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1×%2 at %3").arg(c.source.width()).arg(c.source.height()).arg(c.scale).toStdString());
        QImage source(c.source, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::red);
        const QImage scaled = graphics::lanczosScale(source, c.scale);
        EXPECT_EQ(scaled.size(), c.expected);
        EXPECT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    }
}

TEST(LanczosTest, BothKernelsMatchTheReferenceWithinOneLevel)
{
    struct Case {
        QSize source;
        double scale;
        bool opaque;
    };
    // Odd widths and narrow images exercise the vector loops' remainders and the block edges.
    const Case cases[] = {
        {{300, 200}, 0.37, true},   {{300, 200}, 448.0 / 2880, false}, {{37, 29}, 0.5, false},
        {{5, 40}, 0.8, true},       {{913, 64}, 0.13, false},          {{64, 64}, 0.999, true},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const QImage source = noise(c.source, seed++, c.opaque);
        // The size rule of lanczosScale is repeated here, floored but at least 1, because the
        // reference takes its size from outside: 37 × 29 at 0.5 gives 18 × 14.
        const QSize size(std::max(1, int(std::floor(c.source.width() * c.scale))),
                         std::max(1, int(std::floor(c.source.height() * c.scale))));
        const QImage reference = referenceLanczos(source, size, c.scale);
        for (LanczosKernel kernel : kKernels) {
            SCOPED_TRACE(QStringLiteral("%1×%2 at %3, kernel %4")
                             .arg(c.source.width())
                             .arg(c.source.height())
                             .arg(c.scale)
                             .arg(int(kernel))
                             .toStdString());
            const QImage scaled = graphics::lanczosScale(source, c.scale, kernel);
            // One level out of 255 leaves room for the rounding of fixed-point weights and sums,
            // but not for a shifted sample position.
            EXPECT_LE(maxDifference(scaled, reference), 1);
            EXPECT_TRUE(colourNeverAboveAlpha(scaled));
        }
    }
}

TEST(LanczosTest, FlatImagesStayExactlyFlat)
{
    // fill() and pixel() use the stored value in this format, so the half-transparent colour is
    // premultiplied beforehand, to (100, 20, 45, 128). Weights that sum to slightly less than 1
    // would show here as 254 instead of 255.
    for (const QRgb colour : {qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 255), qPremultiply(qRgba(200, 40, 90, 128)),
                              qRgba(0, 0, 0, 0)}) {
        QImage source(777, 555, QImage::Format_ARGB32_Premultiplied);
        source.fill(colour);
        for (LanczosKernel kernel : kKernels) {
            const QImage scaled = graphics::lanczosScale(source, 0.21, kernel);
            // ASSERT leaves the test at the first wrong pixel instead of reporting thousands.
            for (int y = 0; y < scaled.height(); ++y)
                for (int x = 0; x < scaled.width(); ++x)
                    ASSERT_EQ(scaled.pixel(x, y), colour) << x << "," << y;
        }
    }
}

TEST(LanczosTest, RingingAtAnEdgeIntoTransparencyStaysPremultiplied)
{
    // Opaque white beside full transparency: the negative lobes would push colour above alpha.
    QImage source(400, 100, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) source.setPixel(x, y, qRgba(255, 255, 255, 255));
    for (LanczosKernel kernel : kKernels)
        EXPECT_TRUE(colourNeverAboveAlpha(graphics::lanczosScale(source, 0.3, kernel)));
}

TEST(LanczosTest, OtherFormatsAreConvertedFirst)
{
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(QColor(10, 200, 30));
    const QImage scaled = graphics::lanczosScale(source, 0.5);
    ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(scaled.pixel(50, 25), qRgb(10, 200, 30));
    // A null image stays null; the minimum of one pixel per side does not apply to it.
    EXPECT_TRUE(graphics::lanczosScale(QImage(), 0.5).isNull());
}

// Width and height change by different factors here, 160 to 33 and 100 to 77, which lanczosScale
// with its single factor cannot do. A target with an empty side or a null source gives no image.
TEST(RedrawTest, StretchesToExactlyTheSizeAtEachQuality)
{
    QImage source(160, 100, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::blue);
    for (auto quality : {graphics::Interpolation::none, graphics::Interpolation::medium, graphics::Interpolation::high}) {
        const std::optional<QImage> drawn = graphics::redraw(source, QSize(33, 77), quality);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->size(), QSize(33, 77));
        EXPECT_EQ(drawn->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(drawn->pixel(16, 38), qRgb(0, 0, 255));
    }
    EXPECT_FALSE(graphics::redraw(source, QSize(0, 10), graphics::Interpolation::medium).has_value());
    EXPECT_FALSE(graphics::redraw(QImage(), QSize(10, 10), graphics::Interpolation::medium).has_value());
}

} // namespace
} // namespace velmor
