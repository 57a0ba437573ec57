/*
 * Checks that a watched file's writes, renaming and removal reach a handler on the chosen queue,
 * and that cancelling drops what is still pending. The fixture's watch() opens the source, and its
 * handler gathers the event sets in seen. Each test changes the file first and then runs the
 * environment until idle, which lets the handler run, before it looks at seen.
 */
#include "platform/dispatch/FileSource.h"

#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <cstdio>

namespace velmor::dispatch {
namespace {

using ::testing::ElementsAre;

class FileSourceTest : public ::testing::Test {
protected:
    void write(const QString& path, const QByteArray& bytes)
    {
        // Closed as it leaves scope, so the bytes have reached the file when the helper returns.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    std::unique_ptr<FileSource> watch(const QString& path)
    {
        return FileSource::open(path, FileSource::write | FileSource::rename | FileSource::deleted, queue,
                                [this](FileSource::EventSet events) {
                                    seen.push_back(events);
                                    // Once false it stays false, so one delivery off the queue is
                                    // enough to fail.
                                    onQueue = onQueue && queue.isCurrent();
                                });
    }

    VirtualTimeEnvironment env;
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it.
    QString file = dir.filePath("watched.plist");
    Queue queue = dispatch::queue(QStringLiteral("test.watch"));
    std::vector<FileSource::EventSet> seen;
    bool onQueue = true;
};

TEST_F(FileSourceTest, AMissingFileCannotBeWatched)
{
    EXPECT_FALSE(watch(file));
    EXPECT_EQ(FileSource::liveCount(), 0);
}

TEST_F(FileSourceTest, WritesRenamesAndDeletionArriveOnTheQueueAtTheCurrentInstant)
{
    write(file, "a");
    auto source = watch(file);
    ASSERT_TRUE(source);
    EXPECT_EQ(FileSource::liveCount(), 1);

    write(file, "b");
    write(file, "c");
    env.runUntilIdle();
    EXPECT_THAT(seen, ElementsAre(FileSource::write)); // one set for what was pending

    ASSERT_EQ(std::rename(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("moved")).constData()), 0);
    env.runUntilIdle();
    write(dir.filePath("moved"), "d"); // the watch follows the file, not the path
    env.runUntilIdle();
    ASSERT_TRUE(QFile::remove(dir.filePath("moved")));
    env.runUntilIdle();
    EXPECT_THAT(seen, ElementsAre(FileSource::write, FileSource::rename, FileSource::write, FileSource::deleted));
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(env.uptime(), 0);
}

TEST_F(FileSourceTest, NothingArrivesAfterCancel)
{
    write(file, "a");
    auto source = watch(file);
    // Pending when cancel comes, as the environment has not run since.
    write(file, "b");
    source->cancel();
    env.runUntilIdle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(FileSource::liveCount(), 0);
}

} // namespace
} // namespace velmor::dispatch
