// The memo of fitted card pictures: a fit is taken again only for exactly what it was made from, and
// the memo keeps no more windows than its limit, dropping the one used longest ago.

#include "thumbnails/FittedThumbnailMemo.h"

#include <gmock/gmock.h>

#include <optional>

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

// A fit of a stored picture is found by that picture's version, without the picture: for the same
// canvas and window size (or no size known, which the same stored picture gives alike), never for
// another version, and never by an empty one.
TEST(FittedThumbnailMemoTest, AFitOfAStoredPictureIsFoundByItsVersionAlone)
{
    const QImage fitted = picture(Qt::blue);
    const QString version = QStringLiteral("w101-A.png");
    FittedThumbnailMemo memo;
    memo.remember(101, FittedThumbnailMemo::key(picture(Qt::red), QSizeF(1200, 800), 165, 2, QStringLiteral("fill"), version),
                  fitted, 30);
    const QString fill = QStringLiteral("fill");
    const struct {
        const char* what;
        uint32_t wid;
        QString stored;
        std::optional<QSizeF> size;
        double height, scale;
        QString fitMode;
        bool found;
    } cases[] = {
        {"the same", 101, version, QSizeF(1200, 800), 165, 2, fill, true},
        {"no window size known", 101, version, std::nullopt, 165, 2, fill, true},
        {"another version", 101, QStringLiteral("w101-B.png"), QSizeF(1200, 800), 165, 2, fill, false},
        {"no version", 101, QString(), QSizeF(1200, 800), 165, 2, fill, false},
        {"another window", 102, version, QSizeF(1200, 800), 165, 2, fill, false},
        {"a resized window", 101, version, QSizeF(1200, 801), 165, 2, fill, false},
        {"another thumbnail height", 101, version, QSizeF(1200, 800), 140, 2, fill, false},
        {"another scale", 101, version, QSizeF(1200, 800), 165, 1, fill, false},
        {"another fit mode", 101, version, QSizeF(1200, 800), 165, 2, QStringLiteral("contain"), false},
    };
    for (const auto& c : cases) {
        const std::optional<QImage> found = memo.findStored(c.wid, c.stored, c.size, c.height, c.scale, c.fitMode);
        EXPECT_EQ(found.has_value(), c.found) << c.what;
        if (found) {
            EXPECT_EQ(found->cacheKey(), fitted.cacheKey()) << c.what;
        }
    }
    // A fit whose stored picture is not known is never found that way.
    memo.remember(103, keyOf(picture(Qt::red)), fitted, 30);
    EXPECT_FALSE(memo.findStored(103, QStringLiteral("anything"), std::nullopt, 165, 2, fill).has_value());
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
