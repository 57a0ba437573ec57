/*
 * Checks how the windows an app has off screen are sorted into listed, unresolved, ghost and
 * dropped ones. Each test shapes a simulated desktop, builds an inventory on the app's own queue
 * and compares window ids and log lines. A build either queries the window server itself or works
 * from a snapshot, and the two differ on purpose for windows of the current Space and those
 * without a Space. State kept between builds, such as registrations and first-seen clocks,
 * matters: several tests build twice, five seconds apart, to let a grace period run out.
 */
#include "InventoryTestWorld.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using WidSet = std::set<uint32_t>;
using Inventory = SkyLight::OtherSpaceInventory;

// Keeps the order of the inventory, so the ElementsAre checks below also pin the sequence of the
// windows.
std::vector<uint32_t> widsOf(const std::vector<SkyLight::OtherSpaceWindow>& windows)
{
    std::vector<uint32_t> out;
    for (const auto& w : windows) out.push_back(w.windowID);
    return out;
}

// Builds on the desktop of SkyLightTestWorld.h: Mail (501) with 101 on the current Space 11, 102 on
// Space 12 and 103 alone on the full-screen Space 13.
class SkyLightInventoryBuilderTest : public test::InventoryTest {
protected:
    // ownQueries hands the builder a null snapshot, which makes it read the window list itself.
    enum class With { ownQueries, snapshot };

    Inventory build(int32_t pid, With with = With::ownQueries, bool scan = false)
    {
        // Read right before the build because a build whose generation does not match the current
        // one returns an empty, non-authoritative inventory.
        const uint64_t generation = SkyLight::repairGeneration(pid);
        std::optional<SkyLight::GlobalWindowSnapshot> snapshot;
        // The snapshot lives in this frame and is passed by pointer; that holds because syncResult
        // waits for the build to finish.
        if (with == With::snapshot) snapshot = SkyLight::globalWindowSnapshotSync();
        dispatch::Queue queue = withTables([pid](SkyLightState&) { return SkyLight::inventoryQueue(pid); });
        return queue.syncResult(
            [&] { return SkyLight::buildInventory(pid, generation, scan, snapshot ? &*snapshot : nullptr); });
    }
    // Every app publishes its windows on all Spaces, so their elements are found without a sweep.
    void publishAllSpaces(int32_t pid = 501) { sim.setBehaviour(pid, {.listsAllSpaces = true}); }
};

TEST_F(SkyLightInventoryBuilderTest, OffScreenWindowsAreListedSpecialOnesUnresolvedUntilTheyTurnGhosts)
{
    const double start = now();
    const Inventory first = build(501);
    EXPECT_TRUE(first.isAuthoritative);
    EXPECT_THAT(widsOf(first.windows), ElementsAre(102)) << "101 is on screen; 103's full-screen Space is special";
    EXPECT_THAT(widsOf(first.unresolvedWindows), ElementsAre(103));
    // 103 might still turn out to be a real window, so another sweep is worthwhile until it is
    // judged a ghost.
    EXPECT_TRUE(first.hasRetryableUnresolved);
    EXPECT_THAT(first.ghostWindowIDs, IsEmpty());
    EXPECT_EQ(first.windows[0].title, "Archive");
    EXPECT_FALSE(first.windows[0].axMinimized);

    // The time is measured from before the first build, which is when 103 was first seen
    // unresolved.
    advanceTo(start, 5.0);
    const Inventory later = build(501);
    // Becoming a ghost does not take 103 out of the unresolved list; it is named in both.
    EXPECT_THAT(widsOf(later.unresolvedWindows), ElementsAre(103));
    EXPECT_EQ(later.ghostWindowIDs, WidSet{103});
    EXPECT_FALSE(later.hasRetryableUnresolved) << "a ghost is not worth another sweep";
    EXPECT_TRUE(env.hasLog("[SkyLight] 判定幽灵 surface pid=501 wids=[103]"));
}

TEST_F(SkyLightInventoryBuilderTest, FullScreenStandardWindowsAreConfirmedAndDialogsRejected)
{
    publishAllSpaces();
    // 105 shares the full-screen Space with 103 and differs in its subrole, so the subrole decides
    // which of them is accepted.
    sim.openWindow({.wid = 105, .pid = 501, .spaces = {13}, .subrole = QStringLiteral("AXDialog")});
    env.settle();
    const Inventory inventory = build(501);
    EXPECT_THAT(widsOf(inventory.windows), ElementsAre(103, 102));
    EXPECT_THAT(inventory.unresolvedWindows, IsEmpty());
    EXPECT_TRUE(env.hasLog("[SkyLight] 特殊 Space 候选非标准窗，拒绝收录 pid=501 wids=[105]"));
    // Confirming a window on a full-screen Space also registers it.
    EXPECT_TRUE(isRegistered(501, 103));
}

