// The cache's PNG files: where and how they are written, read back and deleted, failures on the way,
// the files of earlier runs, and the rule that the lock is never held while the disk queue is waited on.

#include "ThumbnailCacheTestWorld.h"

#include "platform/dispatch/MemoryPressureSource.h"
#include "platform/system/System.h"

#include <QFile>
#include <QUuid>

#include <malloc.h>
#include <sys/stat.h>

namespace velmor::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const QString kDiskQueue = QStringLiteral("com.velmor.switcher.thumbnailDisk");

class ThumbnailDiskCacheTest : public ThumbnailCacheTest {
public:
    void fault(const QString& call, sim::FaultAnswer answer)
    {
        sim.faults().add({.service = "graphics", .call = call, .answer = std::move(answer)});
    }
    void writeFile(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ThumbnailDiskCacheTest, FilesLiveInTheCachesFolderAndEveryFileOperationRunsOnTheDiskQueue)
{
    EXPECT_EQ(Cache::diskFolder(), QDir(system::cachesDirectory()).filePath("SwitcherThumbnails"));
    Cache::store(picture(101), card(101));
    // Read right after the store, before the write ever had a turn: the read waits behind it.
    EXPECT_EQ(Cache::lookup(card(101)).result, Cache::LookupResult::disk);
    Cache::store(picture(101), card(101)); // replaces, and deletes the first file
    EXPECT_THAT(files(), ElementsAre(fileOf(101)));

    EXPECT_THAT(sim.recorder().queuesOf("graphics", "writePNG"), Each(kDiskQueue));
    sim.recorder().setTraceReads(true);
    ASSERT_TRUE(Cache::loadDiskThumbnails(card(101)));
    EXPECT_THAT(sim.recorder().queuesOf("graphics", "readPNG"), ElementsAre(kDiskQueue));
    const QImage read = *Cache::loadDiskThumbnails(card(101));
    EXPECT_EQ(read.size(), QSize(448, 298));
    EXPECT_EQ(read.devicePixelRatio(), 2.0); // read back at the point size it was stored with
}

// A window stored again with the very pixels of its file (it did not change between two sessions)
// is not encoded again: its entry takes that file over under the new name. Anything else that
// differs, or a file no longer there to take over, is encoded as before.
TEST_F(ThumbnailDiskCacheTest, APictureStoredAgainUnchangedTakesItsFileOverInsteadOfBeingEncodedAgain)
{
    QImage changed = picture(101);
    changed.setPixel(447, 297, qRgb(1, 2, 3)); // the last pixel of the last row
    QImage sharper = picture(101);
    sharper.setDevicePixelRatio(1.0);
    struct Case {
        const char* what;
        QImage again;
        bool deleteFirst; // the first file deleted behind the cache's back
        int encodes;
    };
    const Case cases[] = {
        {"the same pixels", picture(101), false, 1},
        {"one pixel changed", changed, false, 2},
        {"another pixel ratio", sharper, false, 2},
        {"the first file gone", picture(101), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.recorder().clear();
        Cache::removeEntry(101);
        Cache::store(picture(101), card(101));
        ASSERT_THAT(files(), SizeIs(1));
        const QString first = fileOf(101);
        if (c.deleteFirst) QFile::remove(Cache::fileURL(first));
        Cache::store(c.again, card(101));
        EXPECT_THAT(files(), ElementsAre(fileOf(101)));
        EXPECT_NE(fileOf(101), first) << "a store is a new file, as readers in flight expect";
        EXPECT_EQ(sim.recorder().count("graphics", "writePNG"), c.encodes);
        const std::optional<QImage> read = Cache::loadDiskThumbnails(card(101));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->devicePixelRatio(), c.again.devicePixelRatio());
        QImage expected = c.again;
        expected.setDevicePixelRatio(read->devicePixelRatio());
        EXPECT_EQ(*read, expected);
    }
}

// Whatever the user's own files put in place of a cache file: nothing blocks, nothing decodes into
// more pixels than were stored, only a PNG counts, a blank picture is refused as at store time. The
// entry goes with a log line; the other entries and files stay.
TEST_F(ThumbnailDiskCacheTest, AHostileFileInPlaceOfACacheFileIsAnUnreadableEntry)
{
    const QString hostile = QDir(QDir::tempPath()).filePath("velmor-hostile-" + QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(hostile);
    const QString fifo = QDir(hostile).filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto replaceWith = [](const QString& path, const std::function<bool(const QString&)>& make) {
        QFile::remove(path);
        return make(path);
    };
    auto savePicture = [](QImage image, const char* format) {
        return [image, format](const QString& path) { return image.save(path, format); };
    };
    QImage larger = picture(101).scaled(449, 298);
    QImage transparent(448, 298, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        bool blankLog;
    } cases[] = {
        {"a pipe", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }, false},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, false},
        {"a link to a pipe", [fifo](const QString& path) { return QFile::link(fifo, path); }, false},
        {"a picture larger than the one stored", savePicture(larger, "PNG"), false},
        {"another format under the PNG name", savePicture(picture(101), "PPM"), false},
        {"a blank picture", savePicture(transparent, "PNG"), true},
    };
    uint32_t wid = 110;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++wid;
        const uint32_t batched = wid + 100, frozen = wid + 200;
        for (uint32_t w : {wid, batched, frozen, 300u}) Cache::store(picture(w), card(w));
        waitForDiskWrites();
        const QString neighbour = fileOf(300);
        for (uint32_t w : {wid, batched, frozen}) ASSERT_TRUE(replaceWith(Cache::fileURL(fileOf(w)), c.make));

