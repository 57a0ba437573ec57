/*
 * Checks how the simulated workspace reports running applications, their handles, notifications
 * and the opening of apps and URLs. State such as the frontmost or hidden app changes within the
 * call, whereas workspace notifications and the completions of openApplication() are queued until
 * `env.settle()`. The tests therefore read state directly after an action but settle before they
 * look at anything delivered by callback. In the shared fixture Finder is in front and Mail runs
 * behind it with one window.
 */
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/Workspace.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using platform::Value;

std::vector<int32_t> pidsOf(const std::vector<workspace::RunningApplication>& apps)
{
    std::vector<int32_t> out;
    for (const auto& a : apps) out.push_back(a.processIdentifier());
    return out;
}

// Records workspace notifications as (name, payload of NSWorkspaceApplicationKey).
struct WorkspaceNotes {
    // Declared before `observation`, whose callback writes to it: it is built first and destroyed
    // last. The callback captures `this`, so the struct must stay where it was created.
    std::vector<std::pair<QString, Value>> seen;
    notifications::Observation observation{
        notifications::workspaceCenter(),
        notifications::workspaceCenter().addObserver({}, [this](const notifications::Notification& n) {
            auto it = n.userInfo.find(notifications::kWorkspaceApplicationKey);
            // A notification without the application key is recorded with an empty value, so a
            // dropped key can still be told from a notification that never came.
            seen.emplace_back(n.name, it == n.userInfo.end() ? Value() : it->second);
        })};
};

class SimWorkspaceTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        // Window 101 and Finder's pid 101 share a number by coincidence; the checks below use
        // both.
        sim.openWindow({.wid = 101, .pid = 501});
        env.settle();
    }
};

TEST_F(SimWorkspaceTest, RunningApplicationsInLaunchOrderWithTheSystemsOwn)
{
    // The system's own apps, 100 and 101, come first, then this process, then Mail, which the
    // fixture launched.
    EXPECT_THAT(pidsOf(workspace::runningApplications()), ::testing::ElementsAre(100, 101, sim.ownPid(), 501));
    const auto finder = workspace::runningApplications(QStringLiteral("com.apple.finder"));
    ASSERT_EQ(finder.size(), 1u);
    EXPECT_EQ(finder.front().processIdentifier(), 101);
    EXPECT_EQ(finder.front().bundlePath(), sim.resolvePath(QStringLiteral("/System/Library/CoreServices/Finder.app")));
    // Launching Mail without asking for the front leaves Finder there, which is also why Mail
    // isn't active below.
    EXPECT_EQ(workspace::frontmostApplication()->processIdentifier(), 101);

    const auto mail = workspace::runningApplication(501).value();
    EXPECT_EQ(mail.localizedName(), QStringLiteral("Mail"));
    EXPECT_EQ(mail.activationPolicy(), workspace::ActivationPolicy::regular);
    EXPECT_FALSE(mail.isActive());
}

TEST(SimWorkspaceBareTest, BareWorldHasOnlyUs)
{
    test::SimEnvironment env(sim::Desktop::Options{.bare = true});
    EXPECT_THAT(pidsOf(workspace::runningApplications()), ::testing::ElementsAre(env.sim.ownPid()));
    // Running is not the same as being in front: this process is listed, yet the bare world has no
    // frontmost app.
    EXPECT_FALSE(workspace::frontmostApplication().has_value());
}

