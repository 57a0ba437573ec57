// The switcher's close confirmation as the window monitor answers it: a death marks the confirmation,
// a check that finds the window alive tries again 0.2 s later while its attempts last, and a timeout
// that finds it alive lands the close as failed.

#include "AppWindowMonitorTestWorld.h"

#include "switcher/AppWindowSwitcher.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

class AppWindowMonitorCloseConfirmationTest : public AppWindowMonitorTest {
protected:
    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }

    std::shared_ptr<CloseConfirmation> pending(uint32_t wid, bool effectFinished = true)
    {
        auto c = std::make_shared<CloseConfirmation>(
            CloseConfirmation{.windowID = wid, .pid = kMail, .effectFinished = effectFinished});
        switcher().windowCloser().stateForTesting().closeConfirmationInfos.push_back(c);
        return c;
    }

    // The check a successful press starts, with attempt 0.
    void check(const std::shared_ptr<CloseConfirmation>& c)
    {
        std::weak_ptr<CloseConfirmation> weak = c;
        AppWindowMonitor::shared().confirmCloseDeath(c->pid, c->windowID, [this, weak](bool dead) {
            switcher().windowCloser().handleCloseDeathVerdict(dead, weak, 0);
        });
    }

    int listReads()
    {
        int n = 0;
        for (const sim::CallRecord& r : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes")))
            if (r.arg(QStringLiteral("pid")).asInt32() == kMail) ++n;
        return n;
    }
};

TEST_F(AppWindowMonitorCloseConfirmationTest, WindowThatDiedResolvesOnceTheEffectHasFinished)
{
    startMonitor();
    // The destroy is not believed while the surface lingers on screen; the confirmation settles it.
    sim.close(102, {.linger = sim::Linger::onScreen});
    env.settle();
    const auto waiting = pending(102, false);
    check(waiting);
    env.settle();
    EXPECT_TRUE(waiting->windowDied);
    EXPECT_FALSE(waiting->resolved);
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101}));

    // A confirmation whose effect has finished resolves at the death.
    sim.close(101, {.linger = sim::Linger::onScreen});
    env.settle();
    const auto done = pending(101);
    check(done);
    env.settle();
    EXPECT_TRUE(done->resolved);
    EXPECT_EQ(switcher().windowCloser().state().closeConfirmationInfos.size(), 1u);
}

TEST_F(AppWindowMonitorCloseConfirmationTest, LiveWindowIsCheckedEvery200msWhileAttemptsLast)
{
    startMonitor();
    const auto c = pending(101);
    sim.recorder().traceReadsOf({QStringLiteral("ax.copyMultipleAttributes")});
    check(c);
    env.settle();
    EXPECT_EQ(listReads(), 1);
    env.advance(0.199);
    EXPECT_EQ(listReads(), 1);
    env.advance(0.001);
    EXPECT_EQ(listReads(), 2);
    env.advance(2.0);
    // Attempts 0 to 7: the check at the press and seven re-checks.
    EXPECT_EQ(listReads(), 8);
    EXPECT_FALSE(c->resolved);
}

TEST_F(AppWindowMonitorCloseConfirmationTest, TimeoutLandsALiveWindowsCloseAsFailedAndADeadOnesAsDied)
{
    startMonitor();
    const auto alive = pending(101);
    switcher().windowCloser().handleCloseConfirmationTimeout(alive);
    env.settle();
    EXPECT_TRUE(alive->resolved);
    EXPECT_FALSE(alive->windowDied);

    sim.close(102, {.linger = sim::Linger::onScreen});
    env.settle();
    const auto dead = pending(102);
    switcher().windowCloser().handleCloseConfirmationTimeout(dead);
    env.settle();
    EXPECT_TRUE(dead->windowDied);
    EXPECT_TRUE(dead->resolved);
    EXPECT_TRUE(switcher().windowCloser().state().closeConfirmationInfos.empty());
}

TEST_F(AppWindowMonitorCloseConfirmationTest, ConfirmationDroppedBeforeTheAnswerIsNotTouched)
{
    startMonitor();
    auto c = pending(101);
    switcher().windowCloser().handleCloseConfirmationTimeout(c);
    switcher().windowCloser().stateForTesting().closeConfirmationInfos.clear();
    std::weak_ptr<CloseConfirmation> weak = c;
    c.reset();
    env.settle();
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace velmor::test
