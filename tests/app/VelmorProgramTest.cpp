// The velmor program itself on the simulated desktop (its demo), offscreen, in a home of its own:
// it speaks the session's language, and a second start hands its request to it and ends with 0.
// These are real processes: the test waits for their log lines and their end, at most 20 s each.

#include "platform/defaults/FileStore.h"
#include "support/VelmorChildHome.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

constexpr int kProgramWaitMs = 20000;

class VelmorProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.valid());
        defaults::FileStore settings(home.folder(QStringLiteral("config")), defaults::FileStore::kSimulatedFile);
        settings.set(QStringLiteral("app.logEnabled"), platform::Value(true));
        settings.set(QStringLiteral("app.firstLaunchHintShown"), platform::Value(true));
    }
    void TearDown() override
    {
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kProgramWaitMs);
            }
    }

    // velmor with `arguments`, on the simulated desktop, offscreen, in the home, in `language`.
    void start(QProcess& process, const QStringList& arguments, const QString& language, const QString& output)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "VELMOR_DESKTOP", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LANG"), language);
        for (const auto& [variable, folder] : {std::pair{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                               {"XDG_DATA_HOME", "data"}, {"XDG_DATA_DIRS", "dirs"}, {"XDG_RUNTIME_DIR", "runtime"}})
            environment.insert(QString::fromLatin1(variable), home.folder(QString::fromLatin1(folder)));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(home.folder(output));
        process.start(QStringLiteral(VELMOR_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(kProgramWaitMs)) << process.errorString().toStdString();
    }
    // Polls velmor's log until it holds `text` (these are real processes on their own clocks).
    bool logShows(const QString& text)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!home.log().contains(text)) {
            if (elapsed.elapsed() > kProgramWaitMs || first.state() == QProcess::NotRunning) return false;
            QThread::msleep(50);
        }
        return true;
    }

    VelmorChildHome home;
    QProcess first;
    QProcess second;
};

TEST_F(VelmorProgramTest, TheDemoSpeaksTheSessionsLanguageAndASecondStartHandsItsRequestOver)
{
    start(first, {}, QStringLiteral("fr_FR.UTF-8"), QStringLiteral("first.out"));
    ASSERT_TRUE(logShows(QStringLiteral("running on the simulated desktop"))) << home.log().toStdString();
    EXPECT_TRUE(home.log().contains(QStringLiteral("language=fr\n"))) << home.log().toStdString();

    start(second, {}, QStringLiteral("C"), QStringLiteral("second.out"));
    ASSERT_TRUE(second.waitForFinished(kProgramWaitMs)) << "a second start still runs";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(logShows(QStringLiteral("[AppDelegate] 再次启动，显示主窗口"))) << home.log().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
} // namespace velmor::test
