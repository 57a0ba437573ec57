// Frozen pictures: reasons, replacement by another process, the 120-entry cap, the resolution cap,
// and freezing from the cache's entries.

#include "ThumbnailCacheTestWorld.h"

#include <QFile>

namespace velmor::test {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// Freezes rendered pictures under window numbers, then reads the entries back to see what was
// kept. An entry holds an image, a pid, a capture time and a set of reason bits, so the tests
// combine the two constants here and clear them one at a time. Age decides eviction, which is why
// the tests on limits move the simulated clock between freezes. Where pictures come from PNG
// files, env.settle() has to run the queued work before the result is checked.
const Cache::FrozenReasons kMinimized = Cache::bits(Reason::minimized);
const Cache::FrozenReasons kHidden = Cache::bits(Reason::hidden);

class FrozenThumbnailTest : public ThumbnailCacheTest {};

TEST_F(FrozenThumbnailTest, ReasonsAddUpAndTheEntryGoesWithTheLastOne)
{
    ASSERT_TRUE(Cache::freezeWindow(picture(101), 101, kMail, kMinimized));
    const Cache::FrozenEntry first = *Cache::frozenEntry(101);
    // The clock moves and the next freeze brings another picture, so an entry that was overwritten
    // rather than extended would differ in both capturedAt and image.
    env.advance(1);
    ASSERT_TRUE(Cache::freezeWindow(picture(777), 101, kMail, kHidden));
    Cache::FrozenEntry both = *Cache::frozenEntry(101);
    EXPECT_EQ(both.reasons, kMinimized | kHidden);
    EXPECT_EQ(both.image, first.image);
    EXPECT_EQ(both.capturedAt, first.capturedAt);

    Cache::unfreezeWindow(kMinimized, 101);
    EXPECT_EQ(Cache::frozenEntry(101)->reasons, kHidden);
    Cache::unfreezeWindow(kHidden, 101);
    EXPECT_FALSE(Cache::frozenEntry(101).has_value());
    Cache::unfreezeWindow(kHidden, 101); // a missing entry is no error

    // Another process's window under the same number replaces the entry.
    ASSERT_TRUE(Cache::freezeWindow(picture(101), 101, kMail, kMinimized | kHidden));
    env.advance(1);
    // kMail had set both reasons; only hidden may remain, because reasons add up only while the
    // pid stays the same.
    ASSERT_TRUE(Cache::freezeWindow(picture(777), 101, kNotes, kHidden));
    const Cache::FrozenEntry replaced = *Cache::frozenEntry(101);
    EXPECT_EQ(replaced.pid, kNotes);
    EXPECT_EQ(replaced.reasons, kHidden);
    EXPECT_EQ(replaced.capturedAt, dispatch::now());
    EXPECT_EQ(replaced.image.pixel(10, 40), picture(777).pixel(10, 40));
}

TEST_F(FrozenThumbnailTest, UnfreezingAnAppClearsItsEntriesOnly)
{
    ASSERT_TRUE(Cache::freezeWindow(picture(101), 101, kMail, kHidden));
    ASSERT_TRUE(Cache::freezeWindow(picture(102), 102, kMail, kHidden | kMinimized));
    ASSERT_TRUE(Cache::freezeWindow(picture(201), 201, kNotes, kHidden));
    // Takes only the hidden bit from kMail's windows: 101 had nothing else and disappears, 102
    // keeps minimized, and 201 belongs to kNotes.
    Cache::unfreezeApp(kHidden, kMail);
    const auto frozen = Cache::allFrozenEntries();
    EXPECT_EQ(frozen.count(101), 0u);
    EXPECT_EQ(frozen.at(102).reasons, kMinimized);
    EXPECT_EQ(frozen.at(201).reasons, kHidden);
}

TEST_F(FrozenThumbnailTest, TheHundredAndTwentyFirstWindowEvictsTheOldest)
{
    // One tick per freeze makes window 1 the single oldest. At 8×8 pixels and four bytes each, 120
    // pictures take 30,720 bytes, so this test reaches the count limit and not the byte limit.
    for (uint32_t wid = 1; wid <= 120; ++wid) {
        ASSERT_TRUE(Cache::freezeWindow(picture(wid, QSize(8, 8)), wid, kMail, kMinimized));
        env.advance(1);
    }
    // Adding a reason never removes anything.
    ASSERT_TRUE(Cache::freezeWindow(picture(5, QSize(8, 8)), 5, kMail, kHidden));
    EXPECT_THAT(Cache::allFrozenEntries(), SizeIs(120));

    ASSERT_TRUE(Cache::freezeWindow(picture(121, QSize(8, 8)), 121, kMail, kMinimized));
    const auto frozen = Cache::allFrozenEntries();
    EXPECT_THAT(frozen, SizeIs(120));
    EXPECT_EQ(frozen.count(1), 0u);
    EXPECT_EQ(frozen.count(2), 1u);
    EXPECT_EQ(frozen.count(121), 1u);
}

TEST_F(FrozenThumbnailTest, FrozenPicturesAreBoundedByBytesOldestFirst)
{
    // At one pixel per point nothing is scaled down: 24 MB a picture.
    const QImage large = picture(1, QSize(3000, 2000), 1.0);
    // Seven such pictures come to 168,000,000 bytes but are far fewer than 120 entries, so it is
    // the byte limit that evicts.
    for (uint32_t wid = 1; wid <= 7; ++wid) {
        ASSERT_TRUE(Cache::freezeWindow(picture(wid, QSize(3000, 2000), 1.0), wid, kMail, kMinimized));
        env.advance(1);
    }
    const auto frozen = Cache::allFrozenEntries();
    qsizetype bytes = 0;
    for (const auto& [wid, e] : frozen) bytes += e.image.sizeInBytes();
    EXPECT_LE(bytes, Cache::kMaxFrozenBytes);
    // The quotient is the number of whole pictures that fit, so evicting more than needed fails
    // too.
    EXPECT_EQ(frozen.size(), size_t(Cache::kMaxFrozenBytes / large.sizeInBytes()));
    EXPECT_EQ(frozen.count(1), 0u);
    EXPECT_EQ(frozen.count(7), 1u);
}

TEST_F(FrozenThumbnailTest, FrozenPicturesKeepAtMostTwoPixelsPerPoint)
{
    // The size in points is pixels divided by scale: 600×300 at 6 is 100×50 points, for which two
    // pixels per point allow 200×100. At scale 2 or below the pixels are kept, however wide the
    // picture: 601×100 stays.
    struct Case {
        const char* name;
        QSize pixels;
        double scale;
        QSize frozen;
    };
    const Case cases[] = {
        {"100×50 pt at 6×", QSize(600, 300), 6.0, QSize(200, 100)},
        {"100×50 pt at 1.5×", QSize(150, 75), 1.5, QSize(150, 75)},
        {"100×50 pt at 2×", QSize(200, 100), 2.0, QSize(200, 100)},
        {"only too wide", QSize(601, 100), 2.0, QSize(601, 100)},
    };
    uint32_t wid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = picture(++wid, c.pixels, c.scale);
        ASSERT_TRUE(Cache::freezeWindow(image, wid, kMail, kMinimized));
        const QImage frozen = Cache::frozenEntry(wid)->image;
        EXPECT_EQ(frozen.size(), c.frozen);
        // The reduced picture has to carry ratio 2 instead of 6, or its size in points would
        // change.
        EXPECT_EQ(frozen.deviceIndependentSize(), image.deviceIndependentSize());
    }
}

