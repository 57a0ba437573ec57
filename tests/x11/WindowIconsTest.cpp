// Reading _NET_WM_ICON values, without a display: the value is whatever a client wrote, so its
// sizes and its length are checked before a pixel is read.

#include "platform/x11/WindowIcons.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor::x11 {

namespace {

// One entry: width, height, then every pixel `argb`.
void appendEntry(std::vector<uint32_t>& value, uint32_t width, uint32_t height, uint32_t argb)
{
    value.push_back(width);
    value.push_back(height);
    value.insert(value.end(), size_t(width) * height, argb);
}

QImage decoded(const std::vector<uint32_t>& value, int side = WindowIcons::kWantedSide)
{
    return WindowIcons::decode(value.data(), value.size(), side);
}

} // namespace

TEST(WindowIcons, PicksTheSmallestEntryLargeEnoughElseTheLargest)
{
    std::vector<uint32_t> value;
    appendEntry(value, 16, 16, 0xFF0000FF);
    appendEntry(value, 256, 256, 0xFF00FF00);
    appendEntry(value, 48, 48, 0xFFFF0000);
    appendEntry(value, 128, 128, 0xFF808080);
    struct Case {
        int side;
        QSize size;
        QRgb colour;
    } cases[] = {{128, {128, 128}, 0xFF808080}, {100, {128, 128}, 0xFF808080}, {200, {256, 256}, 0xFF00FF00},
                 {512, {256, 256}, 0xFF00FF00}, {16, {16, 16}, 0xFF0000FF}, {30, {48, 48}, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const QImage icon = decoded(value, c.side);
        EXPECT_EQ(icon.size(), c.size);
        EXPECT_EQ(icon.pixel(icon.width() - 1, icon.height() - 1), c.colour);
    }
}

TEST(WindowIcons, PixelsAreStraightAlphaRowByRowAndComeOutPremultiplied)
{
    // Two by two: opaque red, half-transparent white; clear; opaque blue.
    const std::vector<uint32_t> value = {2, 2, 0xFFFF0000, 0x80FFFFFF, 0x00000000, 0xFF0000FF};
    const QImage icon = decoded(value);
    ASSERT_EQ(icon.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(icon.size(), QSize(2, 2));
    const auto* top = reinterpret_cast<const uint32_t*>(icon.constScanLine(0));
    const auto* bottom = reinterpret_cast<const uint32_t*>(icon.constScanLine(1));
    EXPECT_EQ(top[0], 0xFFFF0000u);
    EXPECT_EQ(top[1], 0x80808080u);
    EXPECT_EQ(bottom[0], 0u);
    EXPECT_EQ(bottom[1], 0xFF0000FFu);
}

TEST(WindowIcons, AnUnsoundEntryEndsTheReadingAndOnlyTheEntriesBeforeItCount)
{
    const uint32_t good = 0xFF336699;
    struct Case {
        const char* what;
        std::vector<uint32_t> after; // appended after one sound 32 × 32 entry
    } cases[] = {
        {"wider than 1024", {1025, 1, good}},
        {"taller than 1024", {1, 1025, good}},
        {"a side of 0", {0, 4}},
        {"fewer pixels than it claims", {64, 64, good, good, good}},
        {"a size so large its product wraps", {0x10000, 0x10000, good}},
        {"a lone width at the end", {64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> value;
        appendEntry(value, 32, 32, good);
        value.insert(value.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(decoded(value).size(), QSize(32, 32));
        // Alone, it gives nothing.
        EXPECT_TRUE(decoded(c.after).isNull());
    }
    // A sound entry after an unsound one is not read: the unsound one's length cannot be trusted.
    std::vector<uint32_t> value = {0, 0};
    appendEntry(value, 32, 32, good);
    EXPECT_TRUE(decoded(value).isNull());
}

TEST(WindowIcons, TheLargestAcceptedSizeIsRead)
{
    std::vector<uint32_t> value;
    appendEntry(value, 1024, 1024, 0xFF102030);
    const QImage icon = decoded(value, 2048);
    EXPECT_EQ(icon.size(), QSize(1024, 1024));
    EXPECT_EQ(icon.pixel(1023, 1023), 0xFF102030u);
    EXPECT_TRUE(WindowIcons::decode(nullptr, 0).isNull());
}

} // namespace velmor::x11
