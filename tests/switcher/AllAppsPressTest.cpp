#include "AllAppsTestWorld.h"
#include "support/KeyNames.h"

#include "launcher/AllAppsCommandTabBlocker.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/Faults.h"
#include "switcher/OpenSession.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


class AllAppsPressTest : public AllAppsTest {
protected:
    void press() { switcher().handleAllAppsHotkeyPressed(kTab, events::kCommandFlag); }
    std::vector<uint32_t> shown() { return wids(switcher().session().cards()); }
    bool globalPanelOpen() { return switcher().switcherWindow() && switcher().session().isGlobal(); }
};

TEST_F(AllAppsPressTest, CommandTabThroughTheTapOpensOneGlobalPanelOverEveryAppsWindows)
{
    AllAppsCommandTabBlocker::shared().install();
    sim.events().pressModifiers(events::kCommandFlag);
    sim.events().keyDown(events::key::kTab);
    env.settle();

    ASSERT_TRUE(globalPanelOpen());
    EXPECT_FALSE(switcher().session().app().has_value());
    EXPECT_THAT(shown(), ElementsAre(301, 201, 101, 102, 203, 103));
    // Mail is frontmost and its focused window is 101.
    EXPECT_EQ(switcher().session().selectedIndex(), 2);
    EXPECT_EQ(switcher().triggerKeys().triggerKeyCode(), kTab);
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].isInitialTrigger);
    EXPECT_EQ(runs[0].expectedGeneration, 0);

    // The tab again while ⌘ is held steps the panel; no second aggregation.
    sim.events().keyUp(events::key::kTab);
    sim.events().keyDown(events::key::kTab);
    env.settle();
    EXPECT_EQ(switcher().session().selectedIndex(), 3);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(AllAppsPressTest, PressesOverTheGlobalPanelStepItAndArmRepeatBackwardsWithTheReverseModifiers)
{
    press();
    env.settle();
    ASSERT_TRUE(globalPanelOpen());
    const int focus = switcher().windowActions().focusModeToken()->generation();
    press();
    EXPECT_EQ(switcher().session().selectedIndex(), 3);
    EXPECT_TRUE(switcher().triggerKeys().triggerKeyIsDown());
    EXPECT_TRUE(switcher().triggerKeys().triggerInitialRepeatTimer());
    sim.setModifierFlags(events::kCommandFlag | events::kShiftFlag);
    press();
    press();
    EXPECT_EQ(switcher().session().selectedIndex(), 1);
    // Steps are no new press of the all-apps kind: no aggregation, no new focus generation.
    env.settle();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(switcher().windowActions().focusModeToken()->generation(), focus);
}

