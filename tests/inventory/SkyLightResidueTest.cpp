/*
 * Checks when a surface left behind by a closed window counts as residue and may be hidden or
 * reported dead. The fixture closes 102 so that its surface stays in the full window list but
 * gives no answer when asked for alone. One family of checks hides such a window after five
 * seconds, using a first-seen clock kept between calls. Another judges at once, and the check
 * before an action also consults the window's element to spare live ones. Recorded calls and log
 * lines show how many reads were made, on which queue and for what reason a window passed.
 */
#include "InventoryTestWorld.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using WidSet = std::set<uint32_t>;

// The start of the log line; the duration and size that follow vary, so tests count episodes by
// this prefix.
const QString kHideLine = QStringLiteral("[SkyLight] ordered-out 残留窗隐藏 pid=501 wid=102");

class SkyLightResidueTest : public test::InventoryTest {
protected:
    void SetUp() override
    {
        // The base desktop must exist first, because 102 is one of its windows.
        InventoryTest::SetUp();
        // 102 closes and leaves a surface: listed, 800×600, off screen, tag clear, not listed alone.
        sim.close(102, {.linger = sim::Linger::offScreen, .listed = false});
        env.settle();
    }

    // The null snapshot makes the check read the window server itself at the simulated time of the
    // call.
    WidSet check(const WidSet& windows) { return SkyLight::orderedOutResidueWindows(501, windows, nullptr); }

    // The window server answers nothing when asked for this window alone.
    void unlistAlone(uint32_t wid)
    {
        // An empty array is a successful answer that lists nothing, unlike FaultAnswer::none(),
        // which is no answer. Without once it lasts for the rest of the test.
        sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "includingWindow",
                          .wid = wid, .answer = sim::FaultAnswer::of(platform::ValueArray{})});
    }
};

TEST_F(SkyLightResidueTest, ResidueIsHiddenAfterFiveSecondsWithOneLinePerEpisode)
{
    const double start = now();
    // The first sighting just starts the clock for 102. 101 is passed along as a live window that
    // must not be reported.
    EXPECT_THAT(check({101, 102}), IsEmpty());
    advanceTo(start, 4.9);
    EXPECT_THAT(check({101, 102}), IsEmpty());
    // The limit is inclusive: 4.9 seconds is too early, exactly 5.0 is enough.
    advanceTo(start, 5.0);
    EXPECT_EQ(check({101, 102}), WidSet{102});
    env.advance(1.0);
    EXPECT_EQ(check({101, 102}), WidSet{102});
    // The check at six seconds reported 102 again without logging, so the single line still says
    // 5.0s.
    EXPECT_THAT(logMatching(kHideLine), ElementsAre(kHideLine + " 持续5.0s w=800.0 h=600.0"));

    // Listed again once: the episode ends; the next one starts from zero and logs again.
    listAloneOnce(102);
    // One good answer is enough to erase the clock, so the five seconds must be uninterrupted.
    EXPECT_THAT(check({101, 102}), IsEmpty());
    EXPECT_FALSE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 102));
    const double again = now();
    check({101, 102});
    advanceTo(again, 5.0);
    EXPECT_EQ(check({101, 102}), WidSet{102});
    EXPECT_EQ(logMatching(kHideLine).size(), 2);
}

TEST_F(SkyLightResidueTest, HiddenAppAndHideProtectedWindowsAreNeverResidue)
{
    struct Case {
        const char* name;
        std::function<void()> protect;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"app hidden", [&] { sim.hideApp(501); }, [&] { sim.unhideApp(501); }},
        {"registered window of an app the switcher hid", [&] {
             // Registration comes with the mark because this protection spares registered windows.
             registerWindow(501, 102);
             SkyLight::markHidden(501);
         }, [&] { env.advance(12.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check({102});
        // By now the grace has run out, so without the protection applied next the check would
        // report 102.
        env.advance(5.0);
        c.protect();
        env.settle();
        EXPECT_THAT(check({102}), IsEmpty());
        // Dropping the clock matters for later: once the protection ends, 102 has to wait the full
        // five seconds again.
        EXPECT_FALSE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 102)) << "its entry is dropped";
        c.release();
        env.settle();
    }
    EXPECT_THAT(logMatching(kHideLine), IsEmpty());
}

