/*
 * Checks the simulated desktop through the same `system`, `workspace` and `ax` functions that
 * application code would call. A test builds a SimEnvironment, shapes the world through `env.sim`,
 * then reads the result back through those functions or from the call recorder. Faults added to
 * `env.sim.faults()` replace or delay the answer of a named call, which is how refusals,
 * unreadable files and slow reads are produced. The second half sends Apple events and
 * Accessibility presses to a scripted Mail app; there `settle()` has to run between an action and
 * the check of its effect on the windows.
 */
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/Desktop.h"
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
    // An absolute path is re-rooted under the world's folder, while a relative one starts at the
    // simulated home: `Library/x` becomes `<root>/home/Library/x`.
    EXPECT_EQ(env.sim.resolvePath(QStringLiteral("/Applications/X.app")), env.root.path() + QStringLiteral("/Applications/X.app"));
    EXPECT_EQ(env.sim.resolvePath(QStringLiteral("Library/x")), home + QStringLiteral("/Library/x"));
    // Finder's bundle is really on disk in a default world, without the test installing anything.
    EXPECT_TRUE(QFileInfo::exists(env.sim.resolvePath(QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/Info.plist"))));
    EXPECT_EQ(system::processInfo().pid, env.sim.ownPid());
}

TEST(SimSystemTest, LaunchEventCarriesTheLoginItemMarkerOnlyForLoginLaunches)
{
    test::SimEnvironment env;
    auto event = system::launchAppleEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->eventID, system::kAEOpenApplication);
    // An ordinary launch has an open-application event too, so its presence alone says nothing
    // about login; the property data parameter makes the difference.
    EXPECT_FALSE(event->enumParameter(system::keyAEPropData).has_value());

    env.sim.setLaunchedAsLoginItem(true);
    // The event is fetched again because `event` was taken before the flag changed.
    EXPECT_EQ(system::launchAppleEvent()->enumParameter(system::keyAEPropData), system::keyAELaunchedAsLogInItem);
}

TEST(SimSystemTest, LoginItemRegistrationAndItsFailures)
{
    test::SimEnvironment env;
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(system::loginItem().registerItem().ok);
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::enabled);

    // The text in the answer becomes the error of the refused call. With `once` the fault is used
    // up by the unregister below.
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("unregisterLoginItem"),
                          .answer = sim::FaultAnswer::of(platform::Value(QStringLiteral("Operation not permitted"))),
                          .once = true});
    const auto refused = system::loginItem().unregisterItem();
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("Operation not permitted"));
    // A refusal must leave the registration as it was, so the status is still the one set by
    // registerItem().
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::enabled);

    env.sim.setLoginItemStatus(LoginItemStatus::requiresApproval);
    // Registering does not stand in for the user's approval: the status stays at requiresApproval
    // instead of moving to enabled.
    system::loginItem().registerItem();
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::requiresApproval);
}

TEST(SimSystemTest, OperatingSystemVersionIsAWorldFact)
{
    test::SimEnvironment env;
    // The default world runs a version below 26, so the next two checks see the effect of
    // setOsVersion alone.
    EXPECT_FALSE(system::osVersion().isAtLeast(26));
    env.sim.setOsVersion(26, 0, 1);
    EXPECT_TRUE(system::osVersion().isAtLeast(26));
    // The minor number is compared before the patch: 26.0.1 is below 26.1 because 0 < 1, although
    // its patch number is higher.
    EXPECT_FALSE(system::osVersion().isAtLeast(26, 1));
}

TEST(SimSystemTest, TheSimulatedDesktopsCapabilitiesFollowItsVersion)
{
    test::SimEnvironment env;
    using system::Capability;
    // 15 and 26 lie on either side of the threshold: the first two capabilities are expected to be
    // false, then true, while accessPermissions holds for both. Both versions run in one
    // environment, so an answer kept from the first pass would fail the second.
    for (const int major : {15, 26}) {
        SCOPED_TRACE(major);
        env.sim.setOsVersion(major);
        EXPECT_EQ(system::supports(Capability::systemGlass), major >= 26);
        EXPECT_EQ(system::supports(Capability::shareableContentCapture), major >= 26);
        EXPECT_TRUE(system::supports(Capability::accessPermissions));
    }
}

