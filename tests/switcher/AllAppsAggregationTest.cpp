/*
 * Checks how the windows of all apps become one list of cards. A run first takes the on-screen
 * surfaces in stacking order, then adds what the apps' inventories list, and filters for closed
 * windows, Spaces and ignored apps take cards out. The fixture's aggregate returns the cards, or
 * none for a stale run, and runs records what was rejected, deferred or dropped as closed. The
 * last group calls WindowCards::makeWindowInfo directly, which turns one entry of a window server
 * snapshot into a card or refuses it. Changes to the simulated desktop are settled before the
 * tests look.
 */
#include "AllAppsTestWorld.h"

#include "platform/sim/Faults.h"
#include "platform/windowserver/Constants.h"
#include "services/GlobalIgnoredApp.h"
#include "services/SwitcherSettings.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowCards.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ws = windowserver;

using AllAppsAggregationTest = AllAppsTest;

TEST_F(AllAppsAggregationTest, CardsFollowTheStackingAcrossAppsThenTheInventoriesAndTheWatchedTail)
{
    // Ours, in front of everything: never a card.
    sim.openWindow({.wid = 901, .pid = sim.ownPid(), .title = QStringLiteral("Velmor"), .spaces = {11}});
    env.settle();

    const auto cards = aggregate();
    ASSERT_TRUE(cards);
    // 301, 201, 101 and 102 are on the current Space and keep their stacking order; 203 and 103
    // are on another one, so they come from the inventories and follow.
    EXPECT_THAT(wids(cards), ElementsAre(301, 201, 101, 102, 203, 103));
    // The watched window is its monitor card (with element), once, at its stacking position.
    EXPECT_TRUE(card(*cards, 101)->window.has_value());
    EXPECT_EQ(card(*cards, 101)->title, QStringLiteral("Inbox — Mail"));
    // An unwatched app's surface accepted through Accessibility carries no element.
    EXPECT_FALSE(card(*cards, 201)->window.has_value());
    EXPECT_EQ(card(*cards, 201)->owner.bundleID, notesID);
    // Other Spaces come from the inventories, with their desktop number.
    EXPECT_EQ(card(*cards, 203)->desktopIndex, 2);
    EXPECT_EQ(card(*cards, 103)->desktopIndex, 2);
    EXPECT_FALSE(card(*cards, 101)->desktopIndex.has_value());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].isInitialTrigger);
    EXPECT_THAT(runs[0].rejected, IsEmpty());

    // A watched window the window server no longer lists as ordinary goes after every stacked card.
    sim.setWindowInfoOverride(102, ws::kCGWindowLayer, platform::Value(int64_t(3)));
    env.settle();
    EXPECT_THAT(wids(aggregate()), ElementsAre(301, 201, 101, 203, 103, 102));
}

// An unregistered on-screen surface 305 of Terminal's, in one form per case.
struct SurfaceCase {
    const char* name;
    sim::WindowSpec window;
    // When true, 301 is closed and only 399 registered, a number no on-screen window has. Terminal
    // then answers without accounting for 305, and a surface that has no element is turned down.
    bool terminalHasRegisteredWindows;
    bool kept;
};

class AllAppsSurfaceTest : public AllAppsTest, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(AllAppsSurfaceTest, IsACardOnlyWhenItIsAnOrdinaryWindow)
{
    const SurfaceCase& c = GetParam();
    sim.openWindow(c.window);
    // The app answers for windows it has registered, and names none of those on screen.
    if (c.terminalHasRegisteredWindows) {
        sim.close(301);
        registerWindows(kTerminal, {399});
    }
    env.settle();

