/*
 * Checks the two tools other tests rely on to provoke and observe platform calls, and then the
 * ready-made demo world. A fault is matched against a call by whichever fields it sets, and it can
 * replace the answer, add simulated time, or both. The recorder logs writes by default and reads
 * on request, along with the queue they ran on. Both belong to the simulator and keep their state
 * between calls, so the tests clear them between steps.
 */
#include "platform/ax/Accessibility.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/AxBackend.h"
#include "platform/sim/DemoWorld.h"
#include "platform/windowserver/WindowServer.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using platform::Value;
using sim::Fault;
using sim::FaultAnswer;

class SimFaultsTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay().addSpace();
        sim.launchApp({.pid = 501, .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Inbox")})
            .openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Draft")});
        env.settle();
    }

    // The element is always tied to pid 501, the one app launched in SetUp, so it does not suit
    // windows of other apps.
    static ax::Element window(uint64_t elementId) { return sim::AxBackend::makeElement(501, elementId); }
    // Takes a window id and looks up the matching accessibility element id, as the two are
    // separate numbers. The window must exist, because the lookup result is dereferenced
    // unchecked.
    ax::Status title(uint32_t wid) { return ax::copyAttribute(window(sim.window(wid)->elementId), ax::kAXTitleAttribute).status; }
};

TEST_F(SimFaultsTest, OnceFaultsHitTheNextCallOnlyAndOthersStay)
{
    struct Case {
        const char* name;
        bool once;
        std::vector<ax::Status> expected;
    };
    for (const Case& c : {Case{"once", true, {-25204, 0, 0}}, Case{"for good", false, {-25204, -25204, -25204}}}) {
        SCOPED_TRACE(c.name);
        // Starts each case without leftovers, so the expected list depends on that case's fault
        // alone.
        sim.faults().clear();
        // No service is named, so the call name and the window id do the matching. The window id
        // is what keeps window 102 out of it.
        sim.faults().add({.call = QStringLiteral("copyAttribute"), .wid = 101, .answer = FaultAnswer::ofStatus(-25204),
                          .once = c.once});
        std::vector<ax::Status> got;
        for (int i = 0; i < 3; ++i) got.push_back(title(101));
        // With once set, the first read uses up the fault and the other two succeed. Without it,
        // all three reads fail.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(title(102), 0) << "another window is not hit";
    }
}

TEST_F(SimFaultsTest, FaultedWriteHasNoEffectAndCostOnlyFaultKeepsTheAnswer)
{
    const ax::Element inbox = window(sim.window(101)->elementId);
    // A faulted answer stands in for the call itself, even when its status is 0. The caller is
    // told the write succeeded while the window stays as it was, which is how an app that ignores
    // a request can be imitated.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = ax::kAXMinimizedAttribute, .answer = FaultAnswer::ofStatus(0), .once = true});
    EXPECT_EQ(ax::setAttribute(inbox, ax::kAXMinimizedAttribute, Value(true)), 0);
    EXPECT_FALSE(sim.window(101)->minimized);

    // With no answer given, the real title still comes back and only the clock moves. The uptime
    // is simulated, so the difference is exactly 0.25 and does not depend on the machine.
    sim.faults().add({.pid = 501, .cost = 0.25});
    const double before = dispatch::uptime();
    EXPECT_EQ(ax::copyAttribute(inbox, ax::kAXTitleAttribute).value, Value(QStringLiteral("Inbox")));
    EXPECT_DOUBLE_EQ(dispatch::uptime() - before, 0.25);

    // Clearing by pid removes the fault that names it. The list is then empty because the once
    // fault above was already used up by its write.
    sim.faults().clear({.pid = 501});
    EXPECT_TRUE(sim.faults().active().empty());
}

