// The memo of fitted card pictures: a fit is taken again only for exactly what it was made from, and
// the memo keeps no more windows than its limit, dropping the one used longest ago.

#include "thumbnails/FittedThumbnailMemo.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

QImage picture(QColor colour)
{
    QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

FittedThumbnailMemo::Key keyOf(const QImage& cached)
{
    return FittedThumbnailMemo::key(cached, QSizeF(1200, 800), 165, 2, QStringLiteral("fill"));
}

TEST(FittedThumbnailMemoTest, AFitIsTakenAgainOnlyForWhatItWasMadeFrom)
{
    const QImage cached = picture(Qt::red);
    const QImage fitted = picture(Qt::blue);
    FittedThumbnailMemo memo;
    memo.remember(101, keyOf(cached), fitted, 30);
    ASSERT_EQ(memo.find(101, keyOf(cached)).value_or(QImage()).cacheKey(), fitted.cacheKey());
    // A copy of the cached picture is the same picture.
    EXPECT_TRUE(memo.find(101, keyOf(QImage(cached))).has_value());

    QImage painted = cached;
    painted.setPixel(0, 0, qRgb(0, 255, 0));
    const struct {
        const char* what;
        uint32_t wid;
        FittedThumbnailMemo::Key key;
    } misses[] = {
        {"another window", 102, keyOf(cached)},
        {"another picture", 101, keyOf(picture(Qt::red))},
        {"the picture drawn on", 101, keyOf(painted)},
        {"a resized window", 101, FittedThumbnailMemo::key(cached, QSizeF(1200, 801), 165, 2, QStringLiteral("fill"))},
        {"another thumbnail height", 101, FittedThumbnailMemo::key(cached, QSizeF(1200, 800), 140, 2, QStringLiteral("fill"))},
        {"another scale", 101, FittedThumbnailMemo::key(cached, QSizeF(1200, 800), 165, 1, QStringLiteral("fill"))},
        {"another fit mode", 101, FittedThumbnailMemo::key(cached, QSizeF(1200, 800), 165, 2, QStringLiteral("contain"))},
    };
    for (const auto& miss : misses) EXPECT_FALSE(memo.find(miss.wid, miss.key).has_value()) << miss.what;

    // A new fit of the window replaces the old one.
    const QImage recaptured = picture(Qt::yellow);
    memo.remember(101, keyOf(recaptured), picture(Qt::black), 30);
    EXPECT_FALSE(memo.find(101, keyOf(cached)).has_value());
    EXPECT_TRUE(memo.find(101, keyOf(recaptured)).has_value());
    EXPECT_EQ(memo.size(), 1u);
}

TEST(FittedThumbnailMemoTest, KeepsTheWindowsUsedLastUpToItsLimit)
{
    const QImage cached = picture(Qt::red);
    FittedThumbnailMemo memo;
    for (uint32_t wid = 101; wid <= 103; ++wid) memo.remember(wid, keyOf(cached), cached, 3);
    // 101 is used again, so 102 is now the one used longest ago.
    ASSERT_TRUE(memo.find(101, keyOf(cached)).has_value());
    memo.remember(104, keyOf(cached), cached, 3);
    EXPECT_EQ(memo.size(), 3u);
    EXPECT_TRUE(memo.find(101, keyOf(cached)).has_value());
    EXPECT_FALSE(memo.find(102, keyOf(cached)).has_value());
    EXPECT_TRUE(memo.find(104, keyOf(cached)).has_value());

    // A lower limit (the cache's limit was lowered) trims at the next fit; none keeps nothing.
    memo.remember(105, keyOf(cached), cached, 2);
    EXPECT_EQ(memo.size(), 2u);
    memo.remember(106, keyOf(cached), cached, 0);
    EXPECT_EQ(memo.size(), 0u);
}

} // namespace
} // namespace velmor::test
