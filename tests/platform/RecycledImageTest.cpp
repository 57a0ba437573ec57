// Pictures whose memory is used again: a dropped picture's block serves the next picture of its
// size, never while any copy of the picture is still held.

#include "platform/graphics/RecycledImage.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace velmor
