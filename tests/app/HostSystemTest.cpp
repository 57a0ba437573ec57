/*
 * Exercises a system service that is built around system::service() and answers some questions
 * itself: the login item, kept as a desktop entry file in an autostart folder, the version, the
 * launch event and the caches folder. The fixture points the folders into a fresh temporary
 * directory, so registering writes real files there. Most tests register or unregister and then
 * read the entry back from disk to judge its text. Values such as the pid and the home folder are
 * compared with the wrapped service, which must show through unchanged.
 */
#include "platform/system/HostSystem.h"
#include "platform/system/System.h"
#include "support/SimEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

class HostSystemTest : public SimTest {
protected:
    // Must stay declared before host: members are initialised in this order, and host's settings
    // call config.path().
    QTemporaryDir config;
    system::HostSystem host{system::service(), {false, QStringLiteral("/opt/Velmor Apps/velmor$1"), config.path() + "/autostart",
                                                config.path() + "/cache", config.path() + "/resources"}};

    // A missing or unreadable entry reads as an empty string, so a check that some text is absent
    // means something only once the entry is known to exist.
    QString entry()
    {
        QFile f(host.autostartFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(HostSystemTest, LoginItemIsAnAutostartEntryThatRunsUsAsLoginItem)
{
    EXPECT_EQ(host.loginItemStatus(), system::LoginItemStatus::notRegistered);
    EXPECT_TRUE(host.registerLoginItem().ok);
    EXPECT_EQ(host.loginItemStatus(), system::LoginItemStatus::enabled);
    // The path's space and dollar sign test the quoting: velmor$1 has to stand in the file as
    // velmor\$1, inside double quotes.
    EXPECT_TRUE(entry().contains(QStringLiteral("Exec=\"/opt/Velmor Apps/velmor\\$1\" --login-item\n")));
    EXPECT_TRUE(entry().contains(QStringLiteral("\nX-Velmor=true\n")));

    // A desktop that hides the entry has turned it off.
    QFile f(host.autostartFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    // Closing flushes the buffered line; the status call below opens the file afresh and could
    // otherwise miss it.
    f.close();
    EXPECT_EQ(host.loginItemStatus(), system::LoginItemStatus::notRegistered);

    EXPECT_TRUE(host.unregisterLoginItem().ok);
    EXPECT_FALSE(QFile::exists(host.autostartFile()));
}

TEST_F(HostSystemTest, LoginItemStartsTheDesktopThatIsRunning)
{
    // Shares its autostart folder with host, so both write the same file and entry() sees what
    // either of them registered.
    system::HostSystem x11(system::service(), {false, QStringLiteral("/usr/bin/velmor"), config.path() + "/autostart", {}, {},
                                               false, {QStringLiteral("--desktop=x11")}});
    ASSERT_TRUE(x11.registerLoginItem().ok);
    EXPECT_TRUE(entry().contains(QStringLiteral("\nExec=\"/usr/bin/velmor\" \"--desktop=x11\" --login-item\n")));
    // Switching it on again under another desktop writes that one.
    ASSERT_TRUE(host.registerLoginItem().ok);
    EXPECT_FALSE(entry().contains(QStringLiteral("--desktop=x11")));
    // Written whole or not at all: no temporary file is left beside it.
    EXPECT_EQ(QDir(config.path() + "/autostart").entryList(QDir::Files), QStringList{QStringLiteral("velmor.desktop")});
}

TEST_F(HostSystemTest, AnEntryWrittenByHandIsLeftAlone)
{
    struct Case {
        const char* name;
        QByteArray content;
        // Decides what may happen to the file: an entry that is ours is rewritten on registering
        // and deleted on unregistering, any other keeps its bytes. Registering over a foreign
        // entry succeeds only if that entry is already enabled.
        bool ours;
        system::LoginItemStatus status;
        bool registers;
    };
    // Has no X-Velmor line, yet counts as ours although its program path is another one. One added
    // line, as in the Comment=mine case, makes it the user's.
    const QByteArray unmarked = "[Desktop Entry]\nType=Application\nName=Velmor\nExec=\"/old/velmor\" --login-item\n"
                                "X-GNOME-Autostart-enabled=true\n";
    const Case cases[] = {
        {"marked as ours", "[Desktop Entry]\nExec=velmor\nX-Velmor=true\n", true, system::LoginItemStatus::enabled, true},
        {"as builds before the mark wrote it", unmarked, true, system::LoginItemStatus::enabled, true},
        {"hand-edited with its own options", "[Desktop Entry]\nType=Application\nName=Velmor\nExec=velmor --desktop=x11\n",
         false, system::LoginItemStatus::enabled, true},
        {"hand-edited and an unmarked one extended", unmarked + "Comment=mine\n", false, system::LoginItemStatus::enabled, true},
        {"hand-edited and turned off", "[Desktop Entry]\nExec=velmor --login-item\nHidden=true\n", false,
         system::LoginItemStatus::notRegistered, false},
        {"the mark in another group is not ours", "[Desktop Entry]\nExec=velmor\n[Desktop Action x]\nX-Velmor=true\n", false,
         system::LoginItemStatus::enabled, true},
    };
    QDir().mkpath(config.path() + "/autostart");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT_TRUE leaves only this lambda, so the case runs on after the failure is
        // recorded.
        auto write = [&] {
            QFile f(host.autostartFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        };
        write();
        EXPECT_EQ(host.loginItemStatus(), c.status);
        const system::LoginItemResult registered = host.registerLoginItem();
        EXPECT_EQ(registered.ok, c.registers);
        EXPECT_EQ(registered.error.isEmpty(), c.registers);
        if (c.ours) {
            EXPECT_TRUE(entry().contains(QStringLiteral("Exec=\"/opt/Velmor Apps/velmor\\$1\" --login-item\n")));
        } else {
            EXPECT_EQ(entry().toUtf8(), c.content);
        }
        // Registering may have replaced the content with a marked entry, so the case's own text is
        // put back before removal is judged.
        write();
        const system::LoginItemResult removed = host.unregisterLoginItem();
        EXPECT_EQ(removed.ok, c.ours);
        EXPECT_EQ(QFile::exists(host.autostartFile()), !c.ours);
        if (!c.ours) {
            EXPECT_EQ(entry().toUtf8(), c.content);
        }
    }
}

TEST_F(HostSystemTest, VersionIsTheBuildsOwn)
{
    const system::ProcessInfo info = host.processInfo();
    EXPECT_EQ(info.shortVersionString, QStringLiteral(VELMOR_TEST_VERSION));
    EXPECT_FALSE(info.bundleVersion.isEmpty());
    // Guards against the wrapped service's version being passed through, while the pid below must
    // be passed through.
    EXPECT_NE(info.shortVersionString, system::service().processInfo().shortVersionString);
    EXPECT_EQ(info.pid, system::service().processInfo().pid);
}

TEST_F(HostSystemTest, RegistrationThatCannotWriteFails)
{
    QFile blocker(config.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const system::LoginItemResult result = host.registerLoginItem();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(HostSystemTest, LoginItemLaunchCarriesTheMarkerAndFoldersAreTheHosts)
{
    // The leading true says the program was started as a login item; host has false there.
    system::HostSystem login(system::service(), {true, {}, {}, config.path() + "/cache", {}});
    const auto event = login.launchAppleEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventID, system::kAEOpenApplication);
    EXPECT_EQ(event->enumParameter(system::keyAEPropData), system::keyAELaunchedAsLogInItem);
    // An ordinary launch yields an event as well, only without this property.
    EXPECT_FALSE(host.launchAppleEvent()->enumParameter(system::keyAEPropData));
    EXPECT_EQ(host.cachesDirectory(), config.path() + "/cache");
    EXPECT_EQ(host.homeDirectory(), system::service().homeDirectory());
}

} // namespace
} // namespace velmor::test
