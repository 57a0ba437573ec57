/*
 * Tests the checks with which the tutorial confirms that a switch, minimize or close really
 * happened. A check polls the simulated window or app on the virtual clock and ends by completing
 * its step, by timing out, or without effect when its step is already over. The tests advance to
 * just before and just after the expected moment, which pins down the polling interval as well as
 * the result. Progress is read from the selection, the controller's phases and the log.
 */
#include "TutorialStepWorld.h"

#include "platform/defaults/Defaults.h"
#include "platform/sim/Faults.h"

namespace velmor::test {
namespace {

class FirstLaunchHintConfirmationTest : public TutorialStepTest {
protected:
    // Finds the accessibility element by asking each of Mail's windows for its number. That uses
    // the same getWindow call a fault can be set on, so fetch the element before calling
    // failWindowNumberOnce, or the lookup uses up the fault. Without a match the test is marked as
    // failed and an empty element returned.
    ax::Element elementOf(uint32_t wid)
    {
        const ax::AttributeResult windows = ax::copyAttribute(ax::createApplication(kMail), QStringLiteral("AXWindows"));
        if (const auto list = windows.value.asArray())
            for (const platform::Value& value : *list)
                if (const std::optional<ax::Element> element = value.asElement(); element && ax::getWindow(*element).wid == wid)
                    return *element;
        ADD_FAILURE() << "no element for " << wid;
        return {};
    }
    // Makes the next getWindow call for this window fail with -25200; later calls answer normally
    // again.
    void failWindowNumberOnce(uint32_t wid)
    {
        sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("getWindow"), .wid = wid,
                          .answer = sim::FaultAnswer::ofStatus(-25200), .once = true});
    }
    int completions(int step) const
    {
        // The space after the number is part of the pattern, so step=1 would not also count a
        // step=10.
        return int(tutorialLog().filter(QStringLiteral("学习步骤完成 step=%1 ").arg(step)).size());
    }
};

TEST_F(FirstLaunchHintConfirmationTest, AMinimizeCheckSucceedsOnceTheWindowReportsMinimized)
{
    // The window is minimized at 0.32. At 0.44 the step still stands and at 0.46 it is done, which
    // fits checks every 0.15 seconds: the one at 0.30 came too early and the one at 0.45 sees it.
    toStep(FirstLaunchStep::minimize);
    controller().verifyMinimize(elementOf(101), std::nullopt);
    env.advance(0.32);
    sim.minimize(101);
    env.advance(0.12);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
    env.advance(0.02);
    EXPECT_EQ(step(), FirstLaunchStep::close);
}

TEST_F(FirstLaunchHintConfirmationTest, AMinimizeNeverSeenTimesOutNamingAnUnreadableWindowNil)
{
    toStep(FirstLaunchStep::minimize);
    // The element is fetched first, so the fault is left for verifyMinimize, which then has no
    // number to log and writes nil.
    const ax::Element window = elementOf(101);
    failWindowNumberOnce(101);
    controller().verifyMinimize(window, std::nullopt);
    env.advance(1.49);
    EXPECT_FALSE(logged(QStringLiteral("第3步最小化确认超时")));
    env.advance(0.02);
    EXPECT_TRUE(logged(QStringLiteral("第3步最小化确认超时 wid=nil，等待用户重试")));
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
}

TEST_F(FirstLaunchHintConfirmationTest, ACloseWithANumberEndsAtTheFirstCheckAfterTheWindowLeavesTheList)
{
    toStep(FirstLaunchStep::close);
    controller().verifyClose(elementOf(101), 101);
    // The window closes at 0.5, between two checks. The step is still open at 0.59 and complete at
    // 0.61, so the check at 0.6 ends it.
    env.advance(0.5);
    sim.close(101);
    env.advance(0.09);
    EXPECT_EQ(step(), FirstLaunchStep::close);
    env.advance(0.02);
    EXPECT_TRUE(selection().completedAllSteps());
    EXPECT_TRUE(logged(QStringLiteral("学习步骤完成 step=4 全部完成=true")));
}