    const auto cards = aggregate();
    ASSERT_TRUE(cards);
    const std::vector<uint32_t> got = wids(cards);
    // Counted and not just looked for, since a kept surface must appear exactly once. A rejected
    // one has to show in three places that agree: no card, its number in rejected, and the log
    // line.
    EXPECT_EQ(std::count(got.begin(), got.end(), 305u), c.kept ? 1 : 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rejected.count(305), c.kept ? 0u : 1u);
    EXPECT_EQ(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合剔除 AX 非标准/未记名在屏 surface wids=[")),
              !c.kept);
}

// Builds 305 as a window of Terminal, pid 503. Space 11 is the current desktop, 14 a full-screen
// Space.
sim::WindowSpec surface(QString role, QString subrole, sim::ElementKind element, std::vector<uint64_t> spaces = {11})
{
    return {.wid = 305, .pid = 503, .title = QStringLiteral("Surface"), .spaces = std::move(spaces),
            .role = std::move(role), .subrole = std::move(subrole), .element = element};
}

// An element that says dialog is enough to reject, while a missing element alone is not: such a
// surface stays unless Terminal's registered windows leave it out or it lies only on a full-screen
// Space. The name field becomes part of the googletest name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, AllAppsSurfaceTest,
    ::testing::Values(
        SurfaceCase{"standardWindow", surface(ax::kAXWindowRole, ax::kAXStandardWindowSubrole, sim::ElementKind::normal),
                    false, true},
        SurfaceCase{"dialog", surface(ax::kAXWindowRole, QStringLiteral("AXDialog"), sim::ElementKind::normal), false,
                    false},
        SurfaceCase{"noElement", surface(ax::kAXWindowRole, ax::kAXStandardWindowSubrole, sim::ElementKind::none),
                    false, true},
        SurfaceCase{"noElementUnresolvable",
                    surface(ax::kAXWindowRole, ax::kAXStandardWindowSubrole, sim::ElementKind::none), true, false},
        SurfaceCase{"noElementFullScreenOnly",
                    surface(ax::kAXWindowRole, ax::kAXStandardWindowSubrole, sim::ElementKind::none, {14}), false,
                    false}),
    [](const ::testing::TestParamInfo<SurfaceCase>& param) { return std::string(param.param.name); });

TEST_F(AllAppsAggregationTest, ANewSurfaceWithoutElementWaitsOutAFullScreenTransitionUnlessThePanelShowsIt)
{
    sim.openWindow({.wid = 305, .pid = kTerminal, .title = QStringLiteral("New"), .spaces = {11},
                    .element = sim::ElementKind::none});
    env.settle();

    // Start times are counted back from now: a transition begun 2.4 seconds ago still holds 305
    // back, one begun 2.5 seconds ago no longer does. The transition is 777's, so the wait also
    // applies to windows other than the one in transition.
    switcher().session().beginFullscreenTransition(777, dispatch::uptime() - 2.4);
    auto cards = aggregate();
    EXPECT_THAT(wids(cards), ::testing::Not(::testing::Contains(305u)));
    EXPECT_EQ(runs.back().deferred, std::set<uint32_t>{305});
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中延后未发布新增在屏表面 wids=[305]")));

    switcher().session().beginFullscreenTransition(777, dispatch::uptime() - 2.5);
    cards = aggregate();
    EXPECT_THAT(wids(cards), ::testing::Contains(305u));
    EXPECT_THAT(runs.back().deferred, IsEmpty());
}

