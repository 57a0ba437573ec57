#include "InventoryTestWorld.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Inventory = SkyLight::OtherSpaceInventory;
using Inventories = std::map<int32_t, Inventory>;

class SkyLightInventoryRequestsTest : public test::InventoryTest {
protected:
    // The full window lists the builds asked for: one per build without a snapshot.
    int fullListCalls()
    {
        const auto calls = sim.recorder().calls("windowserver", "copyWindowInfo");
        return int(std::count_if(calls.begin(), calls.end(),
                                 [](const sim::CallRecord& c) { return c.arg("option").asUInt32() == 0u; }));
    }
    void purge(int32_t pid, uint32_t wid)
    {
        std::lock_guard lock(SkyLight::lock());
        SkyLight::purgeWindow(pid, wid);
    }
    std::optional<uint64_t> refreshMark(int32_t pid)
    {
        return withTables([pid](SkyLightState& s) -> std::optional<uint64_t> {
            auto it = s.inventoryRefreshMarks.find(pid);
            return it == s.inventoryRefreshMarks.end() ? std::nullopt : std::optional<uint64_t>(it->second);
        });
    }
};

TEST_F(SkyLightInventoryRequestsTest, RequestDeliversOnMainExactlyOnce)
{
    int calls = 0;
    bool onMain = false;
    Inventory result;
    SkyLight::requestInventory(501, [&](Inventory inventory) {
        ++calls;
        onMain = dispatch::isMainThread();
        result = std::move(inventory);
    });
    EXPECT_EQ(calls, 0) << "returns at once";
    env.settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(result.isAuthoritative);
    ASSERT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.windows[0].windowID, 102u);
}

TEST_F(SkyLightInventoryRequestsTest, PurgeOrRefreshBeforeDeliveryTurnsTheResultIntoNoInformation)
{
    std::optional<Inventory> purged;
    SkyLight::requestInventory(501, [&](Inventory inventory) { purged = std::move(inventory); });
    purge(501, 102);
    env.settle();
    EXPECT_EQ(purged, Inventory{});

    // A build that takes its time: a refresh request arrives while it runs, so it builds once more.
    sim.faults().setDefaultCost("windowserver", "copyWindowInfo", 0.1);
    sim.recorder().setTraceReads(true);
    std::optional<Inventory> rebuilt;
    SkyLight::requestInventory(501, [&](Inventory inventory) { rebuilt = std::move(inventory); });
    env.advance(0.05);
    SkyLight::requestInventoryRefresh(501);
    env.advance(5.0);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->isAuthoritative);
}

TEST_F(SkyLightInventoryRequestsTest, ManyAppsShareOneSnapshotAndGetOneEntryEach)
{
    std::optional<Inventories> none;
    SkyLight::inventories({}, nullptr, [&](Inventories values) { none = std::move(values); });
    EXPECT_FALSE(none);
    env.settle();
    EXPECT_EQ(none, Inventories{});

    auto snapshot = std::make_shared<const SkyLight::GlobalWindowSnapshot>(*SkyLight::globalWindowSnapshotSync());
    sim.recorder().setTraceReads(true);
    std::optional<Inventories> values;
    bool onMain = false;
    SkyLight::inventories({501, 502, 501}, snapshot, [&](Inventories v) {
        onMain = dispatch::isMainThread();
        values = std::move(v);
    });
    env.settle();
    ASSERT_TRUE(values);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(values->size(), 2u);
    EXPECT_TRUE(values->at(501).isAuthoritative);
    EXPECT_TRUE(values->at(502).isAuthoritative);
    EXPECT_EQ(fullListCalls(), 0) << "no build asks for the window list";
    EXPECT_EQ(sim.recorder().count("windowserver", "copySpacesForWindows"), 0);
}