TEST_F(FrozenThumbnailTest, CachedWindowsFreezeFromTheirEntryOrFile)
{
    Cache::store(picture(101), card(101));               // a PNG
    Cache::store(picture(102), card(102, kMail, "Old")); // validity does not matter
    Cache::store(picture(103), card(103));
    // The queued writes must finish first; otherwise the file of 103 could still be written after
    // it was removed.
    env.settle();
    QFile::remove(Cache::fileURL(fileOf(103)));

    EXPECT_TRUE(Cache::freezeCachedWindow(101, kMail, kMinimized));
    EXPECT_EQ(Cache::frozenEntry(101)->image.pixel(10, 40), picture(101).pixel(10, 40));
    EXPECT_TRUE(Cache::freezeCachedWindow(102, kMail, kMinimized));
    EXPECT_FALSE(Cache::freezeCachedWindow(103, kMail, kMinimized)); // its file is gone
    EXPECT_FALSE(Cache::freezeCachedWindow(101 + 50, kMail, kMinimized));
    // Passes if the call fails or the frozen entry keeps another pid; the one outcome ruled out is
    // window 102 being handed to kNotes.
    EXPECT_FALSE(Cache::freezeCachedWindow(102, kNotes, kMinimized) && Cache::frozenEntry(102)->pid == kNotes);

    // A frozen window gains the reason without a read.
    sim.faults().add({.service = "graphics", .call = "readPNG", .answer = sim::FaultAnswer::none()});
    EXPECT_TRUE(Cache::freezeCachedWindow(101, kMail, kHidden));
    EXPECT_EQ(Cache::frozenEntry(101)->reasons, kMinimized | kHidden);

    // From memory entries too.
    useDisk(false);
    Cache::store(picture(104), card(104));
    EXPECT_TRUE(Cache::freezeCachedWindow(104, kMail, kHidden));
}

