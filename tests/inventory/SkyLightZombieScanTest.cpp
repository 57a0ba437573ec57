/*
 * Checks the search that settles whether windows of app 501 lacking a registered element are
 * zombies. A scan tries element ids in ascending order, sweep by sweep, registers live windows it
 * can vouch for, and declares the remaining suspects dead once it reaches the cap of 100000 or
 * wraps the id space. Its progress lives in zombieScanStates, where an epoch tells the current
 * scan from superseded ones. Most tests therefore seed a cursor close to the end, start a scan,
 * advance the simulated time and read the state back.
 */
#include "InventoryTestWorld.h"

#include <gmock/gmock.h>

#include <limits>

namespace velmor {
namespace {

using ::testing::IsEmpty;
using WidSet = std::set<uint32_t>;
using Grant = SkyLight::ZombieScanGrant;
// The highest element id; one step further, the unsigned cursor wraps to 0.
constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();

class SkyLightZombieScanTest : public test::InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        // 500 element ids per 500 ms sweep keep the scans short.
        sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001);
    }

    // Asks for the grant under the lock without running sweeps, so a test can edit the state
    // between requests.
    std::optional<Grant> begin(uint64_t generation, const WidSet& candidates)
    {
        return withTables([&](SkyLightState&) { return SkyLight::beginZombieScan(501, generation, candidates); });
    }
    SkyLight::ZombieBruteForceState scanState()
    {
        // Hands out a copy, which stays valid after the lock is released.
        return withTables([](SkyLightState& s) { return s.zombieScanStates[501]; });
    }
    WidSet exhausted()
    {
        return withTables([](SkyLightState& s) {
            // Looks the app up with find, since operator[] would add an empty entry merely by
            // reading.
            auto it = s.exhaustedZombies.find(501);
            return it == s.exhaustedZombies.end() ? WidSet{} : it->second;
        });
    }
    // A scan state as an earlier scan of the same suspects left it, resting at `cursor`.
    void seedState(uint64_t cursor, const WidSet& seen)
    {
        // The suspects have to be stored as already seen. Otherwise the next request would take
        // them for new ones and start over from id 0, far from the cap.
        withTables([&](SkyLightState& s) { s.zombieScanStates[501] = {cursor, seen, {}, 0, 0, 0}; });
    }
};

TEST_F(SkyLightZombieScanTest, RequestsGrantAScanOnlyForNewSuspectsGenerationsOrIdleApps)
{
    // A grant holds the epoch of the new scan and the element id it starts from.
    EXPECT_EQ(begin(0, {107}), (Grant{1, 0}));
    EXPECT_EQ(begin(0, {107}), std::nullopt) << "the scan of this epoch runs and reads the suspects afresh";
    EXPECT_EQ(scanState().runningEpoch, 1u);

    // Leaves progress and a dead window behind, so the next grant shows that a new suspect resets
    // both: 106 becomes a suspect again and the cursor returns to 0.
    withTables([](SkyLightState& s) {
        s.zombieScanStates[501].cursor = 700;
        s.zombieScanStates[501].deadWids = {106};
    });
    EXPECT_EQ(begin(0, {106, 107, 108}), (Grant{2, 0})) << "a new suspect starts over";
    EXPECT_THAT(scanState().deadWids, IsEmpty());

    withTables([](SkyLightState& s) { s.zombieScanStates[501].cursor = 900; });
    EXPECT_EQ(begin(3, {106, 107, 108}), (Grant{3, 0})) << "a new repair generation starts over";
    EXPECT_EQ(scanState().scanGeneration, 3u);

    // A running epoch of 0 means that no scan is active. Here 107 is already seen and the
    // generation is unchanged, so the next grant takes a new epoch but keeps the cursor at 1200.
    withTables([](SkyLightState& s) {
        s.zombieScanStates[501].runningEpoch = 0;
        s.zombieScanStates[501].cursor = 1200;
    });
    EXPECT_EQ(begin(3, {107}), (Grant{4, 1200})) << "an idle app goes on where its last scan stopped";

    registerWindow(501, 107);
    withTables([](SkyLightState& s) { s.zombieScanStates[501].runningEpoch = 0; });
    EXPECT_EQ(begin(3, {107}), std::nullopt) << "nothing to search: every suspect is registered";
    EXPECT_EQ(scanState().seenWids, WidSet{107});
}