TEST_F(AllAppsPressTest, APressDuringItsAggregationIsDroppedYetRaisesTheFocusGeneration)
{
    const int focus = switcher().windowActions().focusModeToken()->generation();
    press();
    EXPECT_TRUE(switcher().allApps().isInventoryInFlight());
    press();
    EXPECT_EQ(switcher().windowActions().focusModeToken()->generation(), focus + 2);
    EXPECT_EQ(logMatching(QStringLiteral("[AppWindowSwitcher] 全 App 库存聚合在途，忽略本次触发")).size(), 1);
    env.settle();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(globalPanelOpen());
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

TEST_F(AllAppsPressTest, ASingleAppPanelIsClosedByAPressAndWinsOverAResultThatArrivesAfterIt)
{
    const auto mail = workspace::runningApplication(kMail);
    switcher().openSwitcherSession(mail, *aggregate(), kTab, events::kCommandFlag);
    ASSERT_TRUE(switcher().switcherWindow());
    press();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 快捷键按下时单 App 面板已开，关闭后重开全局面板")));
    EXPECT_FALSE(switcher().switcherWindow());
    env.settle();
    EXPECT_TRUE(globalPanelOpen());

    // A single-app panel opened while the aggregation runs keeps the screen.
    switcher().closeSwitcher();
    const AXWindowInfo inbox = *card(*aggregate(), 101);
    press();
    switcher().openSwitcherSession(mail, {inbox}, 18, events::kCommandFlag);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合完成时单 App 面板已打开，丢弃聚合结果")));
    EXPECT_FALSE(switcher().session().isGlobal());
    // Mail's panel, grown by its re-pull after opening, and nothing of the other apps.
    ASSERT_TRUE(switcher().session().app());
    EXPECT_EQ(switcher().session().app()->processIdentifier(), kMail);
    EXPECT_THAT(shown(), ElementsAre(101, 102, 103));
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

TEST_F(AllAppsPressTest, NothingToShowOpensNothingAndFreesTheNextPress)
{
    for (int32_t pid : {kMail, kNotes, kTerminal}) sim.terminateApp(pid);
    env.settle();
    press();
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合结果为空，不开窗")));
    EXPECT_FALSE(switcher().switcherWindow());
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

TEST_F(AllAppsPressTest, TheSweepDropsOrderedOutDeadWindowsKeepsLiveOnesAndAllDeadOpensNothing)
{
    const std::vector<AXWindowInfo> cards = *aggregate();
    // 203 is gone but its surface lingers ordered out; 102 is minimized, ordered out and alive.
    sim.close(203, {.linger = sim::Linger::offScreen, .listed = false});
    sim.minimize(102);
    env.settle();

    std::optional<std::vector<AXWindowInfo>> survivors;
    AllAppsAggregator::sweepDeadAllAppsCards(cards, [&](std::vector<AXWindowInfo> alive) { survivors = std::move(alive); });
    env.settle();
    ASSERT_TRUE(survivors);
    EXPECT_THAT(wids(*survivors), ElementsAre(301, 201, 101, 102, 103));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合动作前剔除死窗 剔除=[203] 存活=5")));

    switcher().allApps().openAllAppsSessionForTesting({}, kTab, events::kCommandFlag,
                                                 switcher().allApps().claimAllAppsInventoryForTesting());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合卡片动作前全部判死，不开窗")));
    EXPECT_FALSE(switcher().switcherWindow());
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());
}

TEST_F(AllAppsPressTest, TheInitialSelectionPrefersTheFocusedSplitWindowThenTheFirstSplitOneThenTheFocusedOne)
{
    // Display 1's visible frame is y 25…900 in window-server coordinates; its halves meet at x 720.
    const platform::ServerRect leftHalf{0, 25, 719, 875}, rightHalf{721, 25, 719, 875};
    struct Case {
        const char* name;
        std::optional<platform::ServerRect> frame101; // the focused window
        std::optional<platform::ServerRect> frame201;
        bool focusedApp;
        std::optional<uint32_t> selected; // none: card 0
        bool splitLog;
    };
    const Case cases[] = {
        {"focused split, another split", leftHalf, rightHalf, true, 101, false},
        {"focused not split, another split", std::nullopt, rightHalf, true, 201, true},
        {"nothing split", std::nullopt, std::nullopt, true, 101, false},
        {"no focused window", std::nullopt, std::nullopt, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.log.clear();
        sim.moveWindow(101, c.frame101.value_or(platform::ServerRect{100, 100, 800, 600}));
        sim.moveWindow(201, c.frame201.value_or(platform::ServerRect{100, 100, 800, 600}));
        if (c.focusedApp) sim.activateApp(kMail);
        else sim.activateSelf();
        env.settle();
        // Activating Mail brings its windows to the front: the indexes follow the stacking.
        const std::vector<AXWindowInfo> cards = *aggregate();
        const std::vector<uint32_t> order = wids(cards);
        const int expected =
            c.selected ? int(std::find(order.begin(), order.end(), *c.selected) - order.begin()) : 0;
        EXPECT_EQ(SessionLifeCycle::initialGlobalSelectionIndex(cards), expected);
        EXPECT_EQ(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 开窗默认选中已分屏窗口 index=%1 wid=201").arg(expected)),
                  c.splitLog);
    }
}

TEST_F(AllAppsPressTest, ALateLiveRefreshOfAnEndedSessionCannotFreeAPresssFlag)
{
    press();
    env.settle();
    ASSERT_TRUE(globalPanelOpen());
    const int oldGeneration = switcher().session().generation();
    // A live change starts a run; the session ends before it lands.
    switcher().allApps().handleGlobalWindowChange(999, AppWindowChange::Kind::destroyed, oldGeneration);
    const int liveOwner = switcher().allApps().allAppsInventoryOwnerForTesting();
    switcher().closeSwitcher();
    EXPECT_FALSE(switcher().allApps().isInventoryInFlight());

    press();
    ASSERT_TRUE(switcher().allApps().isInventoryInFlight());
    switcher().allApps().applyAllAppsLiveRefreshForTesting(oldGeneration, std::vector<AXWindowInfo>{}, liveOwner);
    EXPECT_TRUE(switcher().allApps().isInventoryInFlight());
    press();
    EXPECT_EQ(logMatching(QStringLiteral("全 App 库存聚合在途，忽略本次触发")).size(), 1);
    env.settle();
    EXPECT_TRUE(globalPanelOpen());
    // The old session's run, then the one press's: one aggregation, one session.
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const AllAppsAggregation& r) { return r.isInitialTrigger; }), 2);
}