TEST_F(FirstLaunchHintConfirmationTest, AWindowStillListedIsGivenUpAfterThirtyChecksAndItsPhaseCleared)
{
    // Mail answers the close button with a sheet: the window stays listed.
    sim::AppBehaviour behaviour = sim.app(kMail)->behaviour;
    behaviour.closeHonoured = false;
    sim.setBehaviour(kMail, behaviour);
    toStep(FirstLaunchStep::close);
    armWithPanel();
    pressActionKey(kW);
    ASSERT_TRUE(controller().closePhase());
    // The number is copied now because the time-out clears the phase that holds it.
    const uint32_t wid = *controller().closePhase()->windowID;
    releaseTutorialKey();
    ASSERT_EQ(controller().runningConfirmations().size(), 1u);
    // Thirty checks 0.15 seconds apart end at 4.5, so 4.49 is just before the time-out and 4.51
    // just after it.
    env.advance(4.49);
    EXPECT_FALSE(logged(QStringLiteral("第4步关闭确认超时")));
    env.advance(0.02);
    EXPECT_TRUE(logged(QStringLiteral("第4步关闭确认超时 wid=%1，等待用户重试").arg(wid)));
    EXPECT_EQ(step(), FirstLaunchStep::close);
    EXPECT_FALSE(controller().closePhase());
}

TEST_F(FirstLaunchHintConfirmationTest, ACloseWithoutANumberWatchesTheTutorialAppsFocusedWindow)
{
    toStep(FirstLaunchStep::close);
    const std::optional<ax::Element> focused = FirstLaunchHintController::pendingWindow(*workspace::runningApplication(kMail));
    ASSERT_TRUE(focused);
    const uint32_t wid = ax::getWindow(*focused).wid;
    // The number was read above, before the fault is set. The fault then leaves the check without
    // a number, so it has to compare the focused window instead.
    failWindowNumberOnce(wid);
    controller().verifyClose(*focused, std::nullopt);
    // The same window still focused: not gone.
    env.advance(0.6);
    EXPECT_EQ(step(), FirstLaunchStep::close);
    sim.close(wid);
    env.advance(0.3);
    EXPECT_TRUE(selection().completedAllSteps());
}

// The mend of stale confirmations: a check outliving its step ends without effect.
TEST_F(FirstLaunchHintConfirmationTest, ASwitchCheckStillPollingWhenEscFinishesStepTwoDoesNotFinishStepThree)
{
    defaults::set(QStringLiteral("switcher.autoConfirmOnRelease"), platform::Value(false));
    toStep(FirstLaunchStep::switchApp);
    holdTutorialKey();
    releaseTutorialKey();
    postEscapeCancel();
    env.advance(0.35);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
    // This is the event the old switch check was waiting for, but step two is already over. The
    // 1.5 seconds that follow also take it past its time limit, so neither a late success nor a
    // time-out may show in the log.
    sim.activateApp(kMail);
    env.advance(1.5);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
    EXPECT_EQ(completions(2), 1);
    EXPECT_EQ(completions(3), 0);
    EXPECT_FALSE(logged(QStringLiteral("第2步切换确认超时")));
    EXPECT_TRUE(controller().runningConfirmations().empty());
}

TEST_F(FirstLaunchHintConfirmationTest, TwoOverlappingMinimizeChecksCompleteStepThreeOnce)
{
    toStep(FirstLaunchStep::minimize);
    controller().verifyMinimize(elementOf(101), 101);
    env.advance(0.1);
    controller().verifyMinimize(elementOf(101), 101);
    // Both checks find the window minimized. If the second also counted, it would complete the
    // close step too and end the tutorial.
    sim.minimize(101);
    env.advance(1.6);
    EXPECT_EQ(completions(3), 1);
    EXPECT_EQ(step(), FirstLaunchStep::close);
    EXPECT_FALSE(selection().completedAllSteps());
}

TEST_F(FirstLaunchHintConfirmationTest, ATimeOutLeavesAPhaseANewerAttemptArmed)
{
    toStep(FirstLaunchStep::minimize);
    controller().verifyMinimize(elementOf(101), 101);
    env.advance(1.0);
    // A new attempt begins at 1.0, while the first check is still running. That check times out
    // before 1.6 and must log it without clearing the phase or the pressed key of the new attempt.
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    env.advance(0.6);
    EXPECT_TRUE(logged(QStringLiteral("第3步最小化确认超时 wid=101，等待用户重试")));
    ASSERT_TRUE(controller().minimizePhase());
    EXPECT_TRUE(selection().isMainKeyPressed());
}

} // namespace
} // namespace velmor::test
