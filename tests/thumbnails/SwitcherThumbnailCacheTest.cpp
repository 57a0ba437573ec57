// The cache's memory entries: validity, the blank test, the count limit, the disk setting, removals
// and memory pressure.

#include "ThumbnailCacheTestWorld.h"

#include "platform/dispatch/MemoryPressureSource.h"


namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Stores rendered pictures for hand-built cards, looks them up again, and checks which entries and
// files survive. A lookup compares the card and the current settings with what the entry recorded,
// so the validity tests store, change something and look again. File changes are queued, and
// files() settles them before listing the folder; clock ticks between stores fix which entry is
// oldest. samePixels converts both pictures to one format and sets both device pixel ratios to 1,
// so that only pixels decide; a missing picture equals nothing.
bool samePixels(const std::optional<QImage>& a, const QImage& b)
{
    if (!a) return false;
    QImage x = a->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    x.setDevicePixelRatio(1);
    y.setDevicePixelRatio(1);
    return x == y;
}

// Copies the bounds dictionary, changes one key and writes the whole dictionary back. The card
// must already carry window-server info with such a dictionary, since both are dereferenced
// unchecked.
void setBound(AXWindowInfo& card, const QString& key, const platform::Value& value)
{
    platform::ValueDict bounds = *card.cgWindowInfo->at(windowserver::kCGWindowBounds).asDict();
    bounds[key] = value;
    test::setCardInfo(card, windowserver::kCGWindowBounds, platform::Value(bounds));
}

TEST_F(ThumbnailCacheTest, StoredPictureComesBackWhileTheWindowLooksTheSame)
{
    // change edits a copy of the card after the store; quality and fit are the settings in force
    // at the lookup. Their defaults match what the entry recorded, so a case that leaves them
    // alone tests the card only.
    struct Case {
        const char* name;
        std::function<void(AXWindowInfo&)> change;
        bool hit;
        QString quality = QStringLiteral("中");
        QString fit = QStringLiteral("fill");
    };
    // For an ordinary window the title, bounds and settings decide and the pid does not. A
    // minimized window may have moved, but then the pid has to match: x = 5 hits under kMail and
    // misses under kNotes. A new title misses either way.
    const Case cases[] = {
        {"unchanged", [](AXWindowInfo&) {}, true},
        {"another process, same window", [](AXWindowInfo& c) { c.owner.pid = kNotes; }, true},
        {"retitled", [](AXWindowInfo& c) { c.title = QStringLiteral("Drafts"); }, false},
        {"moved", [](AXWindowInfo& c) { c = card(c.windowID, kMail, c.title, {.x = 120}); }, false},
        {"resized", [](AXWindowInfo& c) { c = card(c.windowID, kMail, c.title, {.height = 601}); }, false},
        {"no window-server info", [](AXWindowInfo& c) { c.cgWindowInfo.reset(); }, false},
        {"a bound that is not a number",
         [](AXWindowInfo& c) { setBound(c, QStringLiteral("Width"), platform::Value(QStringLiteral("wide"))); }, false},
        {"one bound more", [](AXWindowInfo& c) { setBound(c, QStringLiteral("Depth"), platform::Value(1)); }, false},
        {"quality changed", [](AXWindowInfo&) {}, false, QStringLiteral("低")},
        {"fit changed", [](AXWindowInfo&) {}, false, QStringLiteral("中"), QStringLiteral("contain")},
        {"minimized and moved", [](AXWindowInfo& c) { c = card(c.windowID, kMail, c.title, {.x = 5}); c.isMinimized = true; }, true},
        {"app hidden and resized",
         [](AXWindowInfo& c) { c = card(c.windowID, kMail, c.title, {.width = 5}); c.isAppHidden = true; }, true},
        {"minimized, moved, another process",
         [](AXWindowInfo& c) { c = card(c.windowID, kNotes, c.title, {.x = 5}); c.isMinimized = true; }, false},
        {"minimized and retitled", [](AXWindowInfo& c) { c.title = QStringLiteral("Drafts"); c.isMinimized = true; }, false},
    };
    for (const bool disk : {true, false}) {
        useDisk(disk);
        // The fourteen cases use 101 to 114 on disk and 201 to 214 in memory, so none can be
        // answered by another's entry.
        uint32_t wid = disk ? 100 : 200;
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(disk ? "disk" : "memory", c.name).toStdString());
            setDefault(QStringLiteral("screenshotQuality"), platform::Value(QStringLiteral("中")));
            // The entry records the settings at store time, so both are put back before each
            // store; with no imageFit set it records fill.
            defaults::remove(QStringLiteral("switcher.imageFit"));
            const AXWindowInfo stored = card(++wid);
            Cache::store(picture(wid), stored);

            AXWindowInfo looked = stored;
            c.change(looked);
            // Set only after the store: any earlier, the entry would record the new value and no
            // mismatch would arise.
            setDefault(QStringLiteral("screenshotQuality"), platform::Value(c.quality));
            setDefault(QStringLiteral("switcher.imageFit"), platform::Value(c.fit));
            // The strict check knows nothing of minimized windows or hidden apps.
            EXPECT_EQ(Cache::hasValidThumbnail(looked), c.hit && !looked.isMinimized && !looked.isAppHidden);
            const std::optional<QImage> image = Cache::loadDiskThumbnails(looked);
            EXPECT_EQ(image.has_value(), c.hit);
            if (c.hit) {
                EXPECT_TRUE(samePixels(image, picture(wid)));
            }
            // An invalid entry is not removed by a lookup.
            EXPECT_TRUE(Cache::entry(wid).has_value());
        }
    }
}

