// A chain of stretches run as one resampling, against the same chain run stage by stage in double
// precision: every set of inner loops, shrinking and growing, crops, and placements that leave
// margins or cut the picture off.

#include "platform/graphics/StretchStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace velmor {
namespace {

using graphics::LanczosKernel;
using graphics::StretchStage;

// Each kernel is held to the same reference within one level, so two kernels can differ from each
// other by at most two.
const LanczosKernel kKernels[] = {LanczosKernel::automatic, LanczosKernel::portable, LanczosKernel::avx2,
                                  LanczosKernel::avx512};

// A picture of premultiplied pixels, translucent ones among them.
QImage noise(QSize size, unsigned seed)
{
    // A fixed seed makes the picture the same on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Pixels on every fifth diagonal get a random alpha and the rest are opaque. Colours
            // are scaled by a / 255 so that none exceeds its alpha, as the premultiplied format
            // requires: 200 at alpha 128 becomes 100.
            const int a = (x + y) % 5 == 0 ? int(random() % 256) : 255;
            row[x] = qRgba(int(random() % 256) * a / 255, int(random() % 256) * a / 255, int(random() % 256) * a / 255, a);
        }
    }
    return image;
}

// Planes of doubles, four channels a pixel.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::array<double, 4>> pixels;
    std::array<double, 4>& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Destination pixel i of one stage: (source index, weight) pairs, straight from the definition.
std::vector<std::pair<int, double>> stageTaps(const StretchStage& s, int i)
{
    const double centre = i + 0.5;
    // A pixel belongs to the placement when its centre does, with the start included and the end
    // excluded. At offset 3.5, pixel 3 has its centre at 3.5 and is in. A pixel outside gets no
    // taps and so stays clear.
    if (centre < s.offset || centre >= s.offset + s.length) return {};
    // The scale comes from the placed length and not from the canvas size: {42, 48, 3.5, 41}
    // shrinks by 41/42 although its canvas is wider than its source.
    const double scale = s.length / s.from;
    std::vector<std::pair<int, double>> taps;
    if (scale < 1) {
        // Shrinking averages the source span the pixel covers. For {66, 56, 0, 56}, pixel 0 covers
        // 0 to 1.179, so source 0 weighs 0.848 and source 1 weighs 0.152. The clamp cuts spans
        // that reach past the picture, and dividing by what is left keeps the sum at 1: for {42,
        // 48, 3.5, 41}, pixel 3 covers 0 to 0.512 and takes source 0 whole.
        const double lo = std::clamp((i - s.offset) / scale, 0.0, double(s.from));
        const double hi = std::clamp((i + 1 - s.offset) / scale, 0.0, double(s.from));
        for (int j = 0; j < s.from; ++j) {
            const double overlap = std::min(hi, j + 1.0) - std::max(lo, double(j));
            if (overlap > 0) taps.emplace_back(j, overlap / (hi - lo));
        }
        return taps;
    }
    // Growing, and a scale of exactly 1, blend the two nearest source centres. For {35, 30, -7.3,
    // 44.6}, pixel 0 lands at 5.621, giving source 5 a weight of 0.379 and source 6 a weight of
    // 0.621. The clamp repeats the edge pixel where the position falls before the first centre or
    // after the last.
    const double at = std::clamp((centre - s.offset) / scale - 0.5, 0.0, s.from - 1.0);
    const int j = int(std::floor(at));
    taps.emplace_back(j, 1 - (at - j));
    // On the last source pixel the clamp has made the position whole, so the first tap already
    // weighs 1 and no neighbour is needed.
    if (j + 1 < s.from) taps.emplace_back(j + 1, at - j);
    return taps;
}

// The input is taken by value because at() is not const; reference() moves its plane in, which
// spares the copy.
Plane stageAcross(Plane in, const StretchStage& s)
{
    // The new pixels start at zero, which the sums below build on and which leaves pixels without
    // taps transparent.
    Plane out{s.to, in.height, std::vector<std::array<double, 4>>(size_t(s.to) * size_t(in.height))};
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < s.to; ++x)
            for (const auto& [j, w] : stageTaps(s, x))
                for (int c = 0; c < 4; ++c) out.at(x, y)[size_t(c)] += w * in.at(j, y)[size_t(c)];
    return out;
}

// The taps depend on the row alone, so they are worked out once for a whole row of pixels.
Plane stageDown(Plane in, const StretchStage& s)
{
    Plane out{in.width, s.to, std::vector<std::array<double, 4>>(size_t(in.width) * size_t(s.to))};
    for (int y = 0; y < s.to; ++y)
        for (const auto& [j, w] : stageTaps(s, y))
            for (int x = 0; x < in.width; ++x)
                for (int c = 0; c < 4; ++c) out.at(x, y)[size_t(c)] += w * in.at(x, j)[size_t(c)];
    return out;
}

Plane reference(const QImage& image, QRect source, const std::vector<StretchStage>& across,
                const std::vector<StretchStage>& down)
{
    Plane p{source.width(), source.height(), {}};
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb px = image.pixel(source.x() + x, source.y() + y);
            // Pixels are appended row by row, the order at() indexes, with channels as blue,
            // green, red, alpha. worstDifference must list them in the same order.
            p.pixels.push_back({double(qBlue(px)), double(qGreen(px)), double(qRed(px)), double(qAlpha(px))});
        }
    // Values stay unrounded doubles from stage to stage, so the reference collects no rounding
    // error of note; rounding happens once, in worstDifference.
    for (const StretchStage& s : across) p = stageAcross(std::move(p), s);
    for (const StretchStage& s : down) p = stageDown(std::move(p), s);
    return p;
}

