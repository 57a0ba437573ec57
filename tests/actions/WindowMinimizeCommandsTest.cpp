/*
 * Runs the minimize commands against a simulated Mail app and checks when each write goes out, on
 * which queue, and what is logged. A test sets the app's behaviour or a fault, queues commands,
 * advances the time and then reads the recorder. The commands run one at a time, so the write time
 * of a later command tells how long the one before it held the queue.
 */
#include "actions/WindowMinimizeCommands.h"

#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

// Mail (501) with 101, 102 and 103 on display 1. Every "AXMinimized" write is noted with its time,
// window and the handle object it went to.
class WindowMinimizeCommandsTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;

    WindowMinimizeCommandsTest()
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}});
        sim.launchApp({.pid = kMail, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        for (uint32_t wid : {101u, 102u, 103u}) sim.openWindow({.wid = wid, .pid = kMail});
        env.settle();
    }

    // Makes a handle from the window's remote token. The window has to be open at the call, since
    // both lookups are dereferenced; a test that needs a handle to a closed window takes it before
    // closing.
    ax::Element elementOf(uint32_t wid)
    {
        return *ax::createWithRemoteToken(ax::remoteToken(kMail, sim.window(wid)->elementId));
    }

    // The times of the "AXMinimized" = true writes on one window, from the start of the test.
    std::vector<double> minimizeWrites(uint32_t wid) const
    {
        std::vector<double> times;
        // Writes of false, as an un-minimize makes, are left out.
        for (const sim::CallRecord& call : sim.recorder().axWrites(wid))
            if (call.arg(QStringLiteral("attribute")).asString() == ax::kAXMinimizedAttribute &&
                call.arg(QStringLiteral("value")).asBool() == true)
                times.push_back(call.time - started);
        return times;
    }

    void setMinimize(sim::Honour honour)
    {
        // Replaces the app's whole behaviour: everything but the minimize answer goes back to its
        // default.
        sim::AppBehaviour behaviour;
        behaviour.minimize = honour;
        sim.setBehaviour(kMail, behaviour);
    }

    WindowMinimizeCommands& commands() { return WindowMinimizeCommands::shared(); }

    // Initialised before the constructor body runs, so the expected offsets near 0 hold only while
    // settling takes no measurable time.
    const double started = dispatch::uptime();
};

TEST_F(WindowMinimizeCommandsTest, MinimizesRunOneAfterAnotherEachConfirmedByItsTagWord)
{
    for (uint32_t wid : {101u, 102u, 103u}) commands().minimizeOnQueue(elementOf(wid), kMail, wid);
    env.advance(2);
    // Each command holds the queue for its write, the 300 ms check that sees bit 60, and 50 ms.
    EXPECT_THAT(minimizeWrites(101), ElementsAre(::testing::DoubleNear(0, 1e-3)));
    EXPECT_THAT(minimizeWrites(102), ElementsAre(::testing::DoubleNear(0.35, 1e-3)));
    EXPECT_THAT(minimizeWrites(103), ElementsAre(::testing::DoubleNear(0.70, 1e-3)));
    for (uint32_t wid : {101u, 102u, 103u}) EXPECT_TRUE(sim.window(wid)->minimized);
    // Three equal names also show that each window got a single write, with no retry among them.
    EXPECT_EQ(sim.recorder().queuesOf(QStringLiteral("ax"), QStringLiteral("setAttribute")),
              QStringList(3, QStringLiteral("com.velmor.minimize-commands")));
}

TEST_F(WindowMinimizeCommandsTest, AnIgnoredMinimizeIsRetriedOnceWithAFreshElementAfterBothChecks)
{
    setMinimize(sim::Honour::ignored);
    const ax::Element element = elementOf(101);
    std::vector<uint32_t> evicted;
    // Eviction is seen only through this handler, which notes the window of each element reported
    // as bad.
    SkyLight::setBadElementHandler([&](int32_t, uint32_t wid) { evicted.push_back(wid); });
    sim.recorder().traceReadsOf({QStringLiteral("ax.copyMultipleAttributes")});
    commands().minimizeOnQueue(element, kMail, 101);
    commands().minimizeOnQueue(elementOf(102), kMail, 102);
    env.advance(2);
    // The handler refers to the local list, so it must not outlive this test.
    SkyLight::setBadElementHandler(nullptr);

    const std::vector<double> writes = minimizeWrites(101);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_NEAR(writes[0], 0, 1e-3);
    // 300 + 200 ms of checks, then the eviction and 50 ms before the fresh element is resolved.
    EXPECT_GE(writes[1], 0.55 - 1e-9);
    // The lower bound is 0.3 + 0.2 + 0.05 s; this one leaves less than 50 ms for resolving the
    // fresh element.
    EXPECT_LT(writes[1], 0.6);
    // The behaviour applies to the whole app, so window 102 goes through the same eviction.
    EXPECT_THAT(evicted, ElementsAre(101u, 102u));
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 最小化写入未生效，驱逐坏元素并重试 wid=101"));
    // The tag word was readable and showed the window not minimized, which is a different case
    // from a missing word.
    EXPECT_FALSE(env.hasLog("最小化回查 tag 缺键"));
    EXPECT_TRUE(sim.recorder()
                    .queuesOf(QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes"))
                    .contains(QStringLiteral("com.vorn.skyLight.inventory.501")));
    // The next command waits for the retry and its 50 ms.
    ASSERT_EQ(minimizeWrites(102).size(), 2u);
    // Only 50 ms lie between the retry and the next command's write, so the second write is not
    // followed by another round of checks.
    EXPECT_NEAR(minimizeWrites(102)[0], writes[1] + 0.05, 1e-3);
}

TEST_F(WindowMinimizeCommandsTest, AFailedWriteGoesStraightToTheRetryWithoutChecks)
{
    // With `once` set, the fault hits the first write alone and the retry can succeed.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = ax::kAXMinimizedAttribute, .wid = 101,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete), .once = true});
    commands().minimizeOnQueue(elementOf(101), kMail, 101);
    env.advance(1);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] AXMinimized 写入返回失败 status=-25204 wid=101"));
    const std::vector<double> writes = minimizeWrites(101);
    ASSERT_EQ(writes.size(), 2u);
    // The first check would come 0.3 s after the write, so a retry within 0.1 s proves that the
    // checks were skipped.
    EXPECT_LT(writes[1], 0.1);
    EXPECT_TRUE(sim.window(101)->minimized);
    EXPECT_FALSE(env.hasLog("最小化写入未生效"));
}