TEST(SimSystemTest, PreferenceReadsAreRecordedFaultableCallsWithTheirDomainAndKey)
{
    test::SimEnvironment env;
    // Must come before the first read, since the checks below look for reads among the recorded
    // calls.
    env.sim.recorder().setTraceReads(true);
    sim::DockPreferencesWriter::write(env.sim.dockPreferencesPath(), {{.path = QStringLiteral("/Applications/Mail.app")}});
    const QString domain = QStringLiteral("com.apple.dock");
    const QString key = QStringLiteral("persistent-apps");
    // Returns one value that tells the outcomes apart: the text "unreadable" when synchronize()
    // fails, none when the key has no value, otherwise what is stored. A failed synchronize()
    // returns early, so copyAppValue() is not reached.
    auto read = [&] {
        system::PreferencesDomain dock = system::preferences(domain);
        if (!dock.synchronize()) return platform::Value(QStringLiteral("unreadable"));
        return dock.copyAppValue(key);
    };

    // The file holds one entry, Mail. This single read() also produces the one synchronize and one
    // copyAppValue record examined next.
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
    // The fault's `detail` ties it to this domain, and an answer of none makes synchronize()
    // report failure.
    EXPECT_EQ(read(), platform::Value(QStringLiteral("unreadable")));
    // Here the answer is a dictionary: synchronize() succeeds, and the value then comes from
    // `stand` instead of the file. Its array is empty while the file's has one entry, so the two
    // sources can't be confused.
    const platform::Value stand(platform::ValueDict{{key, platform::Value(platform::ValueArray{})}});
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("synchronize"),
                          .answer = sim::FaultAnswer::of(stand), .once = true});
    EXPECT_EQ(read(), platform::Value(platform::ValueArray{}));
    env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("copyAppValue"), .detail = key,
                          .answer = sim::FaultAnswer::none(), .once = true});
    // synchronize() succeeds this time and the value itself is withheld, so the result is none
    // rather than "unreadable".
    EXPECT_TRUE(read().isNone());
    // With a cost and no answer the call still returns the real data, only later on the simulated
    // clock. There is no `once`, so the fault stays until its id is removed below.
    const int slow = env.sim.faults().add({.service = QStringLiteral("system"), .call = QStringLiteral("synchronize"), .cost = 0.25});
    const double before = dispatch::uptime();
    EXPECT_EQ(read().asArray()->size(), 1u);
    // The whole 0.25 comes from synchronize(); copyAppValue() adds no time of its own.
    EXPECT_DOUBLE_EQ(dispatch::uptime() - before, 0.25);
    env.sim.faults().remove(slow);
}

TEST(SimSystemTest, OurActivationPolicyAndActiveStateAreFaultableReads)
{
    test::SimEnvironment env;
    env.sim.recorder().setTraceReads(true);
    // Accessory differs from the regular policy that the fault reports later, so the two can't be
    // mistaken for each other.
    workspace::own::setActivationPolicy(workspace::ActivationPolicy::accessory);
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::accessory);
    EXPECT_FALSE(workspace::own::isActive());
    // Something raised the policy behind our back; the app believes it is in front.
    env.sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("activationPolicy"),
                          .answer = sim::FaultAnswer::of(platform::Value(0)), .once = true});
    env.sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("isActive"),
                          .answer = sim::FaultAnswer::of(platform::Value(true)), .once = true});
    // The raw 0 in the fault's answer reads as the regular policy.
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::regular);
    EXPECT_TRUE(workspace::own::isActive());
    // The fault was spent on the previous read, and accessory is back: a fault alters an answer,
    // not the world behind it.
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::accessory);
    // Faulted reads are counted like real ones: the policy was read once before the faults, once
    // under them and once after. isActive() was read once before and once under its fault.
    EXPECT_EQ(env.sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("activationPolicy")), 3);
    EXPECT_EQ(env.sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("isActive")), 2);
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

// Mail (501) with a minimized window 101 and a window 102 in front, as the reopen and close events
// find it.
class SimAppleEventTest : public ::testing::Test {
protected:
    // `env` is declared further down but is already built when this body runs, as members are
    // initialized first. Nothing is minimized here; a test that needs a minimized window does that
    // itself.
    SimAppleEventTest()
    {
        env.sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace({.id = 11, .display = 1});
        env.sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")})
            .openWindow({.wid = 101, .pid = 501, .spaces = {11}})
            .openWindow({.wid = 102, .pid = 501, .spaces = {11}})
            .activateApp(501);
        // Lets the consequences of launching and activating run out, so that a test starts from a
        // quiet world.
        env.settle();
    }
    // Edits a copy of Mail's current behaviour and writes it back, so settings made by earlier
    // calls in the same test are kept. Mail must be running, because the app is dereferenced
    // unchecked.
    void setBehaviour(const std::function<void(sim::AppBehaviour&)>& change)
    {
        sim::AppBehaviour behaviour = env.sim.app(501)->behaviour;
        change(behaviour);
        env.sim.setBehaviour(501, behaviour);
    }
    // Sends a core event without asking for a reply and returns the status of the sending, where 0
    // is success. What the app does with the event shows in the world after settle().
    static int32_t send(system::FourCharCode id, int32_t pid = 501)
    {
        system::AppleEvent event{system::kCoreEventClass, id, {}};
        // Only the reopen event carries a parameter: a boolean of one byte with the value 1. Other
        // events go out with an empty parameter list.
        if (id == system::kAEReopenApplication)
            event.parameters[system::keyAEReopenAsk] = {system::typeAEBoolean, QByteArray(1, '\1')};
        return system::sendAppleEvent(event, pid, system::kAESendNoReplyNeverInteractDontRecord, system::kAEDefaultTimeout);
    }