        EXPECT_EQ(Cache::lookup(card(wid)).result, Cache::LookupResult::unreadable);
        EXPECT_FALSE(Cache::entry(wid).has_value());
        EXPECT_TRUE(env.hasLog(QStringLiteral("[SwitcherThumbnailCache] 硬盘缩略图读取失败，标记重抓 wid=%1").arg(wid)));
        EXPECT_EQ(env.hasLog(QStringLiteral("[SwitcherThumbnailCache] 硬盘缩略图为空白，拒绝")), c.blankLog);
        // The batch of a panel about to open, and a cached freeze, refuse it the same way.
        const std::vector<AXWindowInfo> cards{card(batched), card(300)};
        const auto batch = Cache::loadDiskThumbnails(cards);
        EXPECT_FALSE(batch[0].has_value());
        EXPECT_TRUE(batch[1].has_value());
        EXPECT_FALSE(Cache::entry(batched).has_value());
        EXPECT_FALSE(Cache::freezeCachedWindow(frozen, kMail, Cache::bits(Reason::minimized)));

        EXPECT_EQ(Cache::lookup(card(300)).result, Cache::LookupResult::disk);
        EXPECT_EQ(fileOf(300), neighbour);
        EXPECT_TRUE(QFile::exists(Cache::fileURL(neighbour)));
        Cache::removeEntry(frozen);
        env.log.clear();
    }
    QDir(hostile).removeRecursively();
}

// A few kilobytes of PNG can describe a picture of gigabytes: eight files of a solid 5700×5700 picture
// in place of the cache's, looked up and frozen, leave the process's allocated bytes as they were.
TEST_F(ThumbnailDiskCacheTest, CacheFilesOfHugePicturesAllocateNothingOnceReadAndFrozen)
{
    const QString huge = QDir(Cache::diskFolder()).filePath("huge.png");
    QDir().mkpath(Cache::diskFolder());
    {
        QImage solid(5700, 5700, QImage::Format_ARGB32_Premultiplied);
        solid.fill(QColor(20, 120, 220));
        ASSERT_TRUE(solid.save(huge, "PNG"));
    }
    std::vector<uint32_t> wids;
    for (uint32_t wid = 101; wid <= 108; ++wid) {
        wids.push_back(wid);
        Cache::store(picture(wid), card(wid));
    }
    waitForDiskWrites();
    for (uint32_t wid : wids) {
        QFile::remove(Cache::fileURL(fileOf(wid)));
        ASSERT_TRUE(QFile::copy(huge, Cache::fileURL(fileOf(wid))));
    }
    auto allocated = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = allocated();
    std::vector<std::optional<QImage>> shown;
    for (uint32_t wid : wids) {
        EXPECT_FALSE(Cache::freezeCachedWindow(wid, kMail, Cache::bits(Reason::minimized)));
        shown.push_back(Cache::loadDiskThumbnails(card(wid)));
    }
    const size_t after = allocated();
    EXPECT_LT(after > before ? after - before : 0, size_t(100) << 20);
    EXPECT_TRUE(Cache::allFrozenEntries().empty());
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const auto& image) { return image.has_value(); }));
}

