/*
 * Checks how an open all-apps panel follows changes on the desktop. The fixture opens the panel
 * once; each test then changes the simulated desktop or calls the switcher's parts directly, lets
 * queued work run, and reads the cards, the selection, the aggregation runs and the refresh
 * events. Changes reach the cards either in place or through a new aggregation, and the recorded
 * cause and run count tell which path was taken. Delayed refreshes need the clock advanced past
 * their delay.
 */
#include "AllAppsTestWorld.h"
#include "support/KeyNames.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include "platform/events/KeyCodes.h"
#include "platform/sim/Faults.h"
#include "platform/windowserver/Constants.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;


// An open all-apps panel over [301, 201, 101, 102, 203, 103] with 101 selected, ⌘ held.
class AllAppsRefreshTest : public AllAppsTest {
protected:
    // Opens the panel by the same handler the hotkey tests use, so the session has its real
    // generation and temporary observers before a test starts.
    AllAppsRefreshTest()
    {
        sim.setModifierFlags(events::kCommandFlag);
        switcher().handleAllAppsHotkeyPressed(kTab, events::kCommandFlag);
        env.settle();
        // The tab comes up (no key repeat steps the selection); ⌘ stays held.
        switcher().handleTriggerKeyUp(kTab);
        env.settle();
        // Set only after the panel is open, so `refreshes` holds just the refreshes that come
        // later.
        switcher().setSessionTrace([this](SwitcherSessionEvent event, const platform::ValueDict& fields) {
            if (event == SwitcherSessionEvent::refreshed) refreshes.push_back(fields);
        });
        // Drops what the opening recorded. A test that expects one run or none counts only the
        // runs it caused itself.
        entries.clear();
        runs.clear();
    }
    std::vector<uint32_t> shown() { return wids(switcher().session().cards()); }
    int generation() { return switcher().session().generation(); }
    // Needs an event that carries the field: `at` throws on a missing key, and the result is
    // dereferenced unchecked.
    static QString cause(const platform::ValueDict& fields) { return *fields.at(QStringLiteral("cause")).asString(); }
    static bool reflowed(const platform::ValueDict& fields) { return *fields.at(QStringLiteral("reflow")).asBool(); }
    // Joins the window numbers of the recorded capture calls into one list and keeps duplicates,
    // so a match on 205 alone also shows that it was asked for just once.
    std::vector<int64_t> captured()
    {
        std::vector<int64_t> out;
        for (const platform::ValueDict& args : argsOf(QStringLiteral("captureMissingThumbnails")))
            for (const platform::Value& v : *args.at(QStringLiteral("wids")).asArray()) out.push_back(*v.asInt64());
        return out;
    }

    std::vector<platform::ValueDict> refreshes;
};