TEST_F(SimWorkspaceTest, NotificationsArriveOnALaterMainTurnNotInsideTheScriptingCall)
{
    struct Case {
        const char* name;
        std::function<void(sim::Desktop&)> change;
        QString notification;
        int32_t pid;
    };
    // The cases share one world and depend on their order: "unhide" needs the app hidden before
    // it, and "terminate" ends the 502 started by "launch".
    const Case cases[] = {
        {"hide", [](sim::Desktop& d) { d.hideApp(501); }, notifications::kWorkspaceDidHideApplication, 501},
        {"unhide", [](sim::Desktop& d) { d.unhideApp(501); }, notifications::kWorkspaceDidUnhideApplication, 501},
        {"launch", [](sim::Desktop& d) { d.launchApp({.pid = 502, .name = QStringLiteral("Notes")}); },
         notifications::kWorkspaceDidLaunchApplication, 502},
        {"terminate", [](sim::Desktop& d) { d.terminateApp(502); }, notifications::kWorkspaceDidTerminateApplication, 502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the count of 1 below covers that case's change alone.
        WorkspaceNotes notes;
        c.change(sim);
        // Still empty straight after the change: delivery waits for settle().
        EXPECT_TRUE(notes.seen.empty());
        env.settle();
        ASSERT_EQ(notes.seen.size(), 1u);
        EXPECT_EQ(notes.seen[0].first, c.notification);
        EXPECT_EQ(notes.seen[0].second.asInt32(), c.pid);
    }
}

TEST_F(SimWorkspaceTest, ApplicationKeyCanBeDroppedOrMistyped)
{
    // A fault named after a notification changes its payload. An answer of none removes the
    // application key, but the notification itself still arrives, as the count of 2 shows.
    sim.faults().add({.service = QStringLiteral("workspace"), .call = notifications::kWorkspaceDidHideApplication,
                      .pid = 501, .answer = sim::FaultAnswer::none(), .once = true});
    sim.faults().add({.service = QStringLiteral("workspace"), .call = notifications::kWorkspaceDidUnhideApplication,
                      .answer = sim::FaultAnswer::of(Value(QStringLiteral("501")))});
    WorkspaceNotes notes;
    // Both changes are made before settling, and the notifications come in the order of the calls:
    // hide first, then unhide.
    sim.hideApp(501).unhideApp(501);
    env.settle();
    ASSERT_EQ(notes.seen.size(), 2u);
    EXPECT_TRUE(notes.seen[0].second.isNone());
    // The payload is the text "501", which isn't converted to a number, so the pid reads as
    // missing.
    EXPECT_FALSE(notes.seen[1].second.asInt32().has_value());
}

TEST_F(SimWorkspaceTest, HandlesAreLiveAndOutliveTheirApp)
{
    // The same handle is used through the whole test; it reports the app's present state, not the
    // state at the time it was fetched.
    const auto mail = workspace::runningApplication(501).value();
    EXPECT_TRUE(mail.activate());
    EXPECT_TRUE(mail.isActive());
    EXPECT_EQ(sim.frontmostPid(), 501);
    EXPECT_TRUE(mail.hide());
    EXPECT_TRUE(mail.isHidden());
    EXPECT_EQ(sim.frontmostPid(), 101) << "the next app comes forward";
    EXPECT_TRUE(mail.unhide());

    // Ending the app also removes its window and its entry among the running apps, but the handle
    // stays usable and says that its app has ended.
    sim.terminateApp(501);
    EXPECT_TRUE(mail.isTerminated());
    EXPECT_FALSE(workspace::runningApplication(501).has_value());
    EXPECT_FALSE(sim.window(101).has_value());

    // Uses the same pid again, to show that the old handle does not attach itself to the new
    // launch.
    sim.launchApp({.pid = 501, .name = QStringLiteral("Mail")});
    EXPECT_TRUE(mail.isTerminated()) << "a handle names one launch, not the pid";
    EXPECT_NE(workspace::runningApplication(501).value(), mail);
}

TEST_F(SimWorkspaceTest, IgnoredActivationIsAcceptedButNotDone)
{
    sim::AppBehaviour ignores;
    ignores.activate = sim::Honour::ignored;
    sim.setBehaviour(501, ignores);
    // True means that the request was accepted, not that it was carried out: Finder is still in
    // front afterwards.
    EXPECT_TRUE(workspace::runningApplication(501)->activate());
    EXPECT_EQ(sim.frontmostPid(), 101);
}

TEST_F(SimWorkspaceTest, OurOwnActivationPostsApplicationNotifications)
{
    std::vector<QString> seen;
    notifications::Observation observation(
        notifications::defaultCenter(),
        notifications::defaultCenter().addObserver({}, [&](const notifications::Notification& n) { seen.push_back(n.name); }));
    workspace::own::activate(true);
    EXPECT_TRUE(workspace::own::isActive());
    // Bringing Mail forward is what takes the active state from this process and leads to the
    // second of the two notifications.
    sim.activateApp(501);
    EXPECT_FALSE(workspace::own::isActive());
    env.settle();
    EXPECT_THAT(seen, ::testing::ElementsAre(notifications::kApplicationDidBecomeActive,
                                             notifications::kApplicationDidResignActive));

    workspace::own::setActivationPolicy(workspace::ActivationPolicy::regular);
    EXPECT_EQ(workspace::own::activationPolicy(), workspace::ActivationPolicy::regular);
    EXPECT_EQ(workspace::own::pid(), sim.ownPid());
}

TEST_F(SimWorkspaceTest, UrlsAreRecordedAndOpeningAppsLaunchesOrActivates)
{
    workspace::openURL(QStringLiteral("https://example.com/"));
    EXPECT_EQ(sim.recorder().urlsOpened(), QStringList{QStringLiteral("https://example.com/")});

    sim.installBundle(QStringLiteral("com.example.notes"), QStringLiteral("/Applications/Notes.app"));
    // The answer is the path resolved under the world's root, not the one given to
    // installBundle().
    EXPECT_EQ(workspace::urlForApplication(QStringLiteral("com.example.notes")), sim.resolvePath(QStringLiteral("/Applications/Notes.app")));
    EXPECT_FALSE(workspace::urlForApplication(QStringLiteral("com.example.none")).has_value());

    std::vector<std::pair<std::optional<int32_t>, std::optional<QString>>> results;
    auto record = [&](std::optional<workspace::RunningApplication> app, std::optional<QString> error) {
        results.emplace_back(app ? std::optional(app->processIdentifier()) : std::nullopt, error);
    };
    // Three outcomes in one go: Mail already runs, Notes is installed but not running, and Missing
    // doesn't exist. The first path is already resolved while the second is as seen inside the
    // world; both forms are accepted.
    workspace::openApplication(sim.resolvePath(QStringLiteral("/Applications/Mail.app")), {}, record);
    workspace::openApplication(QStringLiteral("/Applications/Notes.app"), {}, record);
    workspace::openApplication(QStringLiteral("/Applications/Missing.app"), {}, record);
    EXPECT_TRUE(results.empty()) << "completions come later";
    env.settle();
    ASSERT_EQ(results.size(), 3u);
    // The completions come in the order of the calls. Mail keeps pid 501, so it was activated, not
    // launched a second time.
    EXPECT_EQ(results[0].first, 501);
    ASSERT_TRUE(results[1].first.has_value());
    EXPECT_EQ(workspace::runningApplication(*results[1].first)->bundleIdentifier(), QStringLiteral("com.example.notes"));
    // Notes was opened after Mail and ends up in front.
    EXPECT_EQ(sim.frontmostPid(), *results[1].first);
    // A failed opening still calls its completion, with an error and no application.
    EXPECT_FALSE(results[2].first.has_value());
    EXPECT_TRUE(results[2].second.has_value());
}

} // namespace
} // namespace velmor