TEST_F(AllAppsAggregationTest, InventoryWindowsAreMinimizedByTheirAnswerOrTheOrderedOutTagUnlessOnScreen)
{
    struct Case {
        const char* name;
        std::function<void(sim::Desktop&)> change;
        bool minimized;
    };
    // 203 is on another Space, so being off screen does not by itself make it minimized. The app's
    // answer or the ordered-out tag does, but the tag loses when the window server lists the
    // window as on screen.
    const Case cases[] = {
        {"on another Space", [](sim::Desktop&) {}, false},
        {"minimized", [](sim::Desktop& d) { d.minimize(203); }, true},
        {"ordered-out tag", [](sim::Desktop& d) { d.setWindowTags(203, ws::kWindowTagOrderedOut); }, true},
        {"tag, yet listed on screen",
         [](sim::Desktop& d) {
             d.setWindowTags(203, ws::kWindowTagOrderedOut);
             d.setWindowInfoOverride(203, ws::kCGWindowIsOnscreen, platform::Value(true));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(sim);
        env.settle();
        const auto cards = aggregate();
        ASSERT_TRUE(cards);
        ASSERT_TRUE(card(*cards, 203));
        EXPECT_EQ(card(*cards, 203)->isMinimized, c.minimized);
        EXPECT_FALSE(card(*cards, 203)->window.has_value());
        // The cases share one desktop, so each round takes its changes back; a tag left over would
        // spoil the next case.
        sim.restore(203);
        sim.setWindowTags(203, 0);
        sim.setWindowInfoOverride(203, ws::kCGWindowIsOnscreen, platform::Value());
    }
}

TEST_F(AllAppsAggregationTest, FiltersDropClosedWindowsOtherSpacesIgnoredAppsAndLogWhatTheyRemoved)
{
    // 999 belongs to no window, so it is missing from what the run reports as closed.
    switcher().allApps().setGloballyClosedWindowIDsForTesting({201, 103, 999});
    auto cards = aggregate();
    EXPECT_THAT(wids(cards), ElementsAre(301, 101, 102, 203));
    EXPECT_EQ(runs.back().closed, (std::set<uint32_t>{103, 201}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 重聚剔除未退场的已关窗 wid=[103, 201]")));
    // Emptied so that the counts below concern one filter at a time: the Space scope drops 203 and
    // 103 and leaves four, the ignored app drops 201 and 203. The scope is put back to "all" for
    // the same reason.
    switcher().allApps().setGloballyClosedWindowIDsForTesting({});

    setDefault(QStringLiteral("switcher.windowScope"), platform::Value(QStringLiteral("current")));
    EXPECT_THAT(wids(aggregate()), ElementsAre(301, 201, 101, 102));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合按当前空间剔除其他空间窗口 剔除数=2 剩余=4")));
    setDefault(QStringLiteral("switcher.windowScope"), platform::Value(QStringLiteral("all")));

    SwitcherSettings::saveGlobalIgnoredApps({{QStringLiteral("Notes"), notesID, QStringLiteral("/Applications/Notes.app")}});
    EXPECT_THAT(wids(aggregate()), ElementsAre(301, 101, 102, 103));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全 App 聚合剔除忽略 App 窗口 剔除数=2")));
}

TEST_F(AllAppsAggregationTest, TheTitleModeCutsTitlesOfEverySource)
{
    setDefault(QStringLiteral("switcher.titleMode"), platform::Value(QStringLiteral("truncated")));
    // The titles come by three ways: 101 from the monitor, 201 from an on-screen surface, 203 from
    // an inventory. Both the long dash and the hyphen separate the part that is cut.
    sim.setTitle(203, QStringLiteral("Ideas — Notes"));
    sim.setTitle(201, QStringLiteral("Today - Notes"));
    env.settle();
    const auto cards = aggregate();
    ASSERT_TRUE(cards);
    EXPECT_EQ(card(*cards, 101)->title, QStringLiteral("Inbox"));
    EXPECT_EQ(card(*cards, 201)->title, QStringLiteral("Today"));
    EXPECT_EQ(card(*cards, 203)->title, QStringLiteral("Ideas"));
}

TEST_F(AllAppsAggregationTest, AStaleRefreshGivesNoneAtEitherGenerationTestAndAnEmptyDesktopGivesAnEmptyList)
{
    switcher().session().setGenerationForTesting(8);
    EXPECT_FALSE(aggregate(7, false).has_value());
    EXPECT_FALSE(runs.back().cards.has_value());
    EXPECT_TRUE(aggregate(8, false).has_value());
    // The press's run belongs to no session yet.
    EXPECT_TRUE(aggregate(0, true).has_value());

    // Between the phases: Mail's inventory is slow, and the session moves on meanwhile.
    sim.openWindow({.wid = 305, .pid = kTerminal, .title = QStringLiteral("Alert"), .spaces = {11},
                    .subrole = QStringLiteral("AXDialog")});
    env.settle();
    // The one-second cost on Mail's answers holds the run between its phases, so at 0.5 seconds
    // the session can move on to 9. Then the fault is cleared and time runs on, so that the run
    // ends and meets the second generation test.
    sim.faults().add({.service = "ax", .pid = kMail, .cost = 1.0});
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // list; a stale run that has ended could not otherwise be told from one still going.
    std::optional<std::optional<std::vector<AXWindowInfo>>> result;
    switcher().allApps().startAllAppsInventory(8, false, [&](auto cards) { result = std::move(cards); });
    env.advance(0.5);
    EXPECT_FALSE(result.has_value());
    switcher().session().setGenerationForTesting(9);
    sim.faults().clear();
    env.advance(60);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    // The first phase had run: it set the dialog aside.
    EXPECT_EQ(runs.back().rejected, std::set<uint32_t>{305});

    for (int32_t pid : {kMail, kNotes, kTerminal}) sim.terminateApp(pid);
    env.settle();
    // With every app gone the run is still valid, so it brings a list with nothing in it and not
    // none.
    const auto none = aggregate();
    ASSERT_TRUE(none.has_value());
    EXPECT_THAT(*none, IsEmpty());
}

// --- makeWindowInfo ---

class MakeWindowInfoTest : public AllAppsTest {
protected:
    // None can mean two things: the snapshot does not list the number, or makeWindowInfo refused
    // its entry. Each call takes a new snapshot.
    std::optional<AXWindowInfo> make(uint32_t wid)
    {
        const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::globalWindowSnapshotSync();
        EXPECT_TRUE(snapshot);
        auto it = snapshot->infoByWid.find(wid);
        if (it == snapshot->infoByWid.end()) return std::nullopt;
        return WindowCards::makeWindowInfo(it->second, *snapshot);
    }
};

TEST_F(MakeWindowInfoTest, OnlyOrdinaryOnScreenWindowsOfOtherRunningAppsMakeCardsSilently)
{
    sim.launchApp({.pid = 504, .bundleId = QStringLiteral("com.example.agent"), .name = QStringLiteral("Agent"),
                   .policy = workspace::ActivationPolicy::prohibited});
    sim.openWindow({.wid = 401, .pid = 504, .title = QStringLiteral("Agent"), .spaces = {11}})
        .openWindow({.wid = 306, .pid = kTerminal, .title = QStringLiteral("Palette"), .spaces = {11}, .layer = 3})
        .openWindow({.wid = 901, .pid = sim.ownPid(), .title = QStringLiteral("Velmor"), .spaces = {11}});
    env.settle();
    // Each is refused for a reason of its own: 401's app has the prohibited activation policy, 306
    // is on layer 3, 901 is our own and 203 is on another Space.
    for (uint32_t wid : {401u, 306u, 901u, 203u}) EXPECT_FALSE(make(wid)) << wid;

    // A window listed before its app quit.
    const std::optional<SkyLight::GlobalWindowSnapshot> before = SkyLight::globalWindowSnapshotSync();
    sim.terminateApp(kTerminal);
    env.settle();
    // The older snapshot still holds 301, so an entry alone is not enough: its owner must still be
    // running when the card is made.
    EXPECT_FALSE(WindowCards::makeWindowInfo(before->infoByWid.at(301), *before));
    EXPECT_TRUE(logMatching(QStringLiteral("跳过不可见辅助窗")).isEmpty());

    const std::optional<AXWindowInfo> notes = make(201);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->title, QStringLiteral("Notes"));
    EXPECT_FALSE(notes->window.has_value());
    EXPECT_FALSE(notes->isMinimized);
    EXPECT_FALSE(notes->isFullscreen);
    EXPECT_FALSE(notes->desktopIndex.has_value());
    EXPECT_EQ(notes->owner.pid, kNotes);
    EXPECT_EQ(notes->owner.appName, QStringLiteral("Notes"));
    ASSERT_TRUE(notes->cgWindowInfo);
}

TEST_F(MakeWindowInfoTest, InvisibleHelperSurfacesAreSkippedWithTheirSizeAndAlpha)
{
    sim.openWindow({.wid = 311, .pid = kTerminal, .frame = {0, 0, 1, 1}, .spaces = {11}})
        .openWindow({.wid = 312, .pid = kTerminal, .frame = {0, 0, 400, 300}, .spaces = {11}, .alpha = 0})
        .openWindow({.wid = 313, .pid = kTerminal, .frame = {0, 0, 400, 300}, .spaces = {11}});
    // Empty bounds leave no size to read, which is logged as -1.0 and treated as invisible. 311 is
    // refused for its single point of size, and 312 for alpha 0 although 400 by 300 would do. The
    // log lines follow the order of the calls to make.
    sim.setWindowInfoOverride(313, ws::kCGWindowBounds, platform::Value());
    env.settle();
    for (uint32_t wid : {311u, 312u, 313u}) EXPECT_FALSE(make(wid)) << wid;
    EXPECT_EQ(logMatching(QStringLiteral("跳过不可见辅助窗")),
              (QStringList{QStringLiteral("[AppWindowSwitcher] 跳过不可见辅助窗 wid=311 pid=503 宽=1.0 高=1.0 alpha=1.0"),
                           QStringLiteral("[AppWindowSwitcher] 跳过不可见辅助窗 wid=312 pid=503 宽=400.0 高=300.0 alpha=0.0"),
                           QStringLiteral("[AppWindowSwitcher] 跳过不可见辅助窗 wid=313 pid=503 宽=-1.0 高=-1.0 alpha=1.0")}));
}

TEST_F(MakeWindowInfoTest, TitlesFallBackToTheAppAndAreCutInTruncatedModeAndFullScreenIsFromTheSpaces)
{
    // 314 has no title and gets its app's name; 315 counts as full screen only because it lies on
    // Space 14.
    sim.openWindow({.wid = 314, .pid = kTerminal, .title = QString(), .spaces = {11}})
        .openWindow({.wid = 315, .pid = kTerminal, .title = QStringLiteral("Film"), .spaces = {14}});
    sim.setTitle(201, QStringLiteral("Mailbox — Notes"));
    env.settle();
    EXPECT_EQ(make(314)->title, QStringLiteral("Terminal"));
    EXPECT_TRUE(make(315)->isFullscreen);
    EXPECT_EQ(make(201)->title, QStringLiteral("Mailbox — Notes"));
    // The mode is looked up at each call, so the same unchanged title of 201 now comes back cut.
    setDefault(QStringLiteral("switcher.titleMode"), platform::Value(QStringLiteral("truncated")));
    EXPECT_EQ(make(201)->title, QStringLiteral("Mailbox"));
}

} // namespace
} // namespace velmor::test