    test::SimEnvironment env;
};

TEST_F(SimAppleEventTest, TheEventIsRecordedWithItsTargetParametersModeAndTimeOut)
{
    EXPECT_EQ(send(system::kAEReopenApplication), 0);
    const std::vector<sim::CallRecord> calls = env.sim.recorder().calls(QStringLiteral("system"), QStringLiteral("sendAppleEvent"));
    ASSERT_EQ(calls.size(), 1u);
    const sim::CallRecord& call = calls.front();
    // Four-character codes are recorded as their text, which keeps these expectations readable.
    EXPECT_EQ(call.arg(QStringLiteral("class")).asString(), QStringLiteral("aevt"));
    EXPECT_EQ(call.arg(QStringLiteral("id")).asString(), QStringLiteral("rapp"));
    EXPECT_EQ(call.arg(QStringLiteral("pid")).asInt64(), 501);
    // The three send flags in one number: 0x1 for no reply, 0x10 for never interact and 0x1000 for
    // don't record.
    EXPECT_EQ(call.arg(QStringLiteral("mode")).asInt64(), 0x1011);
    EXPECT_EQ(call.arg(QStringLiteral("timeout")).asInt64(), -1);
    const platform::Value& ask = call.arg(QStringLiteral("params"))[QStringLiteral("asko")];
    EXPECT_EQ(ask[QStringLiteral("type")].asString(), QStringLiteral("bool"));
    // Raw parameter data is recorded as hexadecimal text, so the single byte 1 becomes "01".
    EXPECT_EQ(ask[QStringLiteral("data")].asString(), QStringLiteral("01"));
}

TEST_F(SimAppleEventTest, TheAppAnswersTheReopenAndCloseEventsAsItsBehaviourSays)
{
    // Reopen restores a minimized window only while the app shows none.
    env.sim.minimize(101).minimize(102);
    env.settle();
    setBehaviour([](sim::AppBehaviour& b) { b.reopen = sim::ReopenReaction::restore; });
    send(system::kAEReopenApplication);
    env.settle();
    // Comparing the two flags for inequality says that exactly one window came back, without
    // fixing which.
    EXPECT_NE(env.sim.window(101)->minimized, env.sim.window(102)->minimized);

    // The close event closes the front window, unless the app ignores it.
    env.sim.restore(101).restore(102).activateApp(501);
    env.settle();
    setBehaviour([](sim::AppBehaviour& b) { b.closeEvent = sim::CloseEventReaction::nothing; });
    send(system::kAECloseApplicationWindow);
    env.settle();
    EXPECT_TRUE(env.sim.window(101).has_value());
    EXPECT_TRUE(env.sim.window(102).has_value());
    setBehaviour([](sim::AppBehaviour& b) { b.closeEvent = sim::CloseEventReaction::front; });
    send(system::kAECloseApplicationWindow);
    env.settle();
    // Again an either-or check: one window is gone and the other remains.
    EXPECT_NE(env.sim.window(101).has_value(), env.sim.window(102).has_value());

    // The two refusals have different codes: no process has pid 999, while Mail exists but does
    // not handle `odoc`.
    EXPECT_EQ(send(system::kAECloseApplicationWindow, 999), system::kAEProcessNotFound);
    EXPECT_EQ(send(system::fourCharCode("odoc")), system::kAEEventNotHandled);
}

TEST_F(SimAppleEventTest, AnAppThatSwallowsMinimizedClosesKeepsTheMinimizedWindowOnly)
{
    setBehaviour([](sim::AppBehaviour& b) { b.swallowsMinimizedClose = true; });
    env.sim.minimize(101);
    env.settle();
    // Both windows go through the same steps, so their being minimized or not is the only
    // difference that can explain the result.
    for (uint32_t wid : {101u, 102u}) {
        std::optional<ax::Element> window;
        const ax::AttributeResult listed = ax::copyAttribute(ax::createApplication(501), ax::kAXWindowsAttribute);
        // Window elements are matched to window numbers through getWindow(). The minimized window
        // has to be in the list as well, or the assertion below stops the test.
        for (const platform::Value& v : *listed.value.asArray())
            if (ax::getWindow(*v.asElement()).wid == wid) window = v.asElement();
        ASSERT_TRUE(window.has_value());
        const ax::Element button = *ax::copyAttribute(*window, ax::kAXCloseButtonAttribute).value.asElement();
        // The press reports success for the swallowed close too, so a caller can't conclude from
        // the status that the window closed.
        EXPECT_EQ(ax::performAction(button, ax::kAXPressAction), ax::kAXErrorSuccess);
    }
    env.settle();
    EXPECT_TRUE(env.sim.window(101).has_value());
    EXPECT_FALSE(env.sim.window(102).has_value());
}

} // namespace
} // namespace velmor