// The largest difference of a channel from the reference, rounded.
int worstDifference(const QImage& got, Plane want)
{
    int worst = 0;
    // The loops run over the reference's size, so the caller has to check that the result has the
    // same size first.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const QRgb px = got.pixel(x, y);
            const int channels[4] = {qBlue(px), qGreen(px), qRed(px), qAlpha(px)};
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(channels[c] - int(std::lround(want.at(x, y)[size_t(c)]))));
        }
    return worst;
}

TEST(StretchStageTest, OneResamplingMatchesTheStagesRunOneAfterTheOther)
{
    struct Case {
        const char* name;
        QSize picture;
        QRect source;
        std::vector<StretchStage> across;
        std::vector<StretchStage> down;
    };
    // The last stage of a chain sets the placement. {42, 48, 3.5, 41} covers 3.5 to 44.5 of 48 and
    // leaves margins on both sides, while {35, 30, -7.3, 44.6} covers -7.3 to 37.3 of 30 and is
    // cut at both ends.
    const Case cases[] = {
        {"shrink by a fraction", QSize(97, 61), QRect(0, 0, 97, 61), {StretchStage::resize(97, 40)},
         {StretchStage::resize(61, 25)}},
        {"grow", QSize(20, 13), QRect(0, 0, 20, 13), {StretchStage::resize(20, 53)}, {StretchStage::resize(13, 31)}},
        {"a crop grown to a whole multiple, then down, then stretched over the canvas", QSize(120, 80),
         QRect(9, 7, 100, 60),
         {StretchStage::resize(100, 132), StretchStage::resize(132, 66), {66, 56, 0, 56}},
         {StretchStage::resize(60, 82), StretchStage::resize(82, 41), {41, 41, 0, 41}}},
        {"shrunk by three, placed with margins", QSize(150, 90), QRect(0, 0, 150, 90),
         {StretchStage::resize(150, 126), StretchStage::resize(126, 42), {42, 48, 3.5, 41}},
         {StretchStage::resize(90, 84), StretchStage::resize(84, 28), {28, 30, 1.25, 27.5}}},
        {"placed larger than the canvas and cut off", QSize(40, 30), QRect(0, 0, 40, 30),
         {StretchStage::resize(40, 35), {35, 30, -7.3, 44.6}}, {{30, 24, -3.1, 30.2}}},
    };
    const QImage picture = noise(QSize(150, 90), 7);
    for (const Case& c : cases) {
        const QImage image = picture.copy(QRect(QPoint(0, 0), c.picture));
        const Plane want = reference(image, c.source, c.across, c.down);
        for (const LanczosKernel kernel : kKernels) {
            SCOPED_TRACE(testing::Message() << c.name << ", kernel " << int(kernel));
            const std::optional<QImage> got = graphics::stretchImage(image, c.source, c.across, c.down, kernel);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->size(), QSize(want.width, want.height));
            EXPECT_EQ(got->format(), QImage::Format_ARGB32_Premultiplied);
            // One level of difference is allowed for the rounding of a result held in 8-bit
            // channels.
            EXPECT_LE(worstDifference(*got, want), 1);
        }
    }
}

TEST(StretchStageTest, FlatPicturesStayFlatAndMarginsStayClear)
{
    QImage flat(QSize(90, 50), QImage::Format_ARGB32_Premultiplied);
    // No colour is above the alpha of 200, so this is a valid premultiplied pixel.
    flat.fill(qRgba(40, 80, 120, 200));
    const std::vector<StretchStage> across{StretchStage::resize(90, 124), StretchStage::resize(124, 62), {62, 70, 4, 62}};
    const std::vector<StretchStage> down{StretchStage::resize(50, 33), {33, 40, 3.5, 33}};
    const std::optional<QImage> got = graphics::stretchImage(flat, flat.rect(), across, down);
    ASSERT_TRUE(got);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 70; ++x) {
            // Pixel centres inside the placement [4, 66) × [3.5, 36.5).
            const bool inside = x >= 4 && x < 66 && y >= 3 && y < 36;
            // Compared exactly, with no tolerance: weights that did not sum to 1 would shift the
            // colour, and a soft edge would show in the margin. Row 3 has its centre at 3.5 and is
            // in, row 36 at 36.5 is out, which makes 33 full rows.
            ASSERT_EQ(got->pixel(x, y), inside ? qRgba(40, 80, 120, 200) : 0u) << x << ", " << y;
        }
}

TEST(StretchStageTest, UnusableChainsGiveNothing)
{
    const QImage image = noise(QSize(20, 10), 3);
    const std::vector<StretchStage> ok{StretchStage::resize(20, 10)};
    const std::vector<StretchStage> down{StretchStage::resize(10, 5)};
    // The sound chain is accepted first, so each refusal below comes from the one thing changed in
    // it.
    EXPECT_TRUE(graphics::stretchImage(image, image.rect(), ok, down));
    // A stage that does not start where the last one ended, no stage, a crop outside the picture,
    // a placement of no length.
    const std::vector<StretchStage> broken{StretchStage::resize(20, 10), StretchStage::resize(11, 5)};
    EXPECT_FALSE(graphics::stretchImage(image, image.rect(), broken, down));
    EXPECT_FALSE(graphics::stretchImage(image, image.rect(), {}, down));
    // The stage starts at 10, matching the crop's width, so only the crop is at fault: it runs
    // from 15 to 25 in a picture 20 wide.
    EXPECT_FALSE(graphics::stretchImage(image, QRect(15, 0, 10, 10), std::vector{StretchStage::resize(10, 5)}, down));
    EXPECT_FALSE(graphics::stretchImage(image, image.rect(), std::vector<StretchStage>{{20, 10, 0, 0}}, down));
}

} // namespace
} // namespace velmor