// A stored picture's content generation stays in memory with its entry: generations count from zero
// in every run, so its PNG is written without it, and the picture read back (from the file, or from
// memory) carries the entry's. A picture without one stays without.
TEST_F(ThumbnailCacheTest, AStoredPicturesContentGenerationStaysInMemoryNotInItsFile)
{
    struct Case {
        const char* what;
        bool disk;
        std::optional<uint64_t> generation;
    };
    const Case cases[] = {
        {"on disk", true, 7},
        {"in memory", false, 7},
        {"on disk, without one", true, std::nullopt},
    };
    uint32_t wid = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useDisk(c.disk);
        QImage marked = picture(++wid);
        Cache::markContentGeneration(marked, c.generation);
        Cache::store(marked, card(wid));
        ASSERT_TRUE(Cache::entry(wid));
        EXPECT_EQ(Cache::entry(wid)->contentGeneration, c.generation);
        // The write has to finish here, or the file opened directly further down might not exist
        // yet.
        waitForDiskWrites();
        const std::optional<QImage> back = Cache::loadDiskThumbnails(card(wid));
        ASSERT_TRUE(back);
        EXPECT_TRUE(samePixels(back, marked));
        EXPECT_EQ(Cache::contentGeneration(*back), c.generation);
        if (!c.disk) continue;
        // Opened with QImage directly, past the cache, which would add the entry's generation to
        // the picture it returns.
        const QImage file(QDir(Cache::diskFolder()).filePath(fileOf(wid)));
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(Cache::contentGeneration(file), std::nullopt);
    }
}

TEST_F(ThumbnailCacheTest, MinimizedOrHiddenCardsGetTheirFrozenPictureFirstEvenWithTheCacheOff)
{
    Cache::store(picture(101), card(101));
    // Window 101 now has two pictures, 101 in its entry and 999 frozen, so the pixels show which
    // one answered.
    ASSERT_TRUE(Cache::freezeWindow(picture(999), 101, kMail, Cache::bits(Reason::minimized)));

    AXWindowInfo minimized = card(101);
    minimized.isMinimized = true;
    AXWindowInfo hidden = card(101);
    hidden.isAppHidden = true;
    // Only the pid changes. Bounds and title still match the entry, so it can answer for kNotes;
    // had the minimized window also moved, it would miss.
    AXWindowInfo otherProcess = minimized;
    otherProcess.owner.pid = kNotes;

    EXPECT_EQ(Cache::lookup(minimized).result, Cache::LookupResult::frozen);
    EXPECT_TRUE(samePixels(Cache::loadDiskThumbnails(hidden), picture(999)));
    EXPECT_TRUE(samePixels(Cache::loadDiskThumbnails(card(101)), picture(101)));
    // A frozen picture of another process is not this window's; its entry still is.
    EXPECT_EQ(Cache::lookup(otherProcess).result, Cache::LookupResult::disk);

    setLimit("0");
    EXPECT_TRUE(samePixels(Cache::loadDiskThumbnails(minimized), picture(999)));
    EXPECT_FALSE(Cache::loadDiskThumbnails(card(101)).has_value());
}