TEST_F(SimFaultsTest, RecorderNotesTheCallingQueueAndReadsOnlyWhenTraced)
{
    const ax::Element inbox = window(sim.window(101)->elementId);
    ax::performAction(inbox, ax::kAXRaiseAction);
    ax::copyAttribute(inbox, ax::kAXTitleAttribute);
    // The read was made but not logged, since tracing of reads is off by default. The raise before
    // it is logged as a write and is checked further down.
    EXPECT_EQ(sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("copyAttribute")).size(), 0u);

    sim.recorder().setTraceReads(true);
    const dispatch::Queue cgs = dispatch::queue(QStringLiteral("com.vorn.skyLight.cgs"));
    // The same read is made three ways: asynchronously on the queue, synchronously on it, and
    // directly from the main queue. The settle call makes the asynchronous one run first, which
    // fixes the order expected below.
    cgs.async([] { windowserver::copyManagedDisplaySpaces(windowserver::mainConnectionID()); });
    env.settle();
    cgs.sync([] { windowserver::copyManagedDisplaySpaces(windowserver::mainConnectionID()); });
    windowserver::copyManagedDisplaySpaces(windowserver::mainConnectionID());

    EXPECT_THAT(sim.recorder().queuesOf(QStringLiteral("ax"), QStringLiteral("performAction")),
                ::testing::ElementsAre(QStringLiteral("main")));
    EXPECT_THAT(sim.recorder().queuesOf(QStringLiteral("windowserver"), QStringLiteral("copyManagedDisplaySpaces")),
                ::testing::ElementsAre(QStringLiteral("com.vorn.skyLight.cgs"), QStringLiteral("com.vorn.skyLight.cgs"),
                                       QStringLiteral("main")));
    // The action was sent to an element, yet it is found by window id, so the recorder links the
    // two. The title reads on the same window are not counted as writes.
    const auto raise = sim.recorder().axWrites(101);
    ASSERT_EQ(raise.size(), 1u);
    EXPECT_EQ(raise[0].arg(QStringLiteral("action")).asString(), ax::kAXRaiseAction);
    EXPECT_EQ(raise[0].result, Value(0));

    // Tracing only some reads leaves the others out; writes are recorded whatever the filter.
    sim.recorder().clear();
    // Filter entries are written as the service, a dot and the call name. The log was cleared just
    // before, so the counts below cover these three calls alone.
    sim.recorder().traceReadsOf({QStringLiteral("ax.copyAttribute")});
    ax::copyAttribute(inbox, ax::kAXTitleAttribute);
    windowserver::copyManagedDisplaySpaces(windowserver::mainConnectionID());
    ax::performAction(inbox, ax::kAXRaiseAction);
    EXPECT_EQ(sim.recorder().count(QStringLiteral("ax"), QStringLiteral("copyAttribute")), 1);
    EXPECT_EQ(sim.recorder().count(QStringLiteral("windowserver"), QStringLiteral("copyManagedDisplaySpaces")), 0);
    EXPECT_EQ(sim.recorder().axWrites(101).size(), 1u);

    // A recorder that keeps nothing still tells its listeners.
    int heard = 0;
    const int token = sim.recorder().addListener([&](const sim::CallRecord&) { ++heard; });
    // The log still held entries at this point, and it is expected to be empty at the end, so
    // switching this off must drop the old entries as well as keep new ones out.
    sim.recorder().setKeepsEntries(false);
    ax::performAction(inbox, ax::kAXRaiseAction);
    sim.recorder().removeListener(token);
    EXPECT_EQ(heard, 1);
    EXPECT_THAT(sim.recorder().calls(), ::testing::IsEmpty());
}

TEST(SimDemoWorldTest, DemoWorldHasWindowsOnTwoSpacesOfOneDisplay)
{
    test::SimEnvironment env;
    sim::DemoWorld::populate(env.sim);
    const sim::World world = env.sim.world();
    ASSERT_EQ(world.displays.size(), 1u);
    EXPECT_EQ(world.displays[0].frame, (platform::ServerRect{0, 0, 1440, 900}));
    EXPECT_EQ(world.displays[0].spaces.size(), 2u);
    // A window can be on several spaces, so the ids are gathered in a set, which counts each space
    // once. Two ids mean the windows are not all on the same space.
    std::set<uint64_t> spaces;
    for (const sim::Window& w : world.windows) spaces.insert(w.spaces.begin(), w.spaces.end());
    EXPECT_EQ(spaces.size(), 2u);
    EXPECT_TRUE(world.activePid.has_value());
}

} // namespace
} // namespace velmor