// Builds asked for at once (a panel's re-pull, the refreshes at its close) share one window list;
// a build asked for after that list was read reads its own and sees what changed in between.
// (A refresh's later passes read lists of their own: the loop test above counts them.)
TEST_F(SkyLightInventoryRequestsTest, BuildsAskedForTogetherShareOneWindowListAndLaterOnesReadAgain)
{
    auto windowsOf = [](const Inventory& inventory) {
        std::vector<uint32_t> wids;
        for (const auto& window : inventory.windows) wids.push_back(window.windowID);
        return wids;
    };
    sim.recorder().setTraceReads(true);
    std::map<int32_t, Inventory> requested;
    std::optional<Inventories> many;
    for (int32_t pid : {501, 502})
        SkyLight::requestInventory(pid, [&requested, pid](Inventory inventory) { requested[pid] = std::move(inventory); });
    SkyLight::inventories({501, 502}, nullptr, [&](Inventories values) { many = std::move(values); });
    env.settle();
    EXPECT_EQ(fullListCalls(), 1);
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_TRUE(requested[501].isAuthoritative);
    EXPECT_THAT(windowsOf(requested[501]), ElementsAre(102u));
    EXPECT_THAT(windowsOf(requested[502]), IsEmpty());
    ASSERT_TRUE(many);
    EXPECT_EQ(many->at(501), requested[501]);

    sim.moveToSpaces(201, {12});
    env.settle();
    requested.clear();
    SkyLight::requestInventory(502, [&](Inventory inventory) { requested[502] = std::move(inventory); });
    env.settle();
    EXPECT_EQ(fullListCalls(), 2);
    EXPECT_THAT(windowsOf(requested[502]), ElementsAre(201u));
}

TEST_F(SkyLightInventoryRequestsTest, RefreshLoopRunsThreePassesWhileUnresolvedWindowsMayStillBeFound)
{
    // 103 lives on the full-screen Space without an element: every sweep misses it.
    sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001);
    sim.close(103);
    sim.openWindow({.wid = 103, .pid = 501, .spaces = {13}, .element = sim::ElementKind::none});
    env.settle();
    sim.recorder().setTraceReads(true);

    SkyLight::requestInventoryRefresh(501);
    EXPECT_EQ(refreshMark(501), 0u);
    env.advance(10.0);
    EXPECT_EQ(fullListCalls(), 3);
    EXPECT_FALSE(refreshMark(501)) << "the loop ended";
}

TEST_F(SkyLightInventoryRequestsTest, RefreshRequestsDuringALoopStartNoSecondLoopButAnotherRound)
{
    sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001);
    sim.recorder().setTraceReads(true);
    SkyLight::requestInventoryRefresh(501);
    SkyLight::requestInventoryRefresh(501);
    EXPECT_EQ(SkyLight::inventoryGeneration(501), 2u);
    env.advance(10.0);
    // Nothing stays unresolved once 103 is found, so the second pass is the token's and the last.
    EXPECT_EQ(fullListCalls(), 2);
    EXPECT_FALSE(refreshMark(501));
}

TEST_F(SkyLightInventoryRequestsTest, RefreshWhoseBuildIsNoInformationStopsAfterOnePass)
{
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all",
                      .answer = sim::FaultAnswer::none()});
    sim.recorder().setTraceReads(true);
    SkyLight::requestInventoryRefresh(501);
    env.advance(2.0);
    EXPECT_EQ(fullListCalls(), 1);
    EXPECT_FALSE(refreshMark(501));
}

// Refreshes asked for together (a reconcile's apps) read the list and each of their windows' Spaces
// once, ahead of the builds, on the CGS queue; a window whose Spaces cannot be read is left out as
// it would be by its own build, and the others are not.
TEST_F(SkyLightInventoryRequestsTest, RefreshesAskedForTogetherReadTheListAndTheirWindowsSpacesOnceAhead)
{
    sim.faults().setDefaultCost("ax", "createWithRemoteToken", 0.001);
    sim.faults().add({.service = "windowserver", .call = "copySpacesForWindows", .wid = 103,
                      .answer = sim::FaultAnswer::none()});
    sim.recorder().setTraceReads(true);
    SkyLight::requestInventoryRefreshes({501, 502});
    EXPECT_EQ(SkyLight::inventoryGeneration(501), 1u);
    EXPECT_EQ(SkyLight::inventoryGeneration(502), 1u);
    env.advance(10.0);
    EXPECT_EQ(fullListCalls(), 1);
    const QStringList spaceQueues = sim.recorder().queuesOf("windowserver", "copySpacesForWindows");
    EXPECT_EQ(spaceQueues.size(), 4) << "101, 102, 103 and 201, each once";
    for (const QString& queue : spaceQueues) EXPECT_EQ(queue, QStringLiteral("com.vorn.skyLight.cgs"));
    EXPECT_TRUE(isRegistered(501, 102));
    EXPECT_FALSE(isRegistered(501, 103));
    EXPECT_FALSE(refreshMark(501));
    EXPECT_FALSE(refreshMark(502));
}

} // namespace
} // namespace velmor