TEST_F(ThumbnailDiskCacheTest, AFileDeletedBehindTheCachesBackIsReportedOnceAndItsEntryDropped)
{
    Cache::store(picture(101), card(101));
    ASSERT_THAT(files(), SizeIs(1));
    QFile::remove(Cache::fileURL(fileOf(101)));

    EXPECT_EQ(Cache::lookup(card(101)).result, Cache::LookupResult::unreadable);
    EXPECT_FALSE(Cache::entry(101).has_value());
    EXPECT_FALSE(Cache::loadDiskThumbnails(card(101)).has_value());
    EXPECT_EQ(env.log.matching(QStringLiteral("[SwitcherThumbnailCache] 硬盘缩略图读取失败，标记重抓 wid=101")).size(), 1);
}

TEST_F(ThumbnailDiskCacheTest, AnUnreadableFileOfAReplacedEntryLeavesTheNewerEntry)
{
    Cache::store(picture(101), card(101));
    sim.faults().add({.service = "graphics", .call = "readPNG", .answer = sim::FaultAnswer::none(), .once = true});
    // While the failing read waits on the disk queue, a newer store replaces the entry.
    dispatch::Queue other = dispatch::queue(QStringLiteral("test.reader"));
    std::optional<Cache::LookupResult> result;
    sim.faults().add({.service = "graphics", .call = "readPNG", .cost = 1.0, .once = true});
    other.async([&] { result = Cache::lookup(card(101)).result; });
    env.advance(0.5);
    Cache::store(picture(101), card(101));
    const QString newer = fileOf(101);
    env.advance(1);
    ASSERT_EQ(result, Cache::LookupResult::unreadable);
    EXPECT_EQ(fileOf(101), newer);
    EXPECT_TRUE(env.hasLog(QStringLiteral("标记重抓 wid=101")));
}

TEST_F(ThumbnailDiskCacheTest, AFileInPlaceOfTheFolderFailsTheWriteWithALogLine)
{
    writeFile(Cache::diskFolder());
    Cache::store(picture(101), card(101));
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[SwitcherThumbnailCache] 缩略图写盘失败 error=")));
    EXPECT_EQ(sim.recorder().count("graphics", "writePNG"), 0);
}

TEST_F(ThumbnailDiskCacheTest, APngThatCouldNotBeWrittenDoesNotCountAsCachedOnceTheWritesAreWaitedFor)
{
    struct Case {
        const char* name;
        std::function<void(ThumbnailDiskCacheTest&)> breakDisk;
    };
    const Case cases[] = {
        {"finalizing fails",
         [](ThumbnailDiskCacheTest& t) { t.fault("writePNG", sim::FaultAnswer::of(platform::Value(false))); }},
        {"the folder cannot be made",
         [](ThumbnailDiskCacheTest& t) {
             QDir(Cache::diskFolder()).removeRecursively();
             t.writeFile(Cache::diskFolder());
         }},
    };
    uint32_t wid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakDisk(*this);
        ++wid;
        Cache::store(picture(wid), card(wid));
        waitForDiskWrites();
        EXPECT_FALSE(Cache::hasValidThumbnail(card(wid)));
        EXPECT_EQ(Cache::lookup(card(wid)).result, Cache::LookupResult::invalid);
        EXPECT_FALSE(Cache::entry(wid).has_value()); // the lookup dropped it
        sim.faults().clear();
        QFile::remove(Cache::diskFolder());
    }
    // A good write afterwards is cached again.
    ++wid;
    Cache::store(picture(wid), card(wid));
    waitForDiskWrites();
    EXPECT_TRUE(Cache::hasValidThumbnail(card(wid)));
}

