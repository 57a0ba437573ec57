// Pictures whose memory is used again: a dropped picture's block serves the next picture of its
// size, never while any copy of the picture is still held.

#include "platform/graphics/RecycledImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmor {
namespace {

using graphics::makeRecycledImage;

TEST(RecycledImageTest, ADroppedPictureLendsItsMemoryOnlyOnceNoCopyHoldsIt)
{
    const QSize size(123, 45);
    QImage first = makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), size);
    EXPECT_EQ(first.bytesPerLine(), 123 * 4);
    first.fill(qRgba(10, 20, 30, 40));
    const uchar* memory = first.constBits();

    // A copy still shows the pixels: the next picture gets other memory.
    QImage held = first;
    first = QImage();
    QImage second = makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(second.constBits(), memory);
    second.fill(0);
    EXPECT_EQ(held.pixel(122, 44), qRgba(10, 20, 30, 40));

    // Once the last copy goes, its memory serves the next picture of that size.
    held = QImage();
    QImage third = makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(third.constBits(), memory);
    // Another size never takes it.
    QImage other = makeRecycledImage(QSize(12, 45), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(other.constBits(), memory);
}

// Blocks of a size nobody asks for any more must not fill the pool for good: the oldest go, and a
// picture dropped now still lends its memory to the next one of its size.
TEST(RecycledImageTest, OldBlocksOfAnUnusedSizeGiveWayToNewOnes)
{
    {
        std::vector<QImage> stale;
        for (int i = 0; i < 20; ++i) stale.push_back(makeRecycledImage(QSize(1000, 1100), QImage::Format_ARGB32_Premultiplied));
    } // 20 blocks of 6 MB come back: more than the pool keeps
    QImage panel = makeRecycledImage(QSize(1328, 753), QImage::Format_ARGB32_Premultiplied);
    const uchar* memory = panel.constBits();
    panel = QImage();
    const QImage next = makeRecycledImage(QSize(1328, 753), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(next.constBits(), memory);
}

} // namespace
} // namespace velmor