TEST_F(ThumbnailCacheTest, BlankMeansNoAlphaAboveSixteen)
{
    auto filled = [](QImage::Format format, QRgb colour) {
        QImage image(8, 4, format);
        // Filling with a QRgb writes the raw pixel value, not a converted colour. In RGBA8888 on a
        // little-endian machine red and blue trade places, but the top byte is still alpha, so 3
        // stays 3.
        image.fill(colour);
        return image;
    };
    QImage oneVisible = filled(QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 16));
    // Alpha 17 is the lowest that counts as visible. It sits at (7, 3), the last pixel of the 8×4
    // picture, so a scan that stopped early would miss it.
    oneVisible.setPixel(7, 3, qRgba(17, 17, 17, 17));
    QImage darkOpaque = filled(QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 255));
    struct Case {
        const char* name;
        QImage image;
        bool blank;
    };
    // Alpha alone decides: white at alpha 0 is blank, opaque black is not, and formats without an
    // alpha channel are not blank even when filled with black. A null picture counts as blank.
    const Case cases[] = {
        {"alpha 16 everywhere", filled(QImage::Format_ARGB32_Premultiplied, qRgba(16, 16, 16, 16)), true},
        {"one pixel of alpha 17", oneVisible, false},
        {"opaque black", darkOpaque, false},
        {"transparent, not premultiplied", filled(QImage::Format_ARGB32, qRgba(255, 255, 255, 0)), true},
        {"transparent RGBA bytes", filled(QImage::Format_RGBA8888, qRgba(255, 0, 0, 3)), true},
        {"24 bits per pixel", filled(QImage::Format_RGB888, qRgb(0, 0, 0)), false},
        {"16 bits per pixel", filled(QImage::Format_RGB16, qRgb(0, 0, 0)), false},
        {"no picture", QImage(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cache::isBlankImage(c.image), c.blank);
    }

    // Blank pictures are never stored or frozen.
    const QImage blank = filled(QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 0));
    Cache::store(blank, card(101));
    EXPECT_FALSE(Cache::freezeWindow(blank, 101, kMail, Cache::bits(Reason::hidden)));
    EXPECT_FALSE(Cache::entry(101).has_value());
    EXPECT_FALSE(Cache::frozenEntry(101).has_value());
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(ThumbnailCacheTest, LimitZeroEmptiesTheMapAndItsFilesAtEveryStoreAndLookup)
{
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    ASSERT_THAT(files(), SizeIs(2));

    setLimit("0");
    Cache::store(picture(103), card(103));
    EXPECT_THAT(Cache::allEntries(), IsEmpty());
    EXPECT_THAT(files(), IsEmpty());
    EXPECT_FALSE(Cache::hasValidThumbnail(card(103)));

    // An entry that got in anyway (the limit changed meanwhile) goes at the next lookup.
    Cache::store(104, {.fileName = QStringLiteral("w104-X.png"), .pid = kMail, .onDisk = true});
    // The entry was put in directly and no picture was stored since, so this lookup has to empty
    // the map itself.
    EXPECT_FALSE(Cache::loadDiskThumbnails(card(104)).has_value());
    EXPECT_THAT(Cache::allEntries(), IsEmpty());
}

TEST_F(ThumbnailCacheTest, TheStoreBeyondTheLimitEvictsExactlyTheOldest)
{
    // Thirty windows reach the limit without passing it, one tick apart so that window 1 is the
    // single oldest.
    for (uint32_t wid = 1; wid <= 30; ++wid) {
        Cache::store(picture(wid), card(wid));
        env.advance(1);
    }
    // A window stored again is replaced, not added: nothing is evicted and its old file goes.
    const QString first = fileOf(2);
    // The old name had to be read before this store, which writes a new file; afterwards the entry
    // knows only the new name.
    Cache::store(picture(2), card(2));
    env.advance(1);
    EXPECT_THAT(Cache::allEntries(), SizeIs(30));
    EXPECT_FALSE(files().contains(first));
    EXPECT_TRUE(files().contains(fileOf(2)));

    // Read while window 1 still has its entry; after the eviction fileOf(1) would return an empty
    // string and the last check would prove nothing.
    const QString oldest = fileOf(1);
    Cache::store(picture(31), card(31));
    const auto entries = Cache::allEntries();
    EXPECT_THAT(entries, SizeIs(30));
    EXPECT_EQ(entries.count(1), 0u);
    EXPECT_EQ(entries.count(2), 1u);
    EXPECT_EQ(entries.count(31), 1u);
    EXPECT_THAT(files(), SizeIs(30));
    EXPECT_FALSE(files().contains(oldest));
}