TEST_F(SkyLightZombieScanTest, ScanRegistersLiveWindowsAndDeclaresTheRestAtTheCap)
{
    // High element ids, reached by a scan that resumes near the cap.
    sim.openWindow({.wid = 108, .pid = 501, .spaces = {12}, .elementId = 99500})
        .openWindow({.wid = 109, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none})
        .openWindow({.wid = 110, .pid = 501, .spaces = {12}, .minimized = true, .subrole = QStringLiteral("AXDialog"),
                     .elementId = 99600})
        .openWindow({.wid = 111, .pid = 501, .spaces = {12}, .subrole = QStringLiteral("AXDialog"), .elementId = 99700});
    env.settle();
    // 600 ids remain up to the cap, a little more than one sweep of 500, and the three elements at
    // 99500, 99600 and 99700 all lie ahead of the cursor.
    seedState(99400, {108, 109, 110, 111});

    SkyLight::startZombieScan(501, 0, {108, 109, 110, 111});
    env.advance(2.0);

    EXPECT_TRUE(isRegistered(501, 108)) << "a standard window";
    EXPECT_TRUE(isRegistered(501, 110)) << "minimized, whatever its subrole";
    EXPECT_FALSE(isRegistered(501, 111));
    // 109 has no element to find. 111 has one, but a dialog that is not minimized does not count
    // as proof, so it is declared along with 109.
    EXPECT_EQ(scanState().deadWids, (WidSet{109, 111}));
    EXPECT_EQ(exhausted(), (WidSet{109, 111}));
    EXPECT_EQ(scanState().runningEpoch, 0u);
    EXPECT_TRUE(env.hasLog("[SkyLight] brute-force 扫到未记名存活窗口，补记名保护 pid=501 wid=108"));
    EXPECT_TRUE(env.hasLog("[SkyLight] brute-force 扫到未记名存活窗口，补记名保护 pid=501 wid=110"));
    EXPECT_TRUE(env.hasLog("[SkyLight] brute-force 穷尽 0..<100000仍无存活 AX 窗，判僵尸剔除 pid=501 wids=[109, 111]"));

    // Declared zombies are not searched again.
    SkyLight::startZombieScan(501, 0, {108, 109, 110, 111});
    // 108 and 110 are registered by now and 109 and 111 declared, which leaves no suspect to start
    // a scan for.
    EXPECT_EQ(scanState().runningEpoch, 0u);
}

TEST_F(SkyLightZombieScanTest, ScanThatWrapsTheWholeElementSpaceDeclaresAtOnce)
{
    sim.openWindow({.wid = 109, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none});
    env.settle();
    // 101 ids are left including the highest, well within one sweep. The cursor then wraps to 0,
    // which ends the search instead of sending it through the low ids again.
    seedState(kLast - 100, {109});

    SkyLight::startZombieScan(501, 0, {109});
    env.advance(1.0);
    EXPECT_EQ(exhausted(), WidSet{109});
    EXPECT_EQ(scanState().cursor, 0u);
    EXPECT_TRUE(env.hasLog("[SkyLight] brute-force 穷尽 UInt64 全空间仍无存活 AX 窗，判僵尸剔除 pid=501 wids=[109]"));
}

TEST_F(SkyLightZombieScanTest, SupersededScanStopsWithoutDeclaring)
{
    sim.openWindow({.wid = 109, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none})
        .openWindow({.wid = 112, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none});
    env.settle();
    seedState(99000, {109});
    SkyLight::startZombieScan(501, 0, {109});
    // About half of the first sweep, so the scan is still under way when the next request replaces
    // it.
    env.advance(0.25);

    SkyLight::startZombieScan(501, 0, {109, 112}); // a new suspect: a new epoch from element id 0
    env.advance(1.5);
    EXPECT_THAT(exhausted(), IsEmpty()) << "the old scan would have reached the cap by now";
    EXPECT_EQ(scanState().runningEpoch, 2u);
    EXPECT_GT(scanState().cursor, 0u);
    // The new scan began at 0 and covers some 500 ids per sweep. A cursor still near 99000 would
    // mean that the old scan had gone on writing its progress.
    EXPECT_LT(scanState().cursor, 5000u);

    // Both registered: the running scan has nothing left to look for and ends.
    registerWindow(501, 109);
    registerWindow(501, 112);
    env.advance(1.0);
    EXPECT_EQ(scanState().runningEpoch, 0u);
    EXPECT_THAT(exhausted(), IsEmpty());
}

