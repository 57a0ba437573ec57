// Bilinear redraws against bilinear sampling worked out in double precision from its definition, and
// against a painter's smooth transformed draw, which they stand in for: shrinking, growing, opaque
// pictures without an alpha channel and translucent premultiplied ones.

#include "platform/graphics/Redraw.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace velmor {
namespace {

using graphics::Interpolation;

// Noise over smooth gradients, with translucent pixels where the format has alpha.
QImage picture(QSize size, QImage::Format format, unsigned seed)
{
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    QImage image(size, format);
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < size.height(); ++y) {
        // Rows are reached through scanLine because a row may be padded. The cast needs four bytes
        // a pixel, which both formats in the cases have.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // One pixel in seven along a row gets a random alpha, so translucent pixels lie
            // between opaque ones and sampling has to mix the two.
            const int a = alpha && (x * 3 + y) % 7 == 0 ? int(random() % 256) : 255;
            // Adds noise of -32 to +31, clamps, then scales by alpha, which keeps the pixel
            // validly premultiplied: a level of 200 at alpha 128 becomes 100.
            auto channel = [&](int base) { return std::clamp(base + int(random() % 64) - 32, 0, 255) * a / 255; };
            row[x] = qRgba(channel(x * 255 / size.width()), channel(y * 255 / size.height()), channel(128), a);
        }
    }
    return image;
}

// Output pixel i's two source pixels and the second one's weight.
struct Taps {
    int left = 0;
    int right = 0;
    double weight = 0;
};

Taps taps(int i, int from, int to)
{
    // Maps the centre of output pixel i back to the source. Going from 4 pixels to 2, pixel 0
    // lands at 0.5 * 4 / 2 - 0.5 = 0.5, half way between source pixels 0 and 1. Growing puts the
    // outer pixels outside the source (1 to 5 gives -0.4), so the position is clamped to the edge.
    const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
    const int left = int(std::floor(at));
    // At the last source pixel there is no right neighbour, so right repeats left; the weight is 0
    // there.
    return {left, std::min(left + 1, from - 1), at - left};
}

std::array<double, 4> channels(QRgb p) { return {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(qAlpha(p))}; }

struct Difference {
    int most = 0;    // the largest difference of one channel
    double psnr = 0; // over every channel, in dB
};

// Calls expected(x, y) for each pixel, which gives four channel values unrounded, so the expected
// side adds no rounding error of its own.
template <class Expected>
Difference against(const QImage& got, Expected expected)
{
    Difference d;
    double squares = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const std::array<double, 4> want = expected(x, y);
            const std::array<double, 4> have = channels(got.pixel(x, y));
            for (int c = 0; c < 4; ++c) {
                const double e = have[c] - want[c];
                // Rounded to the nearest level: a difference of 2.4 counts as 2, one of 2.5 as 3.
                d.most = std::max(d.most, int(std::lround(std::abs(e))));
                squares += e * e;
            }
        }
    const double mse = squares / (double(got.width()) * got.height() * 4);
    // Identical pictures would divide by zero, so 99 stands for a perfect match.
    d.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    return d;
}

struct Case {
    QSize from;
    QSize to;
    QImage::Format format;
};

const Case kCases[] = {
    {{486, 341}, {448, 314}, QImage::Format_RGB32},                 // a window a little larger than asked
    {{486, 341}, {224, 157}, QImage::Format_ARGB32_Premultiplied},  // half size, translucent
    {{1280, 800}, {300, 187}, QImage::Format_RGB32},                // far smaller
    {{40, 30}, {97, 61}, QImage::Format_ARGB32_Premultiplied},      // grown
    {{1, 1}, {5, 3}, QImage::Format_RGB32},                         // one pixel
    {{64, 1}, {17, 4}, QImage::Format_ARGB32_Premultiplied},        // one row
};

std::string named(const Case& c)
{
    return QStringLiteral("%1x%2 -> %3x%4")
        .arg(c.from.width())
        .arg(c.from.height())
        .arg(c.to.width())
        .arg(c.to.height())
        .toStdString();
}

TEST(BilinearRedrawTest, BilinearSamplesTheTwoNearestPixelsOnEachAxis)
{
    unsigned seed = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(named(c));
        // The seed moves on with each case, so no two cases share their noise.
        const QImage source = picture(c.from, c.format, seed++);
        const std::optional<QImage> got = graphics::redraw(source, c.to, Interpolation::medium);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), c.to);
        // The result is premultiplied even where the source has no alpha channel.
        EXPECT_EQ(got->format(), QImage::Format_ARGB32_Premultiplied);
        const Difference d = against(*got, [&](int x, int y) {
            const Taps across = taps(x, c.from.width(), c.to.width());
            const Taps down = taps(y, c.from.height(), c.to.height());
            std::array<double, 4> out{};
            auto add = [&](int sx, int sy, double w) {
                const std::array<double, 4> p = channels(source.pixel(sx, sy));
                for (int k = 0; k < 4; ++k) out[k] += w * p[k];
            };
            // The four weights add up to 1. With 0.25 across and 0.5 down they are 0.375, 0.125,
            // 0.375 and 0.125. On an edge both taps are the same pixel, which then gets the whole
            // weight.
            add(across.left, down.left, (1 - across.weight) * (1 - down.weight));
            add(across.right, down.left, across.weight * (1 - down.weight));
            add(across.left, down.right, (1 - across.weight) * down.weight);
            add(across.right, down.right, across.weight * down.weight);
            return out;
        });
        // Two mixes rounded to whole levels, each weight to 1/256.
        EXPECT_LE(d.most, 2);
        // No colour may exceed its alpha, a rule that rounding the channels separately could
        // break. One flag for the whole picture gives one failure instead of one per pixel.
        bool premultiplied = true;
        for (int y = 0; y < got->height(); ++y)
            for (int x = 0; x < got->width(); ++x) {
                const QRgb p = got->pixel(x, y);
                premultiplied = premultiplied && std::max({qRed(p), qGreen(p), qBlue(p)}) <= qAlpha(p);
            }
        EXPECT_TRUE(premultiplied);
    }
}

TEST(BilinearRedrawTest, BilinearLooksLikeAPaintersSmoothDraw)
{
    unsigned seed = 11;
    for (const Case& c : kCases) {
        SCOPED_TRACE(named(c));
        const QImage source = picture(c.from, c.format, seed++);
        QImage painted(c.to, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before painting.
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        // Source mode replaces the pixels below instead of blending with them, so translucent ones
        // arrive unchanged by the background.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), c.to), source);
        // The painter must be finished before the image is read.
        painter.end();
        const std::optional<QImage> got = graphics::redraw(source, c.to, Interpolation::medium);
        ASSERT_TRUE(got);
        const Difference d = against(*got, [&](int x, int y) { return channels(painted.pixel(x, y)); });
        // 40 dB allows a mean squared error of about 6.5, some 2.5 levels a channel. It is an
        // average, so single pixels may differ by more.
        EXPECT_GE(d.psnr, 40.0);
    }
}

} // namespace
} // namespace velmor