TEST_F(AllAppsRefreshTest, ACreatedWindowOfAnyShownAppGetsItsCardByReflowWithOnlyItCaptured)
{
    ASSERT_THAT(shown(), ElementsAre(301, 201, 101, 102, 203, 103));
    // Notes is observed for the session only.
    sim.openWindow({.wid = 205, .pid = kNotes, .title = QStringLiteral("Scratch"), .spaces = {11}});
    env.settle();
    EXPECT_THAT(shown(), ElementsAre(205, 301, 201, 101, 102, 203, 103));
    // The selection follows the window, not the index: 101 moves from index 2 to 3 when 205 takes
    // the front.
    EXPECT_EQ(switcher().session().cards()[size_t(switcher().session().selectedIndex())].windowID, 101u);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(cause(refreshes[0]), QStringLiteral("allAppsLive"));
    EXPECT_TRUE(reflowed(refreshes[0]));
    EXPECT_THAT(captured(), ElementsAre(205));
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

// An app launched while the panel is open is observed for the session as well, whether its first
// window opens after the launch is announced or before (a desktop may announce an app only with its
// first window).
TEST_F(AllAppsRefreshTest, AWindowOfAnAppLaunchedWhileThePanelIsOpenGetsItsCard)
{
    struct Case {
        int32_t pid;
        uint32_t wid;
        bool windowBeforeTheAnnouncement;
    };
    for (const Case c : {Case{504, 401, false}, Case{505, 501, true}}) {
        SCOPED_TRACE(c.pid);
        sim.launchApp({.pid = c.pid, .bundleId = QStringLiteral("com.example.late%1").arg(c.pid), .name = QStringLiteral("Late")});
        // Skipping this leaves the launch unprocessed when the window opens, which gives the order
        // "window first" for 505.
        if (!c.windowBeforeTheAnnouncement) env.settle();
        sim.openWindow({.wid = c.wid, .pid = c.pid, .title = QStringLiteral("Late"), .spaces = {11}});
        env.settle();
        // The newly opened window is frontmost, so its card leads the list.
        EXPECT_EQ(shown().front(), c.wid);
        EXPECT_TRUE(switcher().allApps().temporarilyAttachedPIDs().contains(c.pid));
    }
    switcher().closeSwitcher();
    EXPECT_TRUE(switcher().allApps().pendingTeardownPIDs().contains(504));
    // Once the session is over, a launch is no longer the panel's.
    sim.launchApp({.pid = 506, .bundleId = QStringLiteral("com.example.after"), .name = QStringLiteral("After")});
    env.settle();
    EXPECT_FALSE(monitor().observedApps().contains(506));
}

TEST_F(AllAppsRefreshTest, AMinimizedOrRestoredWindowMarksItsCardInPlaceWithoutAnotherAggregation)
{
    // Looks the card up afresh on each call, since a refresh may replace the cards. It relies on
    // 102 keeping its card, as the pointer is not checked.
    const auto minimized102 = [&] { return card(switcher().session().cards(), 102)->isMinimized; };
    sim.minimize(102);
    env.settle();
    EXPECT_TRUE(minimized102());
    sim.restore(102);
    env.settle();
    EXPECT_FALSE(minimized102());
    EXPECT_THAT(shown(), ElementsAre(301, 201, 101, 102, 203, 103));
    EXPECT_THAT(runs, IsEmpty());
    // One refresh for the minimize and one for the restore; both carry the same cause, so the
    // cause alone does not tell the direction.
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(cause(refreshes[0]), QStringLiteral("minimized"));
    EXPECT_EQ(cause(refreshes[1]), QStringLiteral("minimized"));
}

TEST_F(AllAppsRefreshTest, DestroyedWindowsStayClosedForTheSessionAndTheLastOneClosesThePanel)
{
    // Through the monitor: Notes is observed for the session.
    sim.close(201);
    env.settle();
    EXPECT_EQ(switcher().allApps().globallyClosedWindowIDs(), std::set<uint32_t>{201});
    EXPECT_THAT(shown(), Not(Contains(201u)));
    // Reported destroyed while the window server still lists it: the re-aggregation drops it.
    switcher().allApps().handleGlobalWindowChange(301, AppWindowChange::Kind::destroyed, generation());
    env.settle();
    EXPECT_EQ(switcher().allApps().globallyClosedWindowIDs(), (std::set<uint32_t>{201, 301}));
    EXPECT_THAT(shown(), Not(Contains(301u)));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 重聚剔除未退场的已关窗 wid=[301]")));

    // The same number created again leaves the set.
    switcher().allApps().handleGlobalWindowChange(301, AppWindowChange::Kind::created, generation());
    // Checked before any queued work runs: the set changes within the call itself, and only for
    // the reported number, so 201 stays closed.
    EXPECT_EQ(switcher().allApps().globallyClosedWindowIDs(), std::set<uint32_t>{201});
    // 301 was never closed on the simulated desktop, so once it is out of the set the next
    // aggregation finds it and its card returns.
    env.settle();
    EXPECT_THAT(shown(), Contains(301u));

    // Nothing left: the live result is empty and the panel closes.
    for (int32_t pid : {kMail, kNotes, kTerminal}) sim.terminateApp(pid);
    switcher().allApps().handleGlobalWindowChange(301, AppWindowChange::Kind::destroyed, generation());
    env.settle();
    EXPECT_FALSE(switcher().switcherWindow());
}

TEST_F(AllAppsRefreshTest, AChangeSkippedWhileARunIsInFlightIsFoldedIntoOneMoreRunWhenItLands)
{
    // Mail's inventory is slow, so the first run is still in flight when the second window comes.
    sim.faults().add({.service = "ax", .pid = kMail, .cost = 1.0});
    sim.openWindow({.wid = 205, .pid = kNotes, .title = QStringLiteral("First"), .spaces = {11}});
    env.advance(0.3);
    ASSERT_TRUE(switcher().allApps().isInventoryInFlight());
    sim.openWindow({.wid = 206, .pid = kNotes, .title = QStringLiteral("Second"), .spaces = {11}});
    // Only 0.6 s have passed since the first window opened, so the run held up by Mail has not
    // landed and the change for 206 is skipped.
    env.advance(0.3);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合在途，跳过本次实时变化 wid=206")));
    // Lifts the delay so that the catch-up run is not slowed as well.
    sim.faults().clear();
    env.advance(30);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合落地，补跑在途期间跳过的实时变化")));
    EXPECT_THAT(shown(), Contains(206u));
    EXPECT_THAT(shown(), Contains(205u));
    // One run for 205 and one catch-up run. Without the second, a window skipped in flight could
    // stay missing until some later change.
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

TEST_F(AllAppsRefreshTest, AnActionRepullComesAfterAFifthOfASecondAndArbitratesTheActedOnCard)
{
    // `world` prepares the desktop, the expected values are what the action claims to have done
    // (none: it says nothing about that state), and the rest is the outcome. An element's own
    // reading beats the claim: for the refused minimize of 101, true is expected, the element
    // reads false, so the card stays unminimized and 101 leaves the manual set.
    struct Case {
        const char* name;
        uint32_t wid;
        std::function<void(sim::Desktop&)> world;
        std::optional<bool> expectedMinimized, expectedFullscreen;
        bool minimized, fullscreen;
        bool keptInManualSet;
    };
    const Case cases[] = {
        // The window server says minimized, the element says not: the element wins.
        {"restore, element reads restored", 101,
         [](sim::Desktop& d) { d.setWindowTags(101, windowserver::kWindowTagOrderedOut); }, false, std::nullopt,
         false, false, true},
        {"restore, no element: stays minimized", 203, [](sim::Desktop& d) { d.minimize(203); }, false, std::nullopt,
         true, false, true},
        {"minimize, no element: minimized", 203, [](sim::Desktop&) {}, true, std::nullopt, true, false, true},
        {"minimize refused by the app", 101, [](sim::Desktop&) {}, true, std::nullopt, false, false, false},
        {"full screen expected", 201, [](sim::Desktop&) {}, std::nullopt, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.world(sim);
        env.settle();
        // The re-pull is called without the user action before it, so the set is filled by hand.
        // Each case starts with its window in it, and the later check shows whether arbitration
        // took it out.
        switcher().session().setManuallyMinimizedForTesting({c.wid});
        const uint32_t selected = switcher().session().cards()[size_t(switcher().session().selectedIndex())].windowID;
        switcher().allApps().scheduleAllAppsRepullAfterAction(c.wid, c.expectedMinimized, c.expectedFullscreen);
        // 0.19 s is just short of the 0.2 s delay; the next 0.02 s makes 0.21 and lets the run
        // start.
        env.advance(0.19);
        EXPECT_TRUE(runs.empty());
        env.advance(0.02);
        env.settle();
        ASSERT_EQ(runs.size(), 1u);
        const AXWindowInfo* acted = card(switcher().session().cards(), c.wid);
        ASSERT_TRUE(acted);
        EXPECT_EQ(acted->isMinimized, c.minimized);
        EXPECT_EQ(acted->isFullscreen, c.fullscreen);
        EXPECT_EQ(switcher().session().manuallyMinimizedWindowIDs().count(c.wid) > 0, c.keptInManualSet);
        // The selection stays on its window.
        EXPECT_EQ(switcher().session().cards()[size_t(switcher().session().selectedIndex())].windowID, selected);
        // Undoes what the cases did to 101 and 203, so the next case starts from an ordinary
        // desktop. The runs are cleared after the settle, so that its count starts at zero.
        sim.setWindowTags(101, 0);
        sim.restore(203);
        env.settle();
        runs.clear();
    }
    // Same numbers in the same order: replaced without a reflow, the selection on the same window.
    ASSERT_FALSE(refreshes.empty());
    EXPECT_EQ(cause(refreshes.back()), QStringLiteral("allAppsAction"));
    EXPECT_FALSE(reflowed(refreshes.back()));
    EXPECT_THAT(captured(), IsEmpty());
}

TEST_F(AllAppsRefreshTest, AFullScreenExitReAggregatesTwoPointSixSecondsLaterOnlyInTheSameSession)
{
    switcher().allApps().scheduleAllAppsRefreshAfterFullscreenExit();
    // Closing 203 does not take its card away by itself; the card goes only with the delayed
    // aggregation, which makes it a marker for when that ran.
    sim.close(203);
    env.advance(2.59);
    EXPECT_THAT(shown(), Contains(203u));
    env.advance(0.02);
    env.settle();
    EXPECT_THAT(shown(), Not(Contains(203u)));
    EXPECT_EQ(cause(refreshes.back()), QStringLiteral("allAppsFullscreenExit"));

    // A later session is not refreshed by an earlier session's exit.
    runs.clear();
    switcher().allApps().scheduleAllAppsRefreshAfterFullscreenExit();
    switcher().closeSwitcher();
    switcher().handleAllAppsHotkeyPressed(kTab, events::kCommandFlag);
    env.settle();
    // The new session's opening aggregates too, so the count is taken after it. The 3 s that
    // follow pass the 2.6 s delay left over from the closed session, which must add no run.
    const size_t afterOpen = runs.size();
    env.advance(3);
    EXPECT_EQ(runs.size(), afterOpen);
}

TEST_F(AllAppsRefreshTest, ARefreshThatRemovesTheSelectedCardKeepsItsIndexWithinTheNewEnd)
{
    // Removing the last of six cards leaves indexes 0 to 4, so a selection of 5 is pulled back to
    // 4.
    switcher().session().select(5); // 103, the last card
    std::vector<AXWindowInfo> cards = switcher().session().cards();
    cards.pop_back();
    switcher().panelReflow().refreshOpenPanelCards(cards);
    EXPECT_EQ(switcher().session().selectedIndex(), 4);
    switcher().session().select(1); // 201
    // Here the index is still valid and stays 1, which now means 101, the card that followed 201.
    cards.erase(cards.begin() + 1);
    switcher().panelReflow().refreshOpenPanelCards(cards);
    EXPECT_EQ(switcher().session().selectedIndex(), 1);
}

} // namespace
} // namespace velmor::test