// A found element the scan cannot register must not be found again and again: the sweep stops on
// the element id of the last target it finds.
TEST_F(SkyLightZombieScanTest, FoundWindowThatProvesNothingIsSearchedPastNotRefoundForever)
{
    sim.openWindow({.wid = 111, .pid = 501, .spaces = {12}, .subrole = QStringLiteral("AXDialog"), .elementId = 99700});
    env.settle();
    seedState(99400, {111});

    // The dialog at 99700 is met in the first sweep. A scan resuming on that same id would meet it
    // in every sweep and never get to the cap.
    SkyLight::startZombieScan(501, 0, {111});
    env.advance(2.0);
    EXPECT_FALSE(isRegistered(501, 111));
    EXPECT_EQ(exhausted(), WidSet{111}) << "the scan went on to the cap";
    EXPECT_EQ(scanState().runningEpoch, 0u);
}

// Runs in two passes: the first measures where a sweep from 99000 stops, the second puts a live
// window on exactly that id. Resuming one id too far would skip 108 and declare it a zombie.
TEST_F(SkyLightZombieScanTest, SweepOutOfBudgetResumesOnTheIdItHasNotLookedAt)
{
    // Where a sweep from 99000 runs out of budget: the first id it did not look at.
    sim.openWindow({.wid = 109, .pid = 501, .spaces = {12}, .element = sim::ElementKind::none});
    env.settle();
    seedState(99000, {109});
    SkyLight::startZombieScan(501, 0, {109});
    env.advance(0.75);
    const uint64_t stop = scanState().cursor;
    // The dialog placed at 99100 below has to fall inside the first sweep, before the stop.
    ASSERT_GT(stop, 99100u);

    // A dialog the sweep finds and rejects, and a live window right where it will stop.
    sim.openWindow({.wid = 111, .pid = 501, .spaces = {12}, .subrole = QStringLiteral("AXDialog"), .elementId = 99100})
        .openWindow({.wid = 108, .pid = 501, .spaces = {12}, .elementId = stop});
    env.settle();
    // Puts the cursor back to 99000, so the second pass covers the same ids as the measured one.
    withTables([](SkyLightState& s) { s.zombieScanStates[501] = {99000, {108, 111}, {}, 7, 0, 0}; });
    SkyLight::startZombieScan(501, 0, {108, 111});
    env.advance(2.0);
    EXPECT_TRUE(isRegistered(501, 108));
    EXPECT_EQ(exhausted(), WidSet{111});
}

TEST_F(SkyLightZombieScanTest, WindowFoundAfterAPurgeEndsTheScanWithoutRegisteringOrDeclaring)
{
    sim.openWindow({.wid = 108, .pid = 501, .spaces = {12}, .elementId = 99500});
    env.settle();
    seedState(99000, {108});

    SkyLight::startZombieScan(501, 0, {108});
    withTables([](SkyLightState& s) { ++s.repairGenerations[501]; }); // purged before the sweep gets there
    env.advance(2.0);
    EXPECT_FALSE(isRegistered(501, 108));
    // The line is logged when the window is found, even though the changed repair generation then
    // bars the registration. A count of one shows that the scan ended there instead of finding it
    // again.
    EXPECT_EQ(env.log.matching(QStringLiteral("[SkyLight] brute-force 扫到未记名存活窗口，补记名保护 pid=501 wid=108")).size(), 1);
    EXPECT_THAT(exhausted(), IsEmpty());
    EXPECT_EQ(scanState().runningEpoch, 0u);

    EXPECT_EQ(begin(1, {108}), (Grant{2, 0})) << "still a suspect for the next request's scan";
}

TEST_F(SkyLightZombieScanTest, InventoryForgetsZombiesThatLeftTheListOrGotRegistered)
{
    withTables([](SkyLightState& s) {
        // Of the three zombies, 108 is passed below as registered and 109 is missing from the
        // listed windows, so only 107 may remain.
        s.zombieScanStates[501] = {0, {107, 108, 109}, {107, 108, 109}, 1, 0, 0};
        s.exhaustedZombies[501] = {107, 108, 109};
        s.exhaustedZombies[502] = {201};
    });
    const SkyLight::InventoryZombies found = withTables([](SkyLightState&) {
        return SkyLight::zombieWindowsForInventory(501, {108}, {107, 108});
    });
    EXPECT_EQ(found, (SkyLight::InventoryZombies{{107}, {107}}));
    EXPECT_EQ(scanState().deadWids, WidSet{107});
    EXPECT_EQ(exhausted(), WidSet{107});

    // With no window listed, 201 is forgotten too, which leaves the set of app 502 empty.
    const SkyLight::InventoryZombies none =
        withTables([](SkyLightState&) { return SkyLight::zombieWindowsForInventory(502, {}, {}); });
    EXPECT_EQ(none, SkyLight::InventoryZombies{});
    EXPECT_TRUE(withTables([](SkyLightState& s) { return !s.exhaustedZombies.count(502); })) << "an empty set is dropped";
}

} // namespace
} // namespace velmor
