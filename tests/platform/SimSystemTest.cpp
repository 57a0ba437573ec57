#include "platform/system/System.h"
#include "support/SimEnvironment.h"

#include <QFileInfo>

namespace velmor {
namespace {

using system::LoginItemStatus;

TEST(SimSystemTest, FoldersLiveInsideTheWorldRoot)
{
    test::SimEnvironment env;
    const QString home = env.root.path() + QStringLiteral("/home");
    EXPECT_EQ(system::homeDirectory(), home);
    EXPECT_EQ(system::cachesDirectory(), home + QStringLiteral("/.cache/Velmor"));
    EXPECT_EQ(system::dockPreferencesFile(), home + QStringLiteral("/Library/Preferences/com.apple.dock.plist"));
    EXPECT_EQ(env.sim.resolvePath(QStringLiteral("/Applications/X.app")), env.root.path() + QStringLiteral("/Applications/X.app"));
    EXPECT_EQ(env.sim.resolvePath(QStringLiteral("Library/x")), home + QStringLiteral("/Library/x"));
    EXPECT_TRUE(QFileInfo::exists(env.sim.resolvePath(QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/Info.plist"))));
    EXPECT_EQ(system::processInfo().pid, env.sim.ownPid());
}

TEST(SimSystemTest, LaunchEventCarriesTheLoginItemMarkerOnlyForLoginLaunches)
{
    test::SimEnvironment env;
    auto event = system::launchAppleEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->eventID, system::kAEOpenApplication);
    EXPECT_FALSE(event->enumParameter(system::keyAEPropData).has_value());

    env.sim.setLaunchedAsLoginItem(true);
    EXPECT_EQ(system::launchAppleEvent()->enumParameter(system::keyAEPropData), system::keyAELaunchedAsLogInItem);
}

TEST(SimSystemTest, LoginItemRegistrationAndItsFailures)
{
    test::SimEnvironment env;
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(system::loginItem().registerItem().ok);
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::enabled);

    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("unregisterLoginItem"),
                          .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("Operation not permitted"))),
                          .once = true});
    const auto refused = system::loginItem().unregisterItem();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("Operation not permitted"));
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::enabled);

    env.sim.setLoginItemStatus(LoginItemStatus::requiresApproval);
    system::loginItem().registerItem();
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::requiresApproval);
}

TEST(SimSystemTest, OperatingSystemVersionIsAWorldFact)
{
    test::SimEnvironment env;
    EXPECT_FALSE(system::osVersion().isAtLeast(26));
    env.sim.setOsVersion(26, 0, 1);
    EXPECT_TRUE(system::osVersion().isAtLeast(26));
    EXPECT_FALSE(system::osVersion().isAtLeast(26, 1));
}

} // namespace
} // namespace velmor
