#include "platform/dispatch/Dispatch.h"
#include "platform/sim/DockPreferencesWriter.h"
#include "platform/system/PreferencesDomain.h"
#include "platform/system/System.h"
#include "platform/workspace/Workspace.h"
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

TEST(SimSystemTest, PreferenceReadsAreRecordedFaultableCallsWithTheirDomainAndKey)
{
    test::SimEnvironment env;
    env.sim.recorder().setTraceReads(true);
    sim::DockPreferencesWriter::write(env.sim.dockPreferencesPath(), {{.path = QStringLiteral("/Applications/Mail.app")}});
    const QString domain = QStringLiteral("com.apple.dock");
    const QString key = QStringLiteral("persistent-apps");
    auto read = [&] {
        system::PreferencesDomain dock = system::preferences(domain);
        if (!dock.synchronize()) return platform::Value(QStringLiteral("unreadable"));
        return dock.copyAppValue(key);
    };

    ASSERT_EQ(read().asArray()->size(), 1u);
    const auto syncs = env.sim.recorder().calls(QStringLiteral("system"), QStringLiteral("synchronize"));
    const auto values = env.sim.recorder().calls(QStringLiteral("system"), QStringLiteral("copyAppValue"));
    ASSERT_EQ(syncs.size(), 1u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(syncs[0].arg(QStringLiteral("domain")), platform::Value(domain));
    EXPECT_EQ(syncs[0].result, platform::Value(true));
    EXPECT_TRUE(syncs[0].read);
    EXPECT_EQ(values[0].arg(QStringLiteral("key")), platform::Value(key));

    // A failed read, a dictionary standing in for the file, an absent value, a slow read.
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("synchronize"), .detail = domain,
                          .answer = sim::FaultAnswer::none(), .once = true});
    EXPECT_EQ(read(), platform::Value(QStringLiteral("unreadable")));
    const platform::Value stand(platform::ValueDict{{key, platform::Value(platform::ValueArray{})}});
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("synchronize"),
                          .answer = sim::FaultAnswer::of(stand), .once = true});
    EXPECT_EQ(read(), platform::Value(platform::ValueArray{}));
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("copyAppValue"), .detail = key,
                          .answer = sim::FaultAnswer::none(), .once = true});
    EXPECT_TRUE(read().isNone());
    const int slow = env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("synchronize"), .cost = 0.25});
    const double before = dispatch::uptime();
    EXPECT_EQ(read().asArray()->size(), 1u);
    EXPECT_DOUBLE_EQ(dispatch::uptime() - before, 0.25);
    env.sim.faults().remove(slow);
}

TEST(SimSystemTest, OurActivationPolicyAndActiveStateAreFaultableReads)
{
    test::SimEnvironment env;
    env.sim.recorder().setTraceReads(true);
    workspace::own::setActivationPolicy(workspace::ActivationPolicy::accessory);
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::accessory);
    EXPECT_FALSE(workspace::own::isActive());
    // Something raised the policy behind our back; the app believes it is in front.
    env.sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("activationPolicy"),
                          .answer = sim::FaultAnswer::of(platform::Value(0)), .once = true});
    env.sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("isActive"),
                          .answer = sim::FaultAnswer::of(platform::Value(true)), .once = true});
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::regular);
    EXPECT_TRUE(workspace::own::isActive());
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::accessory);
    EXPECT_EQ(env.sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("activationPolicy")), 3);
    EXPECT_EQ(env.sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("isActive")), 2);
}

} // namespace
} // namespace velmor