TEST_F(ThumbnailDiskCacheTest, WaitingForDiskWritesResumesOnlyAfterEveryEarlierWrite)
{
    sim.faults().add({.service = "graphics", .call = "writePNG", .cost = 0.3});
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    bool resumed = false;
    Cache::waitForDiskWritesAsync([&] {
        resumed = true;
        EXPECT_TRUE(dispatch::isMainThread());
        EXPECT_EQ(sim.recorder().count("graphics", "writePNG"), 2);
    });
    env.advance(0.59);
    EXPECT_FALSE(resumed);
    env.advance(0.01);
    EXPECT_TRUE(resumed);

    // With nothing queued it resumes as soon as the queue runs its no-op.
    resumed = false;
    Cache::waitForDiskWritesAsync([&] { resumed = true; });
    env.settle();
    EXPECT_TRUE(resumed);
}

TEST_F(ThumbnailDiskCacheTest, ImagesAnswerOffMainInOrder)
{
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    QStringList lookupQueues;
    Cache::setTraceSink([&](const QString& op, const platform::ValueDict&) {
        if (op == u"lookup") lookupQueues << dispatch::currentQueueLabel();
    });
    std::optional<std::vector<std::optional<QImage>>> answer;
    Cache::images({card(102), card(103), card(101)}, [&](std::vector<std::optional<QImage>> images) {
        EXPECT_TRUE(dispatch::isMainThread());
        answer = std::move(images);
    });
    EXPECT_FALSE(answer.has_value());
    env.settle();
    ASSERT_TRUE(answer.has_value());
    ASSERT_THAT(*answer, SizeIs(3));
    EXPECT_EQ((*answer)[0]->pixel(200, 150), picture(102).pixel(200, 150));
    EXPECT_FALSE((*answer)[1].has_value());
    EXPECT_EQ((*answer)[2]->pixel(200, 150), picture(101).pixel(200, 150));
    EXPECT_THAT(lookupQueues, Each(QStringLiteral("global.userInitiated")));

    answer.reset();
    Cache::images({}, [&](std::vector<std::optional<QImage>> images) { answer = std::move(images); });
    env.settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_THAT(*answer, IsEmpty());
}

TEST_F(ThumbnailDiskCacheTest, ABatchLookupDecodesSideBySideAndAnswersAsOneLookupPerCard)
{
    Cache::store(picture(101), card(101));
    Cache::store(picture(102), card(102));
    Cache::store(picture(103), card(103));
    ASSERT_TRUE(Cache::freezeWindow(picture(900), 104, kMail, Cache::bits(Reason::minimized)));
    AXWindowInfo minimized = card(104);
    minimized.isMinimized = true;
    env.settle();
    QFile::remove(Cache::fileURL(fileOf(103)));
    sim.faults().add({.service = "graphics", .call = "readPNG", .cost = 0.1});

    std::vector<AXWindowInfo> cards = {card(102), minimized, card(105), card(103), card(101)};
    const double before = dispatch::uptime();
    const auto batch = Cache::loadDiskThumbnails(cards);
    // Three reads of 0.1 s each, side by side.
    EXPECT_LT(dispatch::uptime() - before, 0.15);
    ASSERT_THAT(batch, SizeIs(5));
    EXPECT_EQ(batch[0]->pixel(10, 40), picture(102).pixel(10, 40));
    EXPECT_EQ(batch[1]->pixel(10, 40), picture(900).pixel(10, 40));
    EXPECT_FALSE(batch[2].has_value());
    EXPECT_FALSE(batch[3].has_value());
    EXPECT_EQ(batch[4]->pixel(10, 40), picture(101).pixel(10, 40));
    EXPECT_FALSE(Cache::entry(103).has_value());
    EXPECT_TRUE(env.hasLog(QStringLiteral("标记重抓 wid=103")));
}

