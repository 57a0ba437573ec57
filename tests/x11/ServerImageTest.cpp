// Pixels as the X server sends them, without a display: a depth-24 window's fourth byte is
// undefined (0 on Xvfb), and every path a picture takes to a card and to the disk reads that byte as
// alpha. The checks read raw bytes, since QImage::pixel() reports an RGB32 pixel as opaque whatever
// its fourth byte holds.

#include "platform/x11/ServerImage.h"

#include "platform/graphics/Fingerprint.h"
#include "platform/graphics/Lanczos.h"
#include "platform/graphics/Redraw.h"
#include "thumbnails/ImageFit.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor::x11 {

namespace {

// An ordinary xterm's frame, large enough to be shrunk for a card: the left half its red
// background, the right half white, in the server's B, G, R, undefined byte order.
constexpr int kWidth = 896;
constexpr int kHeight = 660;
constexpr uint8_t kRed[3] = {0x30, 0x30, 0xC0};
constexpr uint8_t kWhite[3] = {0xFF, 0xFF, 0xFF};

std::vector<uchar> depth24Frame(uint8_t fourthByte)
{
    std::vector<uchar> bytes(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uchar* p = &bytes[(size_t(y) * kWidth + x) * 4];
            const uint8_t* colour = x < kWidth / 2 ? kRed : kWhite;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = fourthByte;
        }
    return bytes;
}

// The first pixel whose alpha byte is not 0xFF, as "x,y alpha", or empty when every one is.
std::string firstSeeThroughPixel(const QImage& image)
{
    const QImage bytes = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                                 image.format() == QImage::Format_ARGB32_Premultiplied
                             ? image
                             : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bytes.height(); ++y) {
        const uchar* row = bytes.constScanLine(y);
        for (int x = 0; x < bytes.width(); ++x)
            if (row[x * 4 + 3] != 0xFF)
                return std::to_string(x) + "," + std::to_string(y) + " alpha " + std::to_string(row[x * 4 + 3]);
    }
    return {};
}

// Whether the raw B, G, R bytes at a point are within a few levels of the colour.
bool carries(const QImage& image, QPoint at, const uint8_t (&colour)[3])
{
    const uchar* p = image.constScanLine(at.y()) + at.x() * 4;
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(p[i]) - int(colour[i])) > 3) return false;
    return true;
}

struct Path {
    const char* name;
    std::function<std::optional<QImage>(const QImage&)> run;
};

std::vector<Path> everyPath()
{
    using graphics::Interpolation;
    std::vector<Path> paths = {
        {"as captured", [](const QImage& i) { return std::optional<QImage>(i); }},
        {"redraw, no interpolation", [](const QImage& i) { return graphics::redraw(i, {448, 330}, Interpolation::none); }},
        {"redraw, medium (the default quality's shrink)",
         [](const QImage& i) { return graphics::redraw(i, {448, 330}, Interpolation::medium); }},
        {"redraw, high", [](const QImage& i) { return graphics::redraw(i, {448, 330}, Interpolation::high); }},
        {"Lanczos to a size", [](const QImage& i) { return std::optional<QImage>(graphics::lanczosResample(i, {448, 330}, 0.5, 0.5)); }},
        {"Lanczos by a scale", [](const QImage& i) { return std::optional<QImage>(graphics::lanczosScale(i, 0.5)); }},
        {"trimmed borders", [](const QImage& i) { return trimTransparentBorders(i); }},
        {"resized", [](const QImage& i) { return resizedImage(i, 300, 221); }},
        {"downscaled in two steps", [](const QImage& i) { return downscaleInTwoSteps(i, 300, 221); }},
        {"a cached card picture fitted again", [](const QImage& i) { return std::optional<QImage>(fitCachedThumbnail(i, 165, 2, QStringLiteral("contain"))); }},
    };
    // The canvas has the frame's aspect, so every mode covers all of it.
    for (const char* mode : {"fill", "cover", "contain", "none", "scale-down"})
        paths.push_back({mode, [mode](const QImage& i) { return fitImage(i, QString::fromLatin1(mode), kWidth, kHeight, 224, 165, 2); }});
    return paths;
}

} // namespace