TEST_F(SkyLightResidueTest, OnlyPruningChecksForgetTheOtherWindowsOfTheApp)
{
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}});
    // 104 is a live window on another Space. Refusing to list it alone makes it a candidate, so
    // that two clocks run side by side.
    unlistAlone(104);
    env.settle();
    const auto snapshot = SkyLight::globalWindowSnapshotSync();
    ASSERT_TRUE(snapshot);
    auto checkWith = [&](const WidSet& windows, bool prune) {
        // The lists come from one snapshot taken above, so the three checks differ in the windows
        // asked about and in prune alone.
        return SkyLight::orderedOutResidueCheck(501, windows, snapshot->allInfos, snapshot->onScreenIDs,
                                                snapshot->tagsByWid, prune);
    };
    checkWith({102, 104}, true);
    ASSERT_TRUE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 104));

    // 104 is left out of the question here; without pruning that says nothing about it, and its
    // clock goes on.
    checkWith({102}, false);
    EXPECT_TRUE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 104)) << "the inventory's check keeps it";
    checkWith({102}, true);
    // With pruning the set is taken as complete, so a clock for a window outside it is erased
    // while that of 102 stays.
    EXPECT_FALSE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 104));
    EXPECT_TRUE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 102));
}

TEST_F(SkyLightResidueTest, SweepTakesOneSnapshotAndReportsOnlyAppsWithResidue)
{
    // Starts the clock of 102; the result is ignored because nothing can be due yet.
    SkyLight::sweepOrderedOutResidue({{501, {101, 102}}, {502, {201}}, {503, {}}}, nullptr);
    env.advance(5.0);
    // Switched on after the first sweep, so the counts below belong to the second one.
    sim.recorder().setTraceReads(true);
    const auto hidden = SkyLight::sweepOrderedOutResidue({{501, {101, 102}}, {502, {201}}, {503, {}}}, nullptr);
    // 502 has no residue and 503 no windows; neither gets a key, so a caller does not meet empty
    // sets.
    EXPECT_EQ(hidden, (std::map<int32_t, WidSet>{{501, {102}}}));
    const QStringList queues = sim.recorder().queuesOf("windowserver", "copyWindowInfo");
    EXPECT_EQ(queues.count(QStringLiteral("com.vorn.skyLight.cgs")), queues.size()) << "all on the CGS queue";
    const auto lists = sim.recorder().calls("windowserver", "copyWindowInfo");
    // Option 0 is the full list; reads with another option, such as those for a single window, are
    // not counted.
    EXPECT_EQ(std::count_if(lists.begin(), lists.end(),
                            [](const sim::CallRecord& c) { return c.arg("option").asUInt32() == 0u; }),
              1)
        << "one full list for all apps";
}

TEST_F(SkyLightResidueTest, ImmediateTestNeedsNoGraceButSparesHiddenAppsExceptTheExceptions)
{
    const auto snapshot = SkyLight::globalWindowSnapshotSync();
    ASSERT_TRUE(snapshot);
    auto immediate = [&](const WidSet& exceptions) {
        return SkyLight::immediateOrderedOutWindows(501, {101, 102, 103}, snapshot->allInfos, snapshot->tagsByWid,
                                                    exceptions);
    };
    // 101 is on screen and 103, though on another Space, still answers when asked for alone, which
    // leaves 102.
    EXPECT_EQ(immediate({}), WidSet{102});
    // This test leaves no trace: it writes no log line and starts no clock, so it cannot shorten
    // the grace of the timed check.
    EXPECT_THAT(logMatching(QStringLiteral("ordered-out")), IsEmpty());
    EXPECT_FALSE(clockOf(&SkyLightState::orderedOutFirstSeen, 501, 102));

    sim.hideApp(501);
    env.settle();
    // The snapshot dates from before the hiding, yet the answer changes, so whether the app is
    // hidden is looked up at the time of the call.
    EXPECT_THAT(immediate({}), IsEmpty());
    EXPECT_EQ(immediate({102}), WidSet{102});
}

