// Links through the desktop's handler: a stand-in for xdg-open (a shell script of the test's own)
// ends as xdg-open does without a handler, with one, or keeps running as a browser in its
// foreground; the answer follows its status, or the grace. The processes are real, so the test
// turns Qt's event loop until their end is seen; the grace is virtual time.

#include "platform/workspace/DesktopUrlOpener.h"

#include "support/SimEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <sys/stat.h>

namespace velmor::workspace {

namespace {

class DesktopUrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // An executable script standing in for xdg-open; its path.
    QString handler(const QString& name, const QString& body) const
    {
        const QString path = folder.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Turns the event loop until `answer` is set (20 s: a hang, not a slow machine).
    void waitFor(const std::optional<bool>& answer)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!answer && elapsed.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QString read(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    test::SimEnvironment env; // the main queue in virtual time, Qt's application
    QTemporaryDir folder;
};

TEST_F(DesktopUrlOpenerTest, TheAnswerIsTheHandlersExitStatus)
{
    const struct {
        const char* what;
        QString body;
        bool opened;
    } cases[] = {
        {"a handler took it", QStringLiteral("exit 0"), true},
        {"no handler for the scheme", QStringLiteral("echo 'xdg-open: no method available' >&2; exit 3"), false},
        {"the handler failed", QStringLiteral("exit 4"), false},
        {"ended by a signal", QStringLiteral("kill -9 $$"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopUrlOpener opener(handler(QStringLiteral("xdg-open"), c.body));
        std::optional<bool> answer;
        opener.open(QStringLiteral("https://velmor.example.com/"), [&](bool opened) { answer = opened; });
        EXPECT_FALSE(answer) << "answered before the handler ended";
        waitFor(answer);
        EXPECT_EQ(answer, c.opened);
    }

    DesktopUrlOpener missing(folder.filePath(QStringLiteral("no-such-xdg-open")));
    std::optional<bool> answer;
    missing.open(QStringLiteral("https://velmor.example.com/"), [&](bool opened) { answer = opened; });
    EXPECT_EQ(answer, false) << "a desktop without xdg-open opens nothing, at once";
}

// The link is one argument, whatever it holds: nothing of it is run by a shell.
TEST_F(DesktopUrlOpenerTest, TheLinkReachesTheHandlerAsItsOneArgument)
{
    const QString link = QStringLiteral("mailto:a@velmor.example.com?subject=$(touch%20pwned);`touch pwned` x");
    DesktopUrlOpener opener(handler(QStringLiteral("xdg-open"), QStringLiteral("printf '%s|%s' \"$#\" \"$1\" > \"%1\"")
                                                                     .arg(folder.filePath(QStringLiteral("arguments")))));
    std::optional<bool> answer;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path()); // where a "touch" that ran would leave its file
    opener.open(link, [&](bool opened) { answer = opened; });
    waitFor(answer);
    QDir::setCurrent(before);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(read(QStringLiteral("arguments")), QStringLiteral("1|") + link);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("pwned"))));
}

// A browser that xdg-open starts in its own foreground keeps it running: the link is taken once it
// still runs at the grace's end, and the process is left to run, never killed.
TEST_F(DesktopUrlOpenerTest, AHandlerStillRunningAtTheGracesEndTookTheLinkAndIsLeftToRun)
{
    const QString gate = folder.filePath(QStringLiteral("gate"));
    ASSERT_EQ(::mkfifo(gate.toLocal8Bit().constData(), 0600), 0);
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    DesktopUrlOpener opener(handler(QStringLiteral("xdg-open"), QStringLiteral("echo $$ > \"%1\"; read line < \"%2\"; exit 0").arg(pidFile, gate)));
    std::optional<bool> answer;
    opener.open(QStringLiteral("https://velmor.example.com/"), [&](bool opened) { answer = opened; });
    QElapsedTimer elapsed;
    elapsed.start();
    while (read(QStringLiteral("pid")).isEmpty() && elapsed.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int pid = read(QStringLiteral("pid")).toInt();
    ASSERT_GT(pid, 0);

    env.advance(DesktopUrlOpener::kHandlerGrace - 0.01);
    EXPECT_FALSE(answer);
    env.advance(0.01);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(::kill(pid, 0), 0) << "the handler runs on";

    // Once it ends it is reaped: no process of that number is left, not even a zombie.
    QFile release(gate);
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.write("\n");
    release.close();
    elapsed.restart();
    while (::kill(pid, 0) == 0 && elapsed.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(answer, true);
}

} // namespace

} // namespace velmor::workspace
