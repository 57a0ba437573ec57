/*
 * Sends simulated mouse-ups to the drop monitor and moves a simulated clock to see when it reports
 * a change. A drop inside the Dock's frame starts a delay of one second, and a further drop starts
 * it again. Drops use server coordinates, with y growing downward, while the cached frame is in
 * screen coordinates, with y growing upward.
 */
#include "launcher/DockDropMonitor.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/sim/EventsBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

// One display of 1440×900; the Dock's list, in server coordinates, is the band y 830…900 unless
// a test moves it.
class DockDropMonitorTest : public test::SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({});
        env.settle();
    }

    sim::EventsBackend& input() { return sim.events(); }
    void dropAt(double x, double y) { input().mouseUp({x, y}); }
    int globalMonitors()
    {
        int n = 0;
        for (const auto& m : input().monitors()) n += m.global ? 1 : 0;
        return n;
    }

    // Declared before the monitor, so the counter its callback writes to outlives it.
    int changes = 0;
    DockDropMonitor monitor{[this] { ++changes; }, 1.0};
};

TEST_F(DockDropMonitorTest, DropsOverTheDockLeadToOneChangeASecondAfterTheLast)
{
    monitor.start();
    dropAt(100, 850);
    env.advance(0.25);
    dropAt(300, 850);
    env.advance(0.25);
    dropAt(500, 899);
    // The last drop falls at 0.5 s, so the change is due at 1.5 s; this stops at 1.499 s.
    env.advance(0.999);
    EXPECT_EQ(changes, 0);
    env.advance(0.001);
    EXPECT_EQ(changes, 1);
    env.advance(5);
    EXPECT_EQ(changes, 1);
}

TEST_F(DockDropMonitorTest, AMouseUpOutsideTheDockSchedulesNothing)
{
    monitor.start();
    dropAt(100, 400);
    // One point above the band, which begins at 830.
    dropAt(100, 829);
    env.advance(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(env.time.pendingTaskCount(), 0u);
}

TEST_F(DockDropMonitorTest, TheFrameComesFromTheDockListAndIsKeptUntilTheScreensChange)
{
    sim.setDockFrame(platform::ServerRect{400, 820, 600, 80});
    monitor.start();
    dropAt(100, 850); // outside the list's frame
    env.advance(2);
    EXPECT_EQ(changes, 0);
    // Flipped on a display 900 high: 900 - 820 - 80 gives y 0.
    EXPECT_EQ(monitor.cachedDockFrame, (platform::ScreenRect{400, 0, 600, 80}));

    sim.setDockFrame(platform::ServerRect{0, 820, 1440, 80});
    dropAt(100, 850);
    env.advance(2);
    EXPECT_EQ(changes, 0) << "the cached frame still holds";

    // Only the visible area changes, yet that is enough to discard the cached frame; the next drop
    // then reads the wide one.
    sim.setDisplayFrame(1, {0, 0, 1440, 900}, platform::ServerRect{0, 25, 1440, 800});
    env.settle();
    EXPECT_FALSE(monitor.cachedDockFrame);
    dropAt(100, 850);
    env.advance(1);
    EXPECT_EQ(changes, 1);
}

TEST_F(DockDropMonitorTest, WithoutTrustTheBottomBandOfThePointersScreenIsTheDock)
{
    sim.setTrusted(false);
    monitor.start();
    dropAt(700, 811); // 89 points above the bottom
    env.advance(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(monitor.cachedDockFrame, (platform::ScreenRect{0, 0, 1440, 90}));
    // 91 points above the bottom, just outside the band of 90.
    dropAt(700, 809);
    env.advance(1);
    EXPECT_EQ(changes, 1);
}

TEST_F(DockDropMonitorTest, StoppingCancelsThePendingChangeAndStartingTwiceInstallsOnce)
{
    monitor.start();
    monitor.start();
    EXPECT_EQ(globalMonitors(), 1);
    dropAt(100, 850);
    env.advance(0.5);
    monitor.stop();
    // Reaches 1.5 s, past the 1 s at which the cancelled change was due.
    env.advance(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(globalMonitors(), 0);
    // The cached frame survives a stop and a start.
    EXPECT_TRUE(monitor.cachedDockFrame);
    monitor.start();
    dropAt(100, 850);
    env.advance(1);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace velmor