TEST_F(FrozenThumbnailTest, AnAppFreezesAtOnceFromMemoryAndOnMainAfterReadingFiles)
{
    // count is what the completion should report: 101 and 102 from the cache, plus 103, which is
    // frozen beforehand and only gains a reason. When shouldApply refuses the pictures read from
    // files, 103 alone is left, hence 1.
    struct Case {
        const char* name;
        bool disk;
        bool shouldApply;
        int count;
        bool completesInline;
    };
    const Case cases[] = {
        {"in memory, shouldApply not asked", false, false, 3, true},
        {"from files, still hidden", true, true, 3, false},
        {"from files, no longer hidden", true, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share window numbers, so what the previous case froze has to go, or 101 would
        // merely gain a reason.
        Cache::removeEntries(kMail);
        Cache::removeFrozenEntries(kMail);
        useDisk(c.disk);
        Cache::store(picture(101), card(101));
        Cache::store(picture(102), card(102));
        Cache::store(picture(201), card(201, kNotes));
        ASSERT_TRUE(Cache::freezeWindow(picture(103), 103, kMail, kMinimized));

        int completions = 0;
        int count = -1;
        bool asked = false;
        Cache::freezeCachedApp(
            kMail, kHidden,
            [&] {
                asked = true;
                EXPECT_TRUE(dispatch::isMainThread());
                return c.shouldApply;
            },
            [&](int n) {
                ++completions;
                count = n;
                EXPECT_TRUE(dispatch::isMainThread());
            });
        // Checked before settle, which would run queued work and hide whether the completion came
        // inline.
        EXPECT_EQ(completions, c.completesInline ? 1 : 0);
        env.settle();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(asked, !c.completesInline);
        // 103 needs no picture read, so it gains hidden even when shouldApply answers false.
        EXPECT_EQ(Cache::frozenEntry(103)->reasons, kMinimized | kHidden);
        EXPECT_EQ(Cache::frozenEntry(101).has_value(), c.count == 3);
        EXPECT_FALSE(Cache::frozenEntry(201).has_value());
    }
}

TEST_F(FrozenThumbnailTest, AnAppWhoseWindowsAreAllFrozenCompletesAtOnce)
{
    Cache::store(picture(101), card(101));
    ASSERT_TRUE(Cache::freezeWindow(picture(101), 101, kMail, kMinimized));
    int count = -1;
    // Window 101 is both stored and frozen, so no file has to be read; count is checked without a
    // settle to prove the completion has already run.
    Cache::freezeCachedApp(kMail, kHidden, [] { return true; }, [&](int n) { count = n; });
    EXPECT_EQ(count, 1);
    Cache::removeFrozenEntries(kMail);
    EXPECT_THAT(Cache::allFrozenEntries(), IsEmpty());
}

} // namespace
} // namespace velmor::test
