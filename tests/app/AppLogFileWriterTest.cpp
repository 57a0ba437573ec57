/*
 * Exercises the log file from appLog down to the bytes on disk: a line is escaped, stamped and
 * appended, and at the size limit the file is moved to the predecessor path. The file tests write
 * through appLog, wait with flush, and only then look at the path the writer reports. The switch
 * is the "app.logEnabled" default, which must be true before a line reaches the file. The
 * roll-over tests make a SimEnvironment for each case, so sizes and blocked folders from one case
 * do not carry into the next.
 */
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "services/AppLog.h"
#include "services/AppLogFileWriter.h"
#include "support/SimEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <functional>
#include <unistd.h>

namespace velmor::test {
namespace {

// A file that cannot be opened reads as empty, so a missing log and an empty log look alike here;
// tests that care about the difference use QFile::exists.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Creates missing parent folders first, because a fresh environment need not have the log folder
// yet. The bytes carry no line break, so the first logged line continues them; use this only where
// sizes matter. A failed ASSERT leaves this helper, not the calling test.
void writeBytes(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}
// The length in bytes of the stamped line of a message ("[…Z] " + message + "\n").
qint64 lineBytes(const QString& message) { return 24 + message.toUtf8().size(); }

class AppLogFileWriterTest : public SimTest {
protected:
    QString logPath() { return AppLogFileWriter::logFilePath(); }
    QString oldPath() { return AppLogFileWriter::predecessorPath(logPath()); }
    void enable() { defaults::set(QStringLiteral("app.logEnabled"), platform::Value(true)); }
    // Called before a test inspects the file, so the checks do not depend on when the writer puts
    // its lines on disk.
    void flush() { AppLogFileWriter::shared().flush(); }
};

TEST_F(AppLogFileWriterTest, WritesNothingWhileLoggingIsOff)
{
    // Logged before the default was ever set in this test, so an absent value must count as off,
    // just as the explicit false below does.
    appLog(QStringLiteral("[Test] off"));
    defaults::set(QStringLiteral("app.logEnabled"), platform::Value(false));
    appLog(QStringLiteral("[Test] still off"));
    flush();
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[Test] off"))); // the sinks still see every line
}

TEST_F(AppLogFileWriterTest, StampsEachLineWithTheUtcSecondAndAppendsToAnEarlierRunsFile)
{
    QDir().mkpath(QFileInfo(logPath()).absolutePath());
    {
        // The inner scope closes the file, and so writes out its buffer, before the writer appends
        // to it.
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier run\n");
    }
    enable();
    appLog(QStringLiteral("[AppDelegate] 登录项启动 k=v"));
    flush();
    const QStringList lines = QString::fromUtf8(read(logPath())).split(QLatin1Char('\n'));
    // Each line ends in a line break, so splitting two lines gives three parts, the last one
    // empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("earlier run"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[AppDelegate\] 登录项启动 k=v$)"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString());
}

// A window title is any text its client chose: a line break followed by a stamped entry must not
// become a second, well-formed log line, and terminal escapes must not reach whoever reads the file.
TEST_F(AppLogFileWriterTest, ControlCharactersFromOutsideStayInsideTheirLine)
{
    // The title mixes a line break, a forged stamp, a carriage return, an escape sequence, a tab,
    // U+2028 and DEL. Only the control characters and the line separator change; the forged stamp
    // stays readable in the middle of the one real line.
    enable();
    const QString title = QStringLiteral("notes\n[2026-01-31T08:15:00Z] [AppDelegate] 登录项启动\r\x1b[2J\tend\u2028x\x7f");
    appLog(QStringLiteral("[AppWindowSwitcher] title=") + title);
    flush();
    const QString expected = QStringLiteral(
        "[AppWindowSwitcher] title=notes\\n[2026-01-31T08:15:00Z] [AppDelegate] 登录项启动\\r\\u001b[2J\\tend\\u2028x\\u007f");
    // Empty parts are skipped here, so the final line break does not count and a size of 1 means
    // exactly one line.
    const QStringList lines = QString::fromUtf8(read(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] ") + expected)) << lines[0].toStdString();
    EXPECT_TRUE(env.hasLog(expected)) << "the sinks see the same line";
}

TEST(AppLogEscapeTest, WritesOutEveryControlCharacterAndLeavesOtherTextAlone)
{
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {QStringLiteral("plain 中文 ⌘Tab \\n"), QStringLiteral("plain 中文 ⌘Tab \\n")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("\\u0000x")},
        {QStringLiteral("\x1b]0;t\x07"), QStringLiteral("\\u001b]0;t\\u0007")},
        {QStringLiteral("\u0085\u009b\u2029"), QStringLiteral("\\u0085\\u009b\\u2029")},
    };
    for (const Case& c : cases) EXPECT_EQ(logEscaped(c.in), c.out) << c.out.toStdString();
}

TEST(AppLogTimestampTest, FormatsInternetDateTimeInUtc)
{
    EXPECT_EQ(appLogTimestamp(1769847300.0), QStringLiteral("2026-01-31T08:15:00Z"));
    // The fraction is cut off, not rounded: .999 still belongs to second 00.
    EXPECT_EQ(appLogTimestamp(1769847300.999), QStringLiteral("2026-01-31T08:15:00Z"));
    // 29 February 2000 exists because a century year divisible by 400 is a leap year.
    EXPECT_EQ(appLogTimestamp(951782400.0), QStringLiteral("2000-02-29T00:00:00Z"));
    EXPECT_EQ(appLogTimestamp(0.0), QStringLiteral("1970-01-01T00:00:00Z"));
}

// The line that reaches 2 MiB (counted in UTF-8 bytes, the earlier run's bytes included) is the old
// file's last; the next line starts a new file.
TEST(AppLogRollOverTest, RollsOverAfterTheLineThatReachesTheLimit)
{
    const QString message = QStringLiteral("[Test] 中文"); // 6 ASCII + 1 space + 2 × 3 bytes
    // 24 bytes of stamp and line break plus 13 of message make 37.
    const qint64 bytes = lineBytes(message);
    struct Case {
        qint64 before;
        bool rolls;
    };
    // With 37 bytes to add, starting 38 below the limit ends one byte short and stays. Starting 37
    // below lands exactly on the limit and rolls. Starting one below ends 36 over it: the line is
    // still written whole to the old file and not split.
    for (const Case c : {Case{qint64(AppLogFileWriter::kMaxFileSize) - bytes - 1, false},
                         Case{qint64(AppLogFileWriter::kMaxFileSize) - bytes, true},
                         Case{qint64(AppLogFileWriter::kMaxFileSize) - 1, true}}) {
        SCOPED_TRACE(c.before);
        SimEnvironment local;
        writeBytes(AppLogFileWriter::logFilePath(), c.before);
        // Five bytes serve as a marker: that size must survive when nothing rolls and must be gone
        // when the log takes over the name.
        writeBytes(AppLogFileWriter::predecessorPath(AppLogFileWriter::logFilePath()), 5); // replaced on roll-over
        defaults::set(QStringLiteral("app.logEnabled"), platform::Value(true));
        appLog(message);
        AppLogFileWriter::shared().flush();
        const QString log = AppLogFileWriter::logFilePath();
        if (c.rolls) {
            EXPECT_EQ(QFileInfo(AppLogFileWriter::predecessorPath(log)).size(), c.before + bytes);
            // The new log already exists, empty, before another line is written. Logging "next"
            // then shows that it is also the file being written to.
            EXPECT_TRUE(QFile::exists(log));
            EXPECT_EQ(QFileInfo(log).size(), 0);
            appLog(QStringLiteral("next"));
            AppLogFileWriter::shared().flush();
            EXPECT_EQ(QFileInfo(log).size(), lineBytes(QStringLiteral("next")));
        } else {
            EXPECT_EQ(QFileInfo(log).size(), c.before + bytes);
            EXPECT_EQ(QFileInfo(AppLogFileWriter::predecessorPath(log)).size(), 5);
        }
    }
}

// The old file's name is taken by a folder, or the folder takes no new names: the roll-over cannot
// happen, and the log is emptied instead (its first line saying so) rather than growing on.
TEST(AppLogRollOverTest, ALogThatCannotRollOverIsEmptiedInsteadOfGrowing)
{
    struct Case {
        const char* name;
        std::function<void(const QString& log)> block;
        std::function<void(const QString& log)> unblock;
    };
    // Each case stops the log from being renamed in a different way. An empty folder and one with
    // a file are separate cases because a plain folder removal succeeds only on the empty one. The
    // last case takes away the folder's write permission, which stops renaming but still lets the
    // existing log be written and emptied.
    const Case cases[] = {
        {"a folder at the old file's name",
         [](const QString& log) { QDir().mkpath(AppLogFileWriter::predecessorPath(log)); }, [](const QString&) {}},
        {"a folder with files at the old file's name",
         [](const QString& log) {
             // writeBytes creates the predecessor path as a folder on its way to the file inside
             // it.
             writeBytes(QDir(AppLogFileWriter::predecessorPath(log)).filePath("kept.txt"), 10);
         },
         [](const QString&) {}},
        {"a folder that takes no new names",
         [](const QString& log) { QFile::setPermissions(QFileInfo(log).path(), QFile::ReadOwner | QFile::ExeOwner); },
         [](const QString& log) {
             // Write permission comes back before the results are read.
             QFile::setPermissions(QFileInfo(log).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
    };
    const QString message = QStringLiteral("[Test] ") + QString(1000, u'x');
    const qint64 limit = qint64(AppLogFileWriter::kMaxFileSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimEnvironment local;
        const QString log = AppLogFileWriter::logFilePath();
        writeBytes(log, 10);
        c.block(log);
        // Permissions do not bind the superuser: nothing would block the roll-over.
        const bool blocked = QFileInfo(AppLogFileWriter::predecessorPath(log)).isDir() || ::geteuid() != 0;
        defaults::set(QStringLiteral("app.logEnabled"), platform::Value(true));
        // A line is 24 + 7 + 1000 = 1031 bytes, so 6000 lines make 6,186,000 bytes, almost three
        // times the limit. The limit is therefore met twice within one case.
        for (int i = 0; i < 6000; ++i) appLog(message);
        AppLogFileWriter::shared().flush();
        // Runs before the skip below, so the folder is writable again even when the case is not
        // checked.
        c.unblock(log);
        if (!blocked) continue;
        EXPECT_LE(QFileInfo(log).size(), limit);
        const QByteArray content = read(log);
        EXPECT_TRUE(content.contains("] [AppLogFileWriter] 日志轮转失败，已清空当前日志\n"));
        // Although the log is emptied more than once, just one notice remains, since each emptying
        // also removes the previous notice.
        EXPECT_EQ(content.count("日志轮转失败"), 1);
        // Logging goes on after the failure: the newest line is complete at the end of the file.
        EXPECT_TRUE(content.endsWith(message.toUtf8() + '\n'));
        EXPECT_TRUE(QFileInfo(AppLogFileWriter::predecessorPath(log)).isDir() ||
                    !QFile::exists(AppLogFileWriter::predecessorPath(log)));
    }
}

// Someone else deleted or moved the open log: the writer opens a new file at its path instead of
// writing on into the lost one.
TEST_F(AppLogFileWriterTest, RecoversWhenTheFileWasDeletedOrMovedAway)
{
    enable();
    appLog(QStringLiteral("first"));
    flush();
    ASSERT_TRUE(QFile::remove(logPath()));
    appLog(QStringLiteral("after delete"));
    flush();
    EXPECT_TRUE(read(logPath()).endsWith("] after delete\n"));
    // The exact size, 24 + 12 = 36 bytes, shows that the new file holds this line alone and
    // nothing of "first".
    EXPECT_EQ(QFileInfo(logPath()).size(), lineBytes(QStringLiteral("after delete")));

    const QString moved = logPath() + QStringLiteral(".moved");
    ASSERT_TRUE(QFile::rename(logPath(), moved));
    appLog(QStringLiteral("after move"));
    flush();
    // A rename leaves an open file handle pointing at the moved file, so both sides are checked:
    // the new file has its 34 bytes and the moved one gained nothing.
    EXPECT_EQ(QFileInfo(logPath()).size(), lineBytes(QStringLiteral("after move")));
    EXPECT_FALSE(read(moved).contains("after move"));
}

TEST_F(AppLogFileWriterTest, LinesThatCannotBeEncodedAreDropped)
{
    enable();
    // A high surrogate followed by a space is not valid UTF-16 and has no UTF-8 form. The whole
    // line goes, not just the bad character, and the next line is still written; its emoji is a
    // proper surrogate pair.
    appLog(QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"));
    appLog(QStringLiteral("ok 😀"));
    flush();
    const QByteArray content = read(logPath());
    EXPECT_FALSE(content.contains("lone surrogate"));
    EXPECT_TRUE(content.contains("ok 😀"));
}

// Callers on many queues: every line arrives whole, once, in each caller's order.
TEST_F(AppLogFileWriterTest, ConcurrentCallersLoseAndInterleaveNothing)
{
    enable();
    constexpr int kCallers = 8, kLines = 200;
    dispatch::Group group;
    for (int c = 0; c < kCallers; ++c) {
        // Entered before the block is queued; otherwise wait could find the group empty and return
        // before a caller has started. The wait also keeps group alive for the blocks, which hold
        // it by reference.
        group.enter();
        dispatch::global(dispatch::QoS::utility).async([c, &group] {
            for (int i = 0; i < kLines; ++i) appLog(QStringLiteral("[Test] caller=%1 line=%2 %3").arg(c).arg(i).arg(QString(40, u'é')));
            group.leave();
        });
    }
    group.wait();
    flush();
    const QStringList lines = QString::fromUtf8(read(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kCallers * kLines);
    // The line number expected next from each caller. Callers may alternate in the file, but
    // within one caller a lost, repeated or reordered line breaks the count.
    std::vector<int> next(kCallers, 0);
    const QRegularExpression shape(QStringLiteral(R"(^\[[^\]]+Z\] \[Test\] caller=(\d+) line=(\d+) é{40}$)"));
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const int c = m.captured(1).toInt();
        EXPECT_EQ(m.captured(2).toInt(), next[size_t(c)]++);
    }
}

} // namespace
} // namespace velmor::test