// A change to Terminal's windows (301 "zsh" on the current Space) before the press, in one form per
// case: whether the press asks Terminal's inventory for a turn, and the panel's cards.
struct InventoryAskCase {
    const char* name;
    std::optional<sim::WindowSpec> opened;
    std::optional<std::vector<uint64_t>> zshMovedTo;
    bool terminalAsked;
    std::vector<uint32_t> cards;
};

class AllAppsInventoryAskTest : public AllAppsPressTest, public ::testing::WithParamInterface<InventoryAskCase> {};

// Only an app with an ordinary window off screen has windows an inventory can add: the press asks
// no other app's inventory queue for a turn, and the cards are those the inventories would give.
TEST_P(AllAppsInventoryAskTest, APressAsksInventoriesOnlyOfAppsWithAWindowOffScreen)
{
    const InventoryAskCase& c = GetParam();
    if (c.opened) sim.openWindow(*c.opened);
    if (c.zshMovedTo) sim.moveToSpaces(301, *c.zshMovedTo);
    env.settle();
    {
        SkyLightState& state = SkyLight::state();
        auto guard = state.guard();
        state.inventoryQueues.erase(kNotes);
        state.inventoryQueues.erase(kTerminal);
    }

    press();
    env.settle();
    ASSERT_TRUE(globalPanelOpen());
    EXPECT_THAT(shown(), ::testing::ElementsAreArray(c.cards));
    SkyLightState& state = SkyLight::state();
    auto guard = state.guard();
    EXPECT_EQ(state.inventoryQueues.count(kNotes), 1u); // its 203 is on Space 12
    EXPECT_EQ(state.inventoryQueues.count(kTerminal), c.terminalAsked ? 1u : 0u);
}

sim::WindowSpec top(std::vector<uint64_t> spaces, bool minimized)
{
    return {.wid = 302, .pid = 503, .title = QStringLiteral("top"), .spaces = std::move(spaces), .minimized = minimized};
}

INSTANTIATE_TEST_SUITE_P(
    OffScreen, AllAppsInventoryAskTest,
    ::testing::Values(
        InventoryAskCase{"everyWindowOnScreen", std::nullopt, std::nullopt, false, {301, 201, 101, 102, 203, 103}},
        InventoryAskCase{"aNewWindowOnAnotherSpace", top({12}, false), std::nullopt, true,
                         {302, 301, 201, 101, 102, 203, 103}},
        InventoryAskCase{"aNewOnScreenWindow", top({11}, false), std::nullopt, false,
                         {302, 301, 201, 101, 102, 203, 103}},
        InventoryAskCase{"aMinimizedWindow", top({11}, true), std::nullopt, true, {302, 301, 201, 101, 102, 203, 103}},
        InventoryAskCase{"itsWindowMovedToAnotherSpace", std::nullopt, std::vector<uint64_t>{12}, true,
                         {301, 201, 101, 102, 203, 103}}),
    [](const ::testing::TestParamInfo<InventoryAskCase>& param) { return std::string(param.param.name); });

// The close of a session reconciles the watched apps: Mail's windows are listed again off main. The
// close an opening makes first, with no session before it, has nothing of its own to reconcile.
TEST_F(AllAppsPressTest, OnlyTheCloseOfAnOpenSessionReconcilesTheWatchedApps)
{
    int mailListings = 0;
    const int token = sim.recorder().addListener([&](const sim::CallRecord& call) {
        if (call.queue == QStringLiteral("global.userInitiated") && call.call == QStringLiteral("copyMultipleAttributes") &&
            call.arg(QStringLiteral("pid")) == platform::Value(int64_t(kMail)))
            ++mailListings;
    });
    sim.recorder().traceReadsOf({QStringLiteral("ax.copyMultipleAttributes")});
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        press();
        env.settle();
        ASSERT_TRUE(globalPanelOpen());
        EXPECT_EQ(mailListings, session - 1);
        switcher().closeSwitcher();
        env.settle();
        EXPECT_EQ(mailListings, session);
    }
    sim.recorder().removeListener(token);
}

} // namespace
} // namespace velmor::test
