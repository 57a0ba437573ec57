/*
 * Checks how long the observers that a global session attaches to unwatched apps stay in place.
 * Opening a session fills the attached set, closing it moves those pids to a pending set, and a
 * new global session or the end of the grace empties that set again. The tests count seconds from
 * the last close on the simulated clock, so extra time between a close and its checks would shift
 * the results.
 */
#include "AllAppsTestWorld.h"
#include "support/KeyNames.h"

#include "platform/events/KeyCodes.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Global sessions over the three apps: Mail is watched, Notes and Terminal are observed only for them.
class AllAppsObserversTest : public AllAppsTest {
protected:
    // An empty `cards` stands for the full aggregate, so no test can open an empty session through
    // here. Passing a few cards narrows the apps covered: 201 alone brings in Notes but not
    // Terminal.
    void openGlobal(std::vector<AXWindowInfo> cards = {})
    {
        if (cards.empty()) cards = *aggregate();
        // ⌘ stays held: the session lasts until it is closed.
        sim.setModifierFlags(events::kCommandFlag);
        // Passing no app makes the session global; the single-app opening below passes Mail
        // instead.
        switcher().openSwitcherSession(std::nullopt, cards, kTab, events::kCommandFlag);
    }
    static bool observed(int32_t pid) { return monitor().observedApps().count(pid) > 0; }
    std::set<int32_t> attached() { return switcher().allApps().temporarilyAttachedPIDs(); }
    std::set<int32_t> pending() { return switcher().allApps().pendingTeardownPIDs(); }
    // Notes and Terminal wait 5.0 s after the last close, then go together.
    void expectTornDownAfterTheGrace()
    {
        EXPECT_EQ(pending(), (std::set<int32_t>{kNotes, kTerminal}));
        // 4.99 s stays just under the grace and 0.02 s more makes 5.01, so the two steps bracket
        // the deadline. Call this helper before any time has passed since the close.
        env.advance(4.99);
        EXPECT_TRUE(observed(kNotes));
        env.advance(0.02);
        EXPECT_FALSE(observed(kNotes));
        EXPECT_FALSE(observed(kTerminal));
    }
};

TEST_F(AllAppsObserversTest, AGlobalSessionObservesItsUnwatchedAppsAndTheirChangesReachIt)
{
    openGlobal();
    EXPECT_EQ(attached(), (std::set<int32_t>{kNotes, kTerminal}));
    EXPECT_TRUE(observed(kNotes));
    EXPECT_TRUE(observed(kTerminal));
    const QStringList logged = logMatching(QStringLiteral("全 App 会话补挂临时 observer"));
    ASSERT_EQ(logged.size(), 1);
    // The pids come in card order here (301 of Terminal before 201 of Notes), but ascending in the
    // teardown lines. The elapsed time varies, so only the text around it is compared.
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("[AppWindowSwitcher] 全 App 会话补挂临时 observer pid数=2 pids=[503, 502] 耗时=")));
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("ms")));

    switcher().closeSwitcher();
    EXPECT_EQ(pending(), (std::set<int32_t>{kNotes, kTerminal}));
    EXPECT_EQ(switcher().allApps().pendingTeardownDue(), dispatch::uptime() + 5.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[AppWindowSwitcher] 全 App 会话结束，临时 observer 延迟摘除 宽限=5.0s pid数=2 pids=[502, 503]")));
    // A single-app session's close leaves them pending as they were.
    switcher().openSwitcherSession(workspace::runningApplication(kMail), {*card(*aggregate(), 101)}, 18,
                                   events::kCommandFlag);
    switcher().closeSwitcher();
    expectTornDownAfterTheGrace();
    // Mail's observer belongs to the watched apps, so the teardown must leave it alone.
    EXPECT_TRUE(observed(kMail));
    EXPECT_THAT(pending(), IsEmpty());
    EXPECT_FALSE(switcher().allApps().hasPendingTeardownForTesting());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期摘除 pid数=2 pids=[502, 503]")));
}

TEST_F(AllAppsObserversTest, ASessionWithinTheGraceAdoptsThePendingObserversInsteadOfAttaching)
{
    openGlobal();
    switcher().closeSwitcher();
    env.advance(3);
    // Without this, the first session's attach line would still be found by the check below that
    // nothing was attached anew.
    env.log.clear();
    openGlobal();
    EXPECT_EQ(attached(), (std::set<int32_t>{kNotes, kTerminal}));
    EXPECT_THAT(pending(), IsEmpty());
    EXPECT_FALSE(switcher().allApps().hasPendingTeardownForTesting());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 会话收养延迟宽限内临时 observer pid数=2 pids=[503, 502]")));
    EXPECT_TRUE(logMatching(QStringLiteral("补挂临时 observer")).isEmpty());
    // The first close left 5 - 3 = 2 s of grace, so 10 s would expose a teardown that the adoption
    // failed to cancel.
    env.advance(10);
    EXPECT_TRUE(observed(kNotes));
}

TEST_F(AllAppsObserversTest, ClosesFourSecondsApartAreTornDownTogetherFiveSecondsAfterTheLast)
{
    const std::vector<AXWindowInfo> all = *aggregate();
    openGlobal({*card(all, 201)});
    switcher().closeSwitcher();
    env.advance(4);
    // Notes has no card in this session. Its first deadline, 1 s away, must give way to the new
    // one: both apps go 4 + 5 = 9 s after the first close.
    openGlobal({*card(all, 301), *card(all, 101)});
    switcher().closeSwitcher();
    expectTornDownAfterTheGrace();
    EXPECT_EQ(logMatching(QStringLiteral("宽限到期摘除")).size(), 1);
}

TEST_F(AllAppsObserversTest, AnAppAddedToTheLauncherMeanwhileStaysAndAQuitAppIsDetached)
{
    openGlobal();
    sim.terminateApp(kTerminal);
    env.settle();
    switcher().closeSwitcher();
    // Notes becomes watched while its teardown is pending, so the deadline has to check the
    // watched apps again before it detaches.
    monitor().start({mailID, notesID});
    env.advance(5.1);
    EXPECT_TRUE(observed(kNotes));
    EXPECT_FALSE(observed(kTerminal));
    // Terminal quit during the session, yet its pid still goes through the pending set and is
    // logged as removed; Notes is logged as skipped.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期摘除 pid数=1 pids=[503]")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期跳过（已成 watched）pids=[502]")));
}

} // namespace
} // namespace velmor::test