// Thirty full-screen pictures would hold 600 MB: the memory entries are bounded by bytes as well,
// the oldest going first.
TEST_F(ThumbnailCacheTest, MemoryEntriesAreBoundedByBytesOldestFirst)
{
    useDisk(false);
    const QImage fullScreen = picture(1, QSize(2880, 1800)); // 20.7 MB
    // Six pictures of 2880×1800 at four bytes per pixel come to 124,416,000 bytes but are only six
    // entries, so the byte limit evicts here and not the count.
    for (uint32_t wid = 1; wid <= 6; ++wid) {
        Cache::store(picture(wid, QSize(2880, 1800)), card(wid));
        env.advance(1);
    }
    const auto entries = Cache::allEntries();
    qsizetype bytes = 0;
    for (const auto& [wid, e] : entries) bytes += e.image ? e.image->sizeInBytes() : 0;
    EXPECT_LE(bytes, Cache::kMaxMemoryBytes);
    // As many whole pictures as fit must remain, so evicting too many fails too.
    EXPECT_EQ(entries.size(), size_t(Cache::kMaxMemoryBytes / fullScreen.sizeInBytes()));
    EXPECT_EQ(entries.count(1), 0u) << "the oldest went";
    EXPECT_EQ(entries.count(6), 1u) << "the newest stayed";
    // Small pictures still go by the count limit alone.
    for (uint32_t wid = 10; wid < 40; ++wid) Cache::store(picture(wid), card(wid));
    // A 448×298 picture takes 534,016 bytes, so thirty take 16,020,480, less than a single
    // full-screen one. The byte limit has room for at least one of those and therefore leaves all
    // thirty alone.
    EXPECT_THAT(Cache::allEntries(), SizeIs(30));
}

TEST_F(ThumbnailCacheTest, TurningDiskCachingOffInvalidatesFilesAtOnceAndTheNextStoreRemovesThem)
{
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    ASSERT_THAT(files(), SizeIs(2));

    useDisk(false);
    EXPECT_FALSE(Cache::hasValidThumbnail(card(101)));
    EXPECT_FALSE(Cache::loadDiskThumbnails(card(101)).has_value());
    EXPECT_THAT(files(), SizeIs(2));

    Cache::store(picture(103), card(103));
    EXPECT_THAT(files(), IsEmpty());
    const auto entries = Cache::allEntries();
    // Entries 101 and 102 went with their files, so the map names no PNG that is gone.
    ASSERT_THAT(entries, SizeIs(1));
    EXPECT_FALSE(entries.at(103).onDisk);
    EXPECT_FALSE(entries.at(103).fileName.has_value());
    EXPECT_TRUE(samePixels(entries.at(103).image, picture(103)));
    EXPECT_TRUE(samePixels(Cache::loadDiskThumbnails(card(103)), picture(103)));
}

TEST_F(ThumbnailCacheTest, EntriesRecordTheCardAndTheSettingsTheyWereStoredUnder)
{
    setDefault(QStringLiteral("screenshotQuality"), platform::Value(QStringLiteral("高")));
    env.advance(5);
    Cache::store(picture(101), card(101, kMail, QStringLiteral("Inbox"), {.x = 10, .y = 20, .width = 300, .height = 200}));
    const Cache::Entry e = *Cache::entry(101);
    EXPECT_FALSE(e.image.has_value());
    // The name is the letter w, the window number and an upper-case UUID. MatchesRegex has to
    // match the whole name, so nothing may precede or follow them.
    EXPECT_THAT(e.fileName.value_or(QString()).toStdString(),
                ::testing::MatchesRegex("w101-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png"));
    EXPECT_EQ(e.pid, kMail);
    EXPECT_EQ(e.title, QStringLiteral("Inbox"));
    EXPECT_EQ(e.bounds, (std::map<QString, double>{{"X", 10}, {"Y", 20}, {"Width", 300}, {"Height", 200}}));
    EXPECT_EQ(e.quality, QStringLiteral("高"));
    EXPECT_EQ(e.imageFit, QStringLiteral("fill"));
    EXPECT_EQ(e.capturedAt, dispatch::now());
    EXPECT_TRUE(e.onDisk);

    // Bounds that are not all numbers count as none.
    AXWindowInfo odd = card(102);
    test::setCardInfo(odd, windowserver::kCGWindowBounds,
                      platform::Value(platform::ValueDict{{"X", platform::Value(1)}, {"Width", platform::Value("wide")}}));
    // One value that is not a number discards the whole set, so X = 1 is not returned on its own.
    EXPECT_TRUE(Cache::windowBounds(odd).empty());
    test::setCardInfo(odd, windowserver::kCGWindowBounds, platform::Value("bounds"));
    EXPECT_TRUE(Cache::windowBounds(odd).empty());
}