TEST_F(SkyLightInventoryBuilderTest, SnapshotAlsoFindsOrderedOutAndHiddenWindowsOnTheCurrentSpace)
{
    sim.openWindow({.wid = 104, .pid = 501, .title = QStringLiteral("Minimized"), .spaces = {11}, .minimized = true});
    env.settle();
    EXPECT_THAT(widsOf(build(501).windows), ElementsAre(102)) << "without a snapshot, the current Space is skipped";
    // 104 lies on the current Space like 101, but the snapshot shows it is not on screen. It comes
    // first because it was opened last.
    EXPECT_THAT(widsOf(build(501, With::snapshot).windows), ElementsAre(104, 102));

    sim.hideApp(502);
    env.settle();
    // 201 is on the current Space 11, so hiding its app makes no difference to a build that skips
    // that Space.
    EXPECT_THAT(widsOf(build(502).windows), IsEmpty());
    EXPECT_THAT(widsOf(build(502, With::snapshot).windows), ElementsAre(201));
}

TEST_F(SkyLightInventoryBuilderTest, SpacelessWindowWithAnElementIsAppendedWithItsMinimizedFlag)
{
    // Both windows are opened on Space 11 and then taken off it, leaving them on no Space; the
    // element is what tells them apart.
    sim.openWindow({.wid = 104, .pid = 501, .title = QStringLiteral("Docked"), .spaces = {11}, .minimized = true})
        .moveToSpaces(104, {})
        .openWindow({.wid = 105, .pid = 501, .spaces = {11}, .element = sim::ElementKind::none})
        .moveToSpaces(105, {});
    env.settle();

    const Inventory inventory = build(501, With::snapshot);
    // 104 was opened after 102 and would precede it in front-to-back order; coming last shows that
    // it is added after the ordinary candidates.
    EXPECT_THAT(widsOf(inventory.windows), ElementsAre(102, 104)) << "105 has no element";
    EXPECT_EQ(inventory.windows.back().axMinimized, true);
    EXPECT_TRUE(env.hasLog("[SkyLight] axOnly 无 Space 窗 AX 记名收录 pid=501 wid=104 axMinimized=true"));
    EXPECT_THAT(widsOf(build(501).windows), ElementsAre(102)) << "only a snapshot lists Spaceless windows";
}

TEST_F(SkyLightInventoryBuilderTest, SmallBlacklistedAndZombieSurfacesAreLeftOut)
{
    publishAllSpaces();
    // One window per reason: 104 is small without an element, 105 equally small with one, 106 gets
    // blacklisted and 107 is entered as an exhausted zombie.
    sim.openWindow({.wid = 104, .pid = 501, .frame = {0, 0, 300, 120}, .spaces = {12}, .element = sim::ElementKind::none})
        .openWindow({.wid = 105, .pid = 501, .frame = {0, 0, 300, 120}, .spaces = {12}})
        .openWindow({.wid = 106, .pid = 501, .spaces = {12}})
        .openWindow({.wid = 107, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none});
    env.settle();
    SkyLight::blacklistWindow(501, 106);
    // The zombie records are written by hand, so the build, which runs without a scan, finds 107
    // already judged.
    withTables([](SkyLightState& s) {
        s.zombieScanStates[501] = {0, {107}, {107}, 1, 0, 0};
        s.exhaustedZombies[501] = {107};
    });

    const Inventory inventory = build(501);
    EXPECT_THAT(widsOf(inventory.windows), ElementsAre(105, 103, 102)) << "105 is small but registered";
    EXPECT_TRUE(env.hasLog("[SkyLight] 其他 Space 库存剔除 brute-force 穷尽无存活 AX 窗僵尸 pid=501 wids=[107]"));
}

TEST_F(SkyLightInventoryBuilderTest, ClosedSurfacesAreDroppedAtOnceOrAfterTheirResidueGrace)
{
    publishAllSpaces();
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}});
    env.settle();
    build(501); // registers 102 and 104
    sim.close(102, {.linger = sim::Linger::offScreen, .listed = false});
    sim.close(104, {.linger = sim::Linger::offScreen, .listed = false});
    // Both closed windows were registered by the build above. Removing 104 by hand leaves
    // registration as the difference between them.
    withTables([](SkyLightState& s) { s.registeredWindows[501].erase(104); });
    env.settle();
    const double start = now();

    // 104, unregistered and without element, is a transition shell; 102 is registered and waits.
    EXPECT_THAT(widsOf(build(501).windows), ElementsAre(103, 102));
    EXPECT_TRUE(env.hasLog("[SkyLight] 其他 Space 库存无宽限直查剔除转场死壳 pid=501 wids=[104]"));
    advanceTo(start, 5.0);
    EXPECT_THAT(widsOf(build(501).windows), ElementsAre(103));
    // 104 is named again although it was dropped at once: its surface is still in the window list,
    // so its grace has run out as well.
    EXPECT_TRUE(env.hasLog("[SkyLight] 其他 Space 库存剔除 ordered-out 残留 pid=501 wids=[102, 104]"));
}