TEST(ServerImage, ADepth24FrameWhoseFourthByteIsZeroComesOutOpaqueThroughEveryDrawingAndFittingPath)
{
    const std::vector<uchar> frame = depth24Frame(0x00);
    const QImage captured = serverImage(frame.data(), frame.size(), kWidth, kHeight, 24);
    ASSERT_FALSE(captured.isNull());
    for (const Path& path : everyPath()) {
        SCOPED_TRACE(path.name);
        const std::optional<QImage> out = path.run(captured);
        ASSERT_TRUE(out && !out->isNull());
        EXPECT_EQ(firstSeeThroughPixel(*out), "");
        EXPECT_TRUE(carries(*out, {out->width() / 4, out->height() / 2}, kRed));
        EXPECT_TRUE(carries(*out, {out->width() * 3 / 4, out->height() / 2}, kWhite));
    }
}

TEST(ServerImage, ADepth24FramesPngAndFingerprintAreThoseOfTheOpaquePicture)
{
    const std::vector<uchar> frame = depth24Frame(0x00);
    const QImage captured = serverImage(frame.data(), frame.size(), kWidth, kHeight, 24);
    const std::vector<uchar> opaqueFrame = depth24Frame(0xFF);
    const QImage opaque(opaqueFrame.data(), kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32_Premultiplied);

    // The live comparison's fingerprint: the same as the true picture's, not a dark one.
    EXPECT_EQ(graphics::greyFingerprint(captured), graphics::greyFingerprint(opaque));

    // The stored card picture, written at the default quality's shrink and read back.
    const std::optional<QImage> card = graphics::redraw(captured, {224, 165}, graphics::Interpolation::medium);
    ASSERT_TRUE(card);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("card.png"));
    ASSERT_TRUE(QImageWriter(path, "png").write(*card));
    const QImage stored = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(firstSeeThroughPixel(stored), "");
    EXPECT_TRUE(carries(stored, {56, 82}, kRed));
    EXPECT_TRUE(carries(stored, {168, 82}, kWhite));
}

TEST(ServerImage, EveryPixelOfAnyWidthKeepsItsColourAndComesOutOpaque)
{
    // Real windows have any width (an 80 × 24 xterm is 484 pixels wide with its border), so rows
    // end on every remainder of a group of pixels; each pixel differs and so does its fourth byte.
    for (const int width : {1, 2, 3, 4, 5, 7, 8, 9, 484}) {
        SCOPED_TRACE(width);
        constexpr int kRows = 3;
        std::vector<uchar> bytes(size_t(width) * kRows * 4);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uchar(i * 7 + 3);
        const QImage captured = serverImage(bytes.data(), bytes.size(), width, kRows, 24);
        ASSERT_FALSE(captured.isNull());
        std::string wrong;
        for (int y = 0; y < kRows && wrong.empty(); ++y) {
            const uchar* row = captured.constScanLine(y);
            for (int x = 0; x < width && wrong.empty(); ++x) {
                const uchar* sent = &bytes[(size_t(y) * width + x) * 4];
                const uchar* got = row + x * 4;
                if (std::memcmp(got, sent, 3) != 0 || got[3] != 0xFF)
                    wrong = std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(wrong, "");
    }
}

TEST(ServerImage, ADepth32WindowKeepsItsAlpha)
{
    // Premultiplied half-transparent red, as a Render client with an ARGB visual draws it.
    const uchar pixel[4] = {0x18, 0x18, 0x60, 0x80};
    std::vector<uchar> bytes;
    for (int i = 0; i < 16 * 8; ++i) bytes.insert(bytes.end(), pixel, pixel + 4);
    const QImage captured = serverImage(bytes.data(), bytes.size(), 16, 8, 32);
    ASSERT_FALSE(captured.isNull());
    EXPECT_EQ(captured.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(0, std::memcmp(captured.constScanLine(7) + 15 * 4, pixel, 4));
    const std::optional<QImage> shrunk = graphics::redraw(captured, {8, 4}, graphics::Interpolation::medium);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(0, std::memcmp(shrunk->constScanLine(2) + 4 * 4, pixel, 4));
}

TEST(ServerImage, TooFewBytesForTheSizeGiveNoPicture)
{
    const std::vector<uchar> bytes(16 * 8 * 4 - 1);
    for (const uint8_t depth : {24, 32}) {
        EXPECT_TRUE(serverImage(bytes.data(), bytes.size(), 16, 8, depth).isNull());
        EXPECT_FALSE(serverImage(bytes.data(), bytes.size(), 16, 7, depth).isNull());
    }
    EXPECT_TRUE(serverImage(bytes.data(), bytes.size(), 0, 8, 24).isNull());
}

} // namespace velmor::x11