TEST_F(WindowMinimizeCommandsTest, MissingTagWordsAreLoggedPerCheckAndCountAsNotTaken)
{
    // The query answers with an empty array, so no window has a tag word. The fault is not limited
    // to one call, and both check rounds meet it.
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("windowQuery"),
                      .answer = sim::FaultAnswer::of(platform::Value(platform::ValueArray{}))});
    commands().minimizeOnQueue(elementOf(101), kMail, 101);
    env.advance(1);
    const QStringList lines = env.logLines().filter(QStringLiteral("wid=101"));
    // Lines after the retry are allowed; the first three must come in this order.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[AppWindowSwitcher] 最小化回查 tag 缺键，状态未知 wid=101 轮=1")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[AppWindowSwitcher] 最小化回查 tag 缺键，状态未知 wid=101 轮=2")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[AppWindowSwitcher] 最小化写入未生效，驱逐坏元素并重试 wid=101")));
    // An unknown state is treated as a failed minimize: the write is repeated although nothing
    // here makes Mail ignore the first one.
    EXPECT_EQ(minimizeWrites(101).size(), 2u);
}

TEST_F(WindowMinimizeCommandsTest, ARetryWithoutAFreshElementGivesUpWithoutAWrite)
{
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = ax::kAXMinimizedAttribute, .wid = 101,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete), .once = true});
    // Taken while the window is open; after the close there is nothing left to resolve a fresh
    // element from, and the single failed write leads the command to that step.
    const ax::Element element = elementOf(101);
    sim.close(101);
    env.settle();
    commands().minimizeOnQueue(element, kMail, 101);
    env.advance(1);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 坏元素替换后未取到窗口，放弃最小化 wid=101"));
    // This line would report a failed write to a fresh element, and the command has to stop before
    // making one.
    EXPECT_FALSE(env.hasLog("新鲜元素最小化仍失败"));
}

TEST_F(WindowMinimizeCommandsTest, StateReadsWaitForTheQueuedCommandsAndAnswerOnMain)
{
    sim.openWindow({.wid = 104, .pid = kMail, .minimized = true});
    env.settle();
    sim.recorder().traceReadsOf({QStringLiteral("windowserver.windowQuery")});
    commands().minimizeOnQueue(elementOf(101), kMail, 101);
    commands().unminimizeOnQueue(elementOf(104));
    std::optional<WindowMinimizeCommands::MinimizedStates> states;
    double answeredAt = -1;
    bool onMain = false;
    // Window 999 was never opened, which tests how the answer treats an unknown id.
    commands().readMinimizedStates({101, 102, 104, 999}, [&](WindowMinimizeCommands::MinimizedStates s) {
        states = std::move(s);
        answeredAt = dispatch::uptime() - started;
        onMain = dispatch::isMainThread();
    });
    // The two advances bracket the expected 0.65 s: nothing at 0.649 s, the answer by 0.651 s.
    env.advance(0.649);
    EXPECT_FALSE(states.has_value());
    env.advance(0.002);
    ASSERT_TRUE(states.has_value());
    // The minimize holds the queue 350 ms, the un-minimize follows, the read comes 300 ms later.
    EXPECT_NEAR(answeredAt, 0.65, 1e-3);
    EXPECT_TRUE(onMain);
    // The unknown 999 is left out instead of being reported as false. Window 104 reads false
    // because its un-minimize ran before the read.
    EXPECT_EQ(*states, (WindowMinimizeCommands::MinimizedStates{{101, true}, {102, false}, {104, false}}));
    const QStringList queries = sim.recorder().queuesOf(QStringLiteral("windowserver"), QStringLiteral("windowQuery"));
    ASSERT_FALSE(queries.isEmpty());
    // The minimize makes a query of its own for its check, so the last one is the state read.
    EXPECT_EQ(queries.back(), QStringLiteral("com.velmor.minimize-verification"));
}

} // namespace
} // namespace velmor::test