TEST_F(SkyLightResidueTest, PreActionCheckReportsDeadResidueAndLetsDoubtfulWindowsPass)
{
    // Off-screen windows the window server will not list alone, each with another kind of element.
    sim.setBehaviour(501, {.listsAllSpaces = true});
    // 104 stays healthy, 105 gets a husk for an element, 106 will fail its size read, 107 will
    // have its element replaced and 108 will be closed.
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}})
        .openWindow({.wid = 105, .pid = 501, .spaces = {12}, .element = sim::ElementKind::husk})
        .openWindow({.wid = 106, .pid = 501, .spaces = {12}})
        .openWindow({.wid = 107, .pid = 501, .spaces = {12}})
        .openWindow({.wid = 108, .pid = 501, .spaces = {12}});
    for (uint32_t wid : {104, 105, 106, 107}) unlistAlone(wid);
    sim.faults().add({.service = "ax", .call = "copyAttribute", .detail = "AXSize", .wid = 106,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    env.settle();
    // Taken before the replacement, so the card for 107 holds an outdated element while a fresh
    // one exists. 108 is treated likewise below, but closing it leaves no fresh one.
    const ax::Element old107 = elementOf(107);
    sim.replaceElement(107);
    const ax::Element old108 = elementOf(108);
    sim.close(108, {.linger = sim::Linger::offScreen, .listed = false});
    env.settle();

    // Pairs each window with the element a caller would still be holding; 102 has none and is
    // judged by the window server alone.
    const std::vector<SkyLight::DeadCandidate> cards{
        {101, elementOf(101)}, {104, elementOf(104)}, {105, elementOf(105)}, {106, elementOf(106)},
        {107, old107},         {102, std::nullopt},   {108, old108}};
    int calls = 0;
    WidSet dead;
    SkyLight::preActionDeathCheck(cards, 501, [&](WidSet found) {
        ++calls;
        dead = std::move(found);
    });
    // There is no settle before this line: the synchronous form has called back by the time it
    // returns.
    EXPECT_EQ(calls, 1);
    // Doubt favours the window: 106 passes because its size could not be read, and 107 because
    // enumerating again finds a fresh element. 105 has an element, but its size is 0×0.
    EXPECT_EQ(dead, (WidSet{102, 105, 108}));
    // The lines follow the order of the cards. 101 has none, since it is no hit in the first
    // place.
    EXPECT_THAT(env.logLines(),
                ElementsAre("[SkyLight] ordered-out 命中但 AX 几何存活，放行动画真窗 pid=501 wid=104",
                            "[SkyLight] 动作前即时判死 ordered-out 残留 pid=501 wid=105 活性=0×0空壳，改走重开",
                            "[SkyLight] ordered-out 命中但 AX 几何读不到 sizeErr=-25204，保守放行 pid=501 wid=106",
                            "[SkyLight] ordered-out 命中 -25202 但同 wid 重新枚举到鲜元素，按活窗 token 脱节放行并换 token "
                            "pid=501 wid=107",
                            "[SkyLight] 动作前即时判死 ordered-out 残留 pid=501 wid=102（无AX元素，纯CGS判定），改走重开",
                            "[SkyLight] 动作前即时判死 ordered-out 残留 pid=501 wid=108 sizeErr=-25202 且同 wid "
                            "无鲜元素（真死壳），改走重开"));
    EXPECT_TRUE((*SkyLight::cachedElement(501, 107) == elementOf(107))) << "the fresh element replaces the token";
}

TEST_F(SkyLightResidueTest, PreActionCheckSparesStaleTokensRightAfterAReShowAndRunsOffMain)
{
    const ax::Element old = elementOf(101);
    sim.close(101, {.linger = sim::Linger::offScreen, .listed = false});
    env.settle();
    // Puts 101 in the grace after being shown again. Its outdated element would otherwise be
    // judged like that of 108 in the test above.
    SkyLight::markUnhidden(501);

    std::optional<WidSet> dead;
    // Starts as true so that the later EXPECT_FALSE proves the callback has set it.
    bool onMain = true;
    SkyLight::preActionDeathCheckAsync({{101, old}, {102, std::nullopt}}, 501, [&](WidSet found) {
        onMain = dispatch::isMainThread();
        dead = std::move(found);
    });
    EXPECT_FALSE(dead) << "returns at once";
    env.settle();
    // The grace excuses an outdated element; 102 comes without one and is reported all the same.
    EXPECT_EQ(dead, WidSet{102});
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(env.hasLog("[SkyLight] ordered-out 命中 -25202 但处于 unhide 恢复宽限，放行健康隐藏窗 pid=501 wid=101"));

    // Hide protection makes the hit test itself let a registered window pass.
    registerWindow(501, 102);
    SkyLight::markHidden(501);
    // 102 was reported dead a moment ago; registering it and marking the app hidden is enough to
    // turn the hit away.
    EXPECT_FALSE(SkyLight::isOrderedOutHit(102, 501));
    EXPECT_TRUE(env.hasLog("[SkyLight] ordered-out 命中但处于 hide 尝试判死保护，放行记名真窗 pid=501 wid=102"));
}

// Many apps checked at once (the all-apps panel's sweep): every hit is found on the CGS queue in one
// queued turn, only apps with a hit get an element check, off main and off the CGS queue, and the
// answer comes once, on main, with every app's dead windows.
TEST_F(SkyLightResidueTest, ManyAppsCheckedTogetherFindTheirHitsInOneTurnAndAnswerOnceOnMain)
{
    sim.setBehaviour(502, {.listsAllSpaces = true});
    // 204 is alive but not listed alone, and 201 is closed, so the second app has one hit of each
    // kind.
    sim.openWindow({.wid = 204, .pid = 502, .spaces = {12}});
    unlistAlone(204);
    sim.close(201, {.linger = sim::Linger::offScreen, .listed = false});
    env.settle();
    sim.recorder().setTraceReads(true);
    // Drops what the setup caused, so the queue lists below describe the check alone.
    sim.recorder().clear();

    int calls = 0;
    bool onMain = false;
    WidSet dead;
    SkyLight::preActionDeathChecks({{501, {{101, elementOf(101)}, {102, std::nullopt}}},
                                    {502, {{201, std::nullopt}, {204, elementOf(204)}}}},
                                   [&](WidSet found) {
                                       ++calls;
                                       onMain = dispatch::isMainThread();
                                       dead = std::move(found);
                                   });
    EXPECT_EQ(calls, 0) << "returns at once";
    env.settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    // The dead windows of both apps arrive in one set, without saying which app they belong to.
    EXPECT_EQ(dead, (WidSet{102, 201}));
    EXPECT_TRUE(env.hasLog("[SkyLight] ordered-out 命中但 AX 几何存活，放行动画真窗 pid=502 wid=204"));
    const QStringList listQueues = sim.recorder().queuesOf("windowserver", "copyWindowInfo");
    // Without this the loop below would pass on an empty list.
    EXPECT_FALSE(listQueues.isEmpty());
    for (const QString& queue : listQueues) EXPECT_EQ(queue, QStringLiteral("com.vorn.skyLight.cgs"));
    const QStringList elementQueues = sim.recorder().queuesOf("ax", "copyAttribute");
    EXPECT_EQ(elementQueues.size(), 1) << "only 204 is a hit with an element";
    for (const QString& queue : elementQueues) EXPECT_TRUE(queue.startsWith(QStringLiteral("global."))) << queue.toStdString();
}

} // namespace
} // namespace velmor
