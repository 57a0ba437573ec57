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
    QTemporaryDir config;
    system::HostSystem host{system::service(), {false, QStringLiteral("/opt/Velmor Apps/velmor$1"), config.path() + "/autostart",
                                                config.path() + "/cache", config.path() + "/resources"}};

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
    EXPECT_TRUE(entry().contains(QStringLiteral("Exec=\"/opt/Velmor Apps/velmor\\$1\" --login-item\n")));

    // A desktop that hides the entry has turned it off.
    QFile f(host.autostartFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_EQ(host.loginItemStatus(), system::LoginItemStatus::notRegistered);

    EXPECT_TRUE(host.unregisterLoginItem().ok);
    EXPECT_FALSE(QFile::exists(host.autostartFile()));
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
    system::HostSystem login(system::service(), {true, {}, {}, config.path() + "/cache", {}});
    const auto event = login.launchAppleEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventID, system::kAEOpenApplication);
    EXPECT_EQ(event->enumParameter(system::keyAEPropData), system::keyAELaunchedAsLogInItem);
    EXPECT_FALSE(host.launchAppleEvent()->enumParameter(system::keyAEPropData));
    EXPECT_EQ(host.cachesDirectory(), config.path() + "/cache");
    EXPECT_EQ(host.homeDirectory(), system::service().homeDirectory());
}

} // namespace
} // namespace velmor::test
