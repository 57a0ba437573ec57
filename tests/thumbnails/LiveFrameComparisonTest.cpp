// The live refresh's change filter: how many fingerprint samples must move by how many grey levels
// for each sensitivity, and the aspect test of a window settling into or out of full screen.

#include "thumbnails/LiveFrameComparison.h"
#include "thumbnails/LiveFrameSensitivity.h"
#include "thumbnails/LiveThumbnailMode.h"

#include "platform/sim/WindowRenderer.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

// A 32 × 20 grey picture, which its fingerprint keeps sample for sample, with the first `changed`
// samples `delta` levels brighter.
QImage greyPicture(int changed, int delta)
{
    QImage image(32, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(100, 100, 100));
    for (int i = 0; i < changed; ++i) image.setPixelColor(i % 32, i / 32, QColor(100 + delta, 100 + delta, 100 + delta));
    return image;
}

TEST(LiveFrameComparisonTest, TheSensitivityDecidesHowManySamplesMustMoveByHowMuch)
{
    ensureQtApplication();
    struct Case {
        const char* setting;
        int changed;
        int delta;
        bool expected;
    };
    const Case cases[] = {
        {"high", 12, 11, false},   {"high", 13, 11, true},    {"high", 40, 10, false}, // not more than 10 levels
        {"medium", 19, 17, false}, {"medium", 20, 17, true},  {"medium", 40, 16, false},
        {"low", 31, 25, false},    {"low", 32, 25, true},     {"bogus", 31, 25, false},
        {"bogus", 32, 25, true},   {"low", 640, 24, false},
    };
    const QImage baseline = greyPicture(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.changed << " samples by " << c.delta);
        const LiveFrameSensitivity s = LiveFrameSensitivity::fromSetting(QString::fromLatin1(c.setting));
        EXPECT_FALSE(s.takesAll);
        EXPECT_EQ(liveFrameChanged(baseline, greyPicture(c.changed, c.delta), s.pixelThreshold, s.percent), c.expected);
    }
    EXPECT_TRUE(LiveFrameSensitivity::fromSetting(QStringLiteral("original")).takesAll);
}

TEST(LiveFrameComparisonTest, WhatCannotBeComparedCountsAsChanged)
{
    ensureQtApplication();
    const QImage picture = greyPicture(0, 0);
    EXPECT_TRUE(liveFrameChanged(QImage(), picture, 10, 2));
    EXPECT_TRUE(liveFrameChanged(picture, QImage(), 10, 2));
    EXPECT_TRUE(liveFrameChanged(picture, picture, 10, 0)); // a share of 0 is always reached
    EXPECT_FALSE(liveFrameChanged(picture, picture, -5, 1)); // the threshold clamps to 0: equal samples stay equal
    EXPECT_TRUE(liveFingerprintsDiffer(QByteArray(640, 'a'), QByteArray(639, 'a'), 10, 2));
    EXPECT_FALSE(liveFingerprintsDiffer(QByteArray(640, 'a'), QByteArray(640, 'a'), 10, 300)); // clamped to 255 %
}

TEST(LiveFrameComparisonTest, AFingerprintIsTheWholePictureIn640GreySamples)
{
    ensureQtApplication();
    const QImage window = sim::WindowRenderer::render(101, QSize(448, 330));
    const std::optional<QByteArray> print = liveFrameFingerprint(window);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->size(), 640);
    EXPECT_EQ(liveFrameFingerprint(window), print);
    EXPECT_NE(liveFrameFingerprint(sim::WindowRenderer::render(102, QSize(448, 330))), print);
    EXPECT_FALSE(liveFrameFingerprint(QImage()));
    // Another picture of the window is a visible change even for the least sensitive filter.
    EXPECT_TRUE(liveFrameChanged(window, sim::WindowRenderer::render(101, QSize(448, 330), {.variant = 1}), 24, 5));
}

TEST(LiveFrameComparisonTest, AspectRatiosMatchWithinTheTolerance)
{
    struct Case {
        double w1, h1, w2, h2;
        bool expected;
    };
    const Case cases[] = {
        {448, 330, 448, 330, true},  {448, 300, 448, 330, true},  // 3.3 / 3.0 is 10 % apart
        {448, 290, 448, 330, false}, {448, 252, 448, 330, false}, // a 16:9 screen after a 4:3 window
        {1, 330, 448, 330, true},    {448, 330, 448, 0.5, true},  // a side of 1 or less never decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "×" << c.h1 << " vs " << c.w2 << "×" << c.h2);
        EXPECT_EQ(aspectRatiosMatch(c.w1, c.h1, c.w2, c.h2, 0.1), c.expected);
    }
}

TEST(LiveFrameComparisonTest, OnlyAllAndSelectedAreLiveModes)
{
    EXPECT_EQ(liveThumbnailModeFromRaw(QStringLiteral("all")), LiveThumbnailMode::all);
    EXPECT_EQ(liveThumbnailModeFromRaw(QStringLiteral("selected")), LiveThumbnailMode::selected);
    EXPECT_EQ(liveThumbnailModeFromRaw(QStringLiteral("none")), LiveThumbnailMode::off);
    EXPECT_EQ(liveThumbnailModeFromRaw(QStringLiteral("All")), LiveThumbnailMode::off);
}

} // namespace
} // namespace velmor::test
