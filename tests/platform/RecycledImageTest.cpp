// Pictures whose memory is used again: a dropped picture's block serves the next picture of its
// size, never while any copy of the picture is still held.

#include "platform/graphics/RecycledImage.h"

#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace velmor {
namespace {

using graphics::makeRecycledImage;
using graphics::releaseUnusedRecycledBlocks;

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr QRgb kPixel = qRgb(10, 20, 30);

std::vector<QImage> pictures(int count, QSize size)
{
    std::vector<QImage> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(makeRecycledImage(size, kFormat));
        made.back().fill(kPixel);
    }
    return made;
}

std::vector<const uchar*> memoryOf(const std::vector<QImage>& images)
{
    std::vector<const uchar*> memory;
    for (const QImage& image : images) memory.push_back(image.constBits());
    return memory;
}

bool contains(const std::vector<const uchar*>& memory, const uchar* block)
{
    return std::find(memory.begin(), memory.end(), block) != memory.end();
}

// Every block kept now waits one release out and goes at the next: the pool starts empty.
void emptyPool()
{
    releaseUnusedRecycledBlocks();
    releaseUnusedRecycledBlocks();
}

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

// A session takes back some of the blocks the previous one dropped: those stay for the next session,
// the ones no picture asked for since the last release go (the longest kept first), and blocks
// dropped since the last release wait one more.
TEST(RecycledImageTest, AReleaseLetsGoOfTheBlocksNoPictureTookSinceThePreviousOne)
{
    const QSize card(211, 97), other(197, 89);
    const qsizetype cardBytes = 211 * 4 * 97, otherBytes = 197 * 4 * 89;
    emptyPool();
    std::vector<QImage> cards = pictures(3, card), others = pictures(2, other);
    const std::vector<const uchar*> cardMemory = memoryOf(cards);
    cards.clear();
    others.clear();
    EXPECT_EQ(releaseUnusedRecycledBlocks(), 0u); // dropped since the last release

    cards = pictures(2, card);
    for (const QImage& picture : cards) EXPECT_TRUE(contains(cardMemory, picture.constBits()));
    EXPECT_EQ(releaseUnusedRecycledBlocks(), size_t(cardBytes + 2 * otherBytes));
    for (const QImage& picture : cards) EXPECT_EQ(picture.pixel(210, 96), kPixel); // held: never let go

    const std::vector<const uchar*> taken = memoryOf(cards);
    cards.clear();
    cards = pictures(2, card);
    for (const QImage& picture : cards) EXPECT_TRUE(contains(taken, picture.constBits()));
    cards.clear();
    EXPECT_EQ(releaseUnusedRecycledBlocks(), 0u);
}

// A released block's pages go back to the system, although other memory was allocated after it.
TEST(RecycledImageTest, ReleasedBlocksLeaveTheResidentSize)
{
    emptyPool();
    // Below the size the allocator maps on its own: blocks in its heap, below the ones allocated after.
    std::vector<QImage> kept = pictures(200, QSize(128, 160)); // 16 MB
    std::vector<void*> after;
    for (int i = 0; i < 64; ++i) after.push_back(::operator new(64));
    kept.clear();
    releaseUnusedRecycledBlocks();
    const std::optional<long long> before = test::processStatusKb("RssAnon");
    if (!before) GTEST_SKIP() << "no /proc/self/status here";

    releaseUnusedRecycledBlocks();

    EXPECT_LT(*test::processStatusKb("RssAnon"), *before - 12 * 1024);
    for (void* block : after) ::operator delete(block);
}

} // namespace
} // namespace velmor