// The batch of a panel about to open does not wait for slow writes: a picture whose file is still
// queued or being written comes from the picture being written, at the point size it was stored
// with; the files are written all the same.
TEST_F(ThumbnailDiskCacheTest, ABatchLookupServesPicturesStillBeingWrittenWithoutWaiting)
{
    Cache::store(picture(101), card(101));
    env.settle();
    sim.faults().add({.service = "graphics", .call = "writePNG", .cost = 0.5});
    Cache::store(picture(102), card(102));
    Cache::store(picture(103), card(103));

    const std::vector<AXWindowInfo> cards = {card(102), card(101), card(103)};
    const double before = dispatch::uptime();
    const auto batch = Cache::loadDiskThumbnails(cards);
    EXPECT_LT(dispatch::uptime() - before, 0.25);
    ASSERT_THAT(batch, SizeIs(3));
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(batch[i].has_value());
        EXPECT_EQ(batch[i]->pixel(10, 40), picture(cards[i].windowID).pixel(10, 40));
        EXPECT_EQ(batch[i]->devicePixelRatio(), 2.0);
    }
    env.advance(1.0); // both slow writes
    env.settle();
    EXPECT_TRUE(QFile::exists(Cache::fileURL(fileOf(102))));
    EXPECT_TRUE(QFile::exists(Cache::fileURL(fileOf(103))));
    EXPECT_EQ(Cache::lookup(card(103)).result, Cache::LookupResult::disk);
}

TEST_F(ThumbnailDiskCacheTest, FilesOfEarlierRunsGoBeforeTheFirstWriteAndNothingElseDoes)
{
    const QString folder = Cache::diskFolder();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QStringList orphans{"w1-" + uuid + ".png", "w4294967295-" + uuid + ".png"};
    const QStringList kept{"w1-" + uuid.toLower() + ".png", "wx-" + uuid + ".png", "w1-" + uuid + ".png.tmp",
                           "notes.txt"};
    for (const QString& name : orphans + kept) writeFile(QDir(folder).filePath(name));
    writeFile(QDir(folder).filePath("sub/w2-" + uuid + ".png"));
    writeFile(QDir(system::cachesDirectory()).filePath("w3-" + uuid + ".png"));
    QFile::link(QDir(system::cachesDirectory()).filePath("w3-" + uuid + ".png"),
                QDir(folder).filePath("w5-" + uuid + ".png"));

    QStringList order;
    Cache::setTraceSink([&](const QString& op, const platform::ValueDict& fields) {
        if (op != u"store") order << op;
        if (op == u"prune") {
            EXPECT_EQ(fields.at("files").asInt64(), 2);
        }
    });
    Cache::store(picture(101), card(101));
    env.settle();
    EXPECT_THAT(order, ElementsAre("prune", "write"));
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
    left.removeAll(fileOf(101));
    QStringList expected = kept + QStringList{"w5-" + uuid + ".png"};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("sub/w2-" + uuid + ".png")));
    EXPECT_TRUE(QFile::exists(QDir(system::cachesDirectory()).filePath("w3-" + uuid + ".png")));
}

TEST_F(ThumbnailDiskCacheTest, TheLockIsNeverHeldWhileTheDiskQueueIsWaitedOn)
{
    // A slow disk, and stores, lookups, cached freezes, removals and memory pressure from every kind
    // of thread at once: a lock held across a disk wait would leave the executor with no runnable
    // thread and fail the test with its deadlock dump.
    sim.faults().add({.service = "graphics", .call = "writePNG", .cost = 0.2});
    sim.faults().add({.service = "graphics", .call = "readPNG", .cost = 0.1});
    dispatch::Group done;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t wid = 100 + i % 3;
        done.enter();
        dispatch::global(dispatch::QoS::userInitiated).async([&done, wid, i] {
            if (i % 2 == 0) Cache::store(picture(wid), card(wid));
            else Cache::loadDiskThumbnails(card(wid));
            Cache::freezeCachedWindow(wid, kMail, Cache::bits(Reason::minimized));
            done.leave();
        });
    }
    dispatch::queue(QStringLiteral("test.other")).async([] { Cache::removeEntries(kNotes); });
    for (uint32_t wid = 100; wid < 103; ++wid) Cache::loadDiskThumbnails(card(wid));
    sim.memoryPressure(dispatch::MemoryPressureSource::warning);
    EXPECT_TRUE(done.wait(10.0));
    env.advance(2);
    EXPECT_THAT(Cache::allEntries(), SizeIs(3));
}

} // namespace
} // namespace velmor::test