TEST_F(SkyLightInventoryBuilderTest, HiddenAppLosesUnregisteredSurfacesBesideItsRealWindows)
{
    publishAllSpaces();
    // Neither window has an element, but 104 is on a normal desktop and 105 on the full-screen
    // Space. Both are absent from the result, yet the log line for hidden apps names 104 alone.
    sim.openWindow({.wid = 104, .pid = 501, .frame = {0, 0, 281, 379}, .spaces = {12}, .element = sim::ElementKind::none})
        .openWindow({.wid = 105, .pid = 501, .spaces = {13}, .element = sim::ElementKind::none});
    sim.hideApp(501);
    env.settle();
    // 101 is listed too, because hiding the app took it off the screen.
    EXPECT_THAT(widsOf(build(501, With::snapshot).windows), ElementsAre(103, 102, 101));
    EXPECT_TRUE(env.hasLog("[SkyLight] cmd-H 隐藏期剔除未记名残留 surface pid=501 wids=[104]"));
}

TEST_F(SkyLightInventoryBuilderTest, HiddenPlaceholderAppDropsOnlyItsPlaceholders)
{
    sim.launchApp({.pid = 600, .bundleId = QStringLiteral("com.tencent.xinWeChat"), .name = QStringLiteral("WeChat")});
    publishAllSpaces(600);
    // 602 and 603 have the same size and no element and differ in title: 602 carries the app's own
    // name. For this app that makes 602 a placeholder, while 603 stays, unlike 104 in the test
    // before.
    sim.openWindow({.wid = 601, .pid = 600, .title = QStringLiteral("WeChat"), .frame = {0, 0, 900, 700}, .spaces = {12}})
        .openWindow({.wid = 602, .pid = 600, .title = QStringLiteral("WeChat"), .frame = {0, 0, 281, 379}, .spaces = {12},
                     .element = sim::ElementKind::none})
        .openWindow({.wid = 603, .pid = 600, .title = QStringLiteral("Other"), .frame = {0, 0, 281, 379}, .spaces = {12},
                     .element = sim::ElementKind::none});
    sim.hideApp(600);
    env.settle();
    EXPECT_THAT(widsOf(build(600, With::snapshot).windows), ElementsAre(603, 601));
    EXPECT_TRUE(env.hasLog("[SkyLight] cmd-H 隐藏期剔除未记名残留 surface pid=600 wids=[602]"));
}

TEST_F(SkyLightInventoryBuilderTest, NothingOffScreenIsAuthoritativeAndForgetsTheScanRecords)
{
    withTables([](SkyLightState& s) { s.pidScanStates[502] = {400, {}}; });
    // Empty but authoritative: the app is known to have nothing off screen, which is different
    // from the default Inventory{} that stands for no information.
    EXPECT_EQ(build(502), (Inventory{{}, {}, false, {}, true}));
    EXPECT_FALSE(withTables([](SkyLightState& s) { return s.pidScanStates.count(502) > 0; }));
}

TEST_F(SkyLightInventoryBuilderTest, StaleGenerationOrUnreadableListIsNoInformation)
{
    const Inventory none{};
    // A generation one ahead of the current one is enough to be refused; the window list is not at
    // fault here.
    EXPECT_EQ(SkyLight::buildInventory(501, SkyLight::repairGeneration(501) + 1, false, nullptr), none);

    // Planted without once, so the fault stays in force until the test ends.
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all",
                      .answer = sim::FaultAnswer::none()});
    EXPECT_EQ(build(501), none);
    EXPECT_TRUE(env.hasLog("[SkyLight] CGS 窗口快照失败 pid=501，返回非权威库存"));
}

TEST_F(SkyLightInventoryBuilderTest, ScanResolvesFullScreenWindowsAndStartsZombieScans)
{
    // Gives each element the brute force tries a cost in simulated time, so that scans take time
    // to run.
    sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001);
    sim.openWindow({.wid = 104, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none});
    env.settle();

    const Inventory inventory = build(501, With::ownQueries, true);
    EXPECT_THAT(widsOf(inventory.windows), ElementsAre(104, 103, 102)) << "103 found by the brute force";
    EXPECT_TRUE(isRegistered(501, 103));
    const SkyLight::ZombieBruteForceState zombie = withTables([](SkyLightState& s) { return s.zombieScanStates[501]; });
    // 102 does have an element, but Mail does not publish windows of other Spaces here, so it
    // looks like 104. 103 is missing because the sweep has just registered it.
    EXPECT_EQ(zombie.seenWids, (WidSet{102, 104})) << "normal-desktop surfaces without element or registration";
    EXPECT_EQ(zombie.runningEpoch, 1u);

    // Stop the scan: both registered, nothing left to look for.
    registerWindow(501, 102);
    registerWindow(501, 104);
    // The background scan needs simulated time to notice the two registrations and end before the
    // test does.
    env.advance(1.0);
}

} // namespace
} // namespace velmor