TEST_F(ThumbnailCacheTest, RemovingAWindowOrAProcessDropsItsEntriesAndFiles)
{
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    Cache::store(picture(201), card(201, kNotes));
    ASSERT_TRUE(Cache::freezeWindow(picture(101), 101, kMail, Cache::bits(Reason::hidden)));
    const QString notes = fileOf(201);

    Cache::removeEntry(101);
    EXPECT_THAT(files(), SizeIs(2));
    EXPECT_FALSE(Cache::entry(101).has_value());
    EXPECT_TRUE(Cache::frozenEntry(101).has_value()); // frozen pictures are not the entries'

    // By now 102 is the only kMail entry left, so the folder must shrink from two files to the one
    // of kNotes.
    Cache::removeEntries(kMail);
    EXPECT_THAT(files(), ElementsAre(notes));
    EXPECT_THAT(Cache::allEntries(), SizeIs(1));
    Cache::removeEntry(999); // nothing to remove is no error
}

TEST_F(ThumbnailCacheTest, MemoryPressureKeepsTheNewerHalfOrNothingOfThePicturesInMemory)
{
    // Has to come before the first store: the source is absent at the start and present once
    // pictures have been stored in memory.
    EXPECT_FALSE(Cache::memoryPressureSourceInstalled());
    useDisk(false);
    for (uint32_t wid = 1; wid <= 3; ++wid) {
        env.advance(1);
        Cache::store(picture(wid), card(wid));
    }
    EXPECT_TRUE(Cache::memoryPressureSourceInstalled());
    for (uint32_t wid = 11; wid <= 15; ++wid) {
        env.advance(1);
        ASSERT_TRUE(Cache::freezeWindow(picture(wid), wid, kMail, Cache::bits(Reason::minimized)));
    }
    // An entry on disk holds no pixels: pressure never touches it.
    Cache::store(92, {.fileName = QStringLiteral("w92-A.png"), .pid = kMail, .onDisk = true});

    // A warning halves ordinary and frozen pictures separately and rounds down what is kept: of
    // three ordinary ones, one stays and two go; of five frozen ones, two stay and three go. The
    // log gives the released counts in that order, and window 92 is not among them.
    sim.memoryPressure(dispatch::MemoryPressureSource::warning);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SwitcherThumbnailCache] 内存压力收缩内存条目 普通释放=2 冻结释放=3")));
    auto entries = Cache::allEntries();
    EXPECT_EQ(entries.count(3), 1u);
    EXPECT_EQ(entries.count(1) + entries.count(2), 0u);
    EXPECT_EQ(entries.count(92), 1u);
    auto frozen = Cache::allFrozenEntries();
    EXPECT_THAT(frozen, SizeIs(2));
    EXPECT_EQ(frozen.count(14) + frozen.count(15), 2u);

    // Both levels arrive in one event and critical wins: the last ordinary picture and both frozen
    // ones go, where a warning would have kept one frozen.
    sim.memoryPressure(dispatch::MemoryPressureSource::critical | dispatch::MemoryPressureSource::warning);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("普通释放=1 冻结释放=2")));
    EXPECT_THAT(Cache::allFrozenEntries(), IsEmpty());
    EXPECT_THAT(Cache::allEntries(), SizeIs(1)); // the one on disk

    env.log.clear();
    // Only the entry on disk is left, so this warning releases nothing, yet it still logs a line
    // with two zeros.
    sim.memoryPressure(dispatch::MemoryPressureSource::warning);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("普通释放=0 冻结释放=0")));
}

} // namespace
} // namespace velmor::test
