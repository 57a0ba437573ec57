/*
 * Drives the tutorial controller through its four steps with simulated keys, notifications and
 * time, then checks the selection, the recorded switcher calls and the log. Some tests send keys
 * through the event system, others call the controller's handlers directly to see whether a key is
 * consumed. In steps two to four a key first arms or performs an action, and letting the modifiers
 * go starts a timed check that may finish the step. Time moves only by env.advance(), so the
 * values on either side of a deadline are exact, and env.settle() must run before queued work can
 * be seen.
 */
#include "TutorialStepWorld.h"

#include "platform/defaults/Defaults.h"
#include "platform/events/EventTypes.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/PanelReflow.h"

namespace velmor::test {
namespace {

class FirstLaunchHintStepsTest : public TutorialStepTest {};

TEST_F(FirstLaunchHintStepsTest, CommandTabTapLightsTheKeyAndLettingCommandGoCompletesStepOne)
{
    // Letting go before the key was taken does nothing.
    keys().pressModifiers(events::kCommandFlag);
    // Releasing Command completes step one only if Tab was intercepted while it was held, so this
    // bare press and release must leave the step alone.
    keys().releaseModifiers(events::kCommandFlag);
    env.settle();
    EXPECT_EQ(step(), FirstLaunchStep::allAppsHotkey);

    keys().pressModifiers(events::kCommandFlag);
    env.settle();
    // The tap's notification without "isPressed" counts as pressed.
    notifications::defaultCenter().post(kAllAppsCommandTabIntercepted);
    env.settle();
    EXPECT_TRUE(controller().isAllAppsTriggerDown());
    EXPECT_TRUE(selection().isAllAppsMainKeyPressed());
    // An explicit false acts as the key-up: it turns the highlight off but does not finish the
    // step, which waits for Command to be released.
    notifications::defaultCenter().post(kAllAppsCommandTabIntercepted, platform::Value(),
                                        {{QStringLiteral("isPressed"), platform::Value(false)}});
    env.settle();
    EXPECT_FALSE(selection().isAllAppsMainKeyPressed());
    // With Command-Tab the controller only follows the notification and does not call the switcher
    // itself, unlike the Control-Tab case below, which expects one call.
    EXPECT_EQ(count(QStringLiteral("handleAllAppsHotkeyPressed")), 0);

    // Puts another application in front, so that the tutorial's return to the front can be
    // observed.
    sim.activateApp(kNotes);
    keys().releaseModifiers(events::kCommandFlag);
    env.settle();
    EXPECT_EQ(step(), FirstLaunchStep::switchApp);
    EXPECT_TRUE(logged(QStringLiteral("学习步骤完成 step=1 全部完成=false")));
    // The return is due 0.2 s after the step completes: at 0.19 s the app is still inactive, and
    // the last 0.01 s brings it and its panel forward.
    env.advance(0.19);
    EXPECT_FALSE(workspace::own::isActive());
    env.advance(0.01);
    EXPECT_TRUE(workspace::own::isActive());
    EXPECT_TRUE(controller().panel()->panel().isKeyWindow());
}

TEST_F(FirstLaunchHintStepsTest, ControlTabIsTakenByTheKeyMonitorsAndTheTapNotificationIgnored)
{
    // Once the hot key is no longer Command-Tab, an interception of that combination does not
    // concern the tutorial, so the notification must not mark the trigger as down.
    defaults::set(QStringLiteral("switcher.allAppsHotkey.modifiers"), platform::Value(int64_t(events::kControlFlag)));
    notifications::defaultCenter().post(kAllAppsCommandTabIntercepted);
    env.settle();
    EXPECT_FALSE(controller().isAllAppsTriggerDown());

    keys().pressModifiers(events::kControlFlag);
    keys().keyDown(kTab);
    env.settle();
    EXPECT_EQ(count(QStringLiteral("handleAllAppsHotkeyPressed")), 1);
    EXPECT_TRUE(selection().isAllAppsMainKeyPressed());
    // The key-up is passed to the switcher as well, but the step waits for Control to go up.
    keys().keyUp(kTab);
    env.settle();
    EXPECT_EQ(count(QStringLiteral("handleTriggerKeyUp")), 1);
    keys().releaseModifiers(events::kControlFlag);
    env.settle();
    EXPECT_EQ(step(), FirstLaunchStep::switchApp);
}

TEST_F(FirstLaunchHintStepsTest, StepTwoCallsTheSwitcherOnceAndChecksOnlyWhenTheModifiersGoUp)
{
    // With this off, releasing the keys does not bring Mail forward, so the test decides by itself
    // when the switch happens.
    defaults::set(QStringLiteral("switcher.autoConfirmOnRelease"), platform::Value(false));
    toStep(FirstLaunchStep::switchApp);
    holdTutorialKey();
    EXPECT_EQ(count(QStringLiteral("handleAppHotkeyPressed")), 1);
    EXPECT_TRUE(selection().isMainKeyPressed());
    // The held letter repeats: consumed, no further call.
    env.advance(1.0);
    EXPECT_EQ(count(QStringLiteral("handleAppHotkeyPressed")), 1);
    // The last argument marks a repeat. It is consumed although it triggers nothing, so the held
    // letter does not reach other handlers.
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag, true)));

    keys().keyUp(kOne);
    env.settle();
    EXPECT_EQ(count(QStringLiteral("handleTriggerKeyUp")), 1);
    // The letter going up starts no check while Option is still held.
    EXPECT_TRUE(controller().runningConfirmations().empty());

    keys().releaseModifiers(events::kOptionFlag);
    env.settle();
    ASSERT_EQ(controller().runningConfirmations().size(), 1u);
    // Mail comes to the front 1.0 s later: the seventh check (1.05 s) sees it.
    env.advance(1.0);
    sim.activateApp(kMail);
    // Checks run every 0.15 s, and 7 × 0.15 = 1.05. At 1.04 s the seventh has not run, at 1.06 s
    // it has.
    env.advance(0.04);
    EXPECT_EQ(step(), FirstLaunchStep::switchApp);
    env.advance(0.02);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
    EXPECT_TRUE(logged(QStringLiteral("学习步骤完成 step=2 全部完成=false")));
    // The step is already complete, but the app waits another 0.2 s before coming back to the
    // front.
    EXPECT_FALSE(workspace::own::isActive());
    env.advance(0.2);
    EXPECT_TRUE(workspace::own::isActive());
}

TEST_F(FirstLaunchHintStepsTest, StepTwoGivesUpAfterTenChecksAndStaysCurrent)
{
    defaults::set(QStringLiteral("switcher.autoConfirmOnRelease"), platform::Value(false));
    toStep(FirstLaunchStep::switchApp);
    holdTutorialKey();
    releaseTutorialKey();
    // Ten checks at 0.15 s end at 1.5 s, so the timeout is not yet logged at 1.49 s and is logged
    // at 1.51 s.
    env.advance(1.49);
    EXPECT_FALSE(logged(QStringLiteral("第2步切换确认超时")));
    env.advance(0.02);
    EXPECT_TRUE(logged(QStringLiteral("第2步切换确认超时 bundleID=com.example.mail，等待用户继续")));
    EXPECT_EQ(step(), FirstLaunchStep::switchApp);
    // The finished check has to remove itself, while the step stays current so the user can try
    // again.
    EXPECT_TRUE(controller().runningConfirmations().empty());
}

TEST_F(FirstLaunchHintStepsTest, StepThreeMinimizesTheHighlightedCardAndTheReleaseConfirmsIt)
{
    toStep(FirstLaunchStep::minimize);
    // The action key without the hot key first is not ours.
    EXPECT_FALSE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kGrave, events::kOptionFlag)));

    armWithPanel();
    ASSERT_TRUE(controller().minimizePhase());
    EXPECT_EQ(controller().minimizePhase()->kind, FirstLaunchHintController::ActionPhase::Case::armed);
    // Read before the action key, because minimizing may move the highlight; the phase must name
    // the window highlighted at the press.
    const uint32_t highlighted = *switcher().panelReflow().selectedWindowID();

    pressActionKey(kGrave);
    EXPECT_EQ(count(QStringLiteral("minimizeSelectedWindow")), 1);
    ASSERT_TRUE(controller().minimizePhase());
    EXPECT_EQ(controller().minimizePhase()->kind, FirstLaunchHintController::ActionPhase::Case::actioned);
    EXPECT_EQ(controller().minimizePhase()->windowID, highlighted);
    EXPECT_TRUE(selection().isMinimizeKeyPressed());

    releaseTutorialKey();
    // Releasing ends the phase at once, while the check goes on by itself and completes the step
    // later.
    EXPECT_FALSE(controller().minimizePhase());
    env.advance(1.5);
    EXPECT_EQ(step(), FirstLaunchStep::close);
    EXPECT_TRUE(logged(QStringLiteral("学习步骤完成 step=3 全部完成=false")));
}

TEST_F(FirstLaunchHintStepsTest, LettingGoAfterOnlyTheHotKeyDropsTheArmedPhaseWithoutACheck)
{
    // Only an actioned phase leads to a check. Here the phase is still armed when the keys go up,
    // so there is nothing to confirm.
    toStep(FirstLaunchStep::minimize);
    armWithPanel();
    releaseTutorialKey();
    EXPECT_FALSE(controller().minimizePhase());
    EXPECT_TRUE(controller().runningConfirmations().empty());
    EXPECT_FALSE(selection().isMainKeyPressed());
}

TEST_F(FirstLaunchHintStepsTest, WithoutPanelOrWindowTheActionKeyKeepsTheStepArmed)
{
    toStep(FirstLaunchStep::minimize);
    // Minimizes both of Mail's windows, leaving the fall-back without a target.
    sim.minimize(101).minimize(102);
    env.settle();
    // The switcher shows no panel and Mail has no usable window.
    armWithoutPanel();
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kGrave, events::kOptionFlag)));
    EXPECT_TRUE(logged(QStringLiteral("第3步最小化键命中但无目标窗 visible=false，保持 armed 等待重试")));
    ASSERT_TRUE(controller().minimizePhase());
    // A press without a target is consumed but does not count as the action; staying armed lets
    // the same hold of the hot key try again.
    EXPECT_EQ(controller().minimizePhase()->kind, FirstLaunchHintController::ActionPhase::Case::armed);
}

// The fall-back acts only on the tutorial app: another app in front, no panel, leaves it alone.
TEST_F(FirstLaunchHintStepsTest, TheFallBackWindowIsTheTutorialAppsEvenWithAnotherAppInFront)
{
    toStep(FirstLaunchStep::close);
    sim.activateApp(kNotes);
    env.settle();
    ASSERT_TRUE(controller().targetRunningApplication());
    // The target follows the app chosen in the tutorial, not the frontmost one; otherwise the
    // close key could hit a window of Notes.
    EXPECT_EQ(controller().targetRunningApplication()->processIdentifier(), kMail);

    armWithoutPanel();
    ASSERT_TRUE(controller().closePhase());
    // Arming without a panel already picks the fall-back window, before the action key arrives.
    ASSERT_TRUE(controller().closePhase()->pendingWindow);
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kW, events::kOptionFlag)));
    EXPECT_EQ(count(QStringLiteral("pressCloseButton")), 1);
    ASSERT_TRUE(controller().closePhase()->windowID);
    const uint32_t closed = *controller().closePhase()->windowID;
    // Either of Mail's windows will do; the test does not fix which one the fall-back picks.
    EXPECT_TRUE(closed == 101u || closed == 102u);
    env.settle();
    EXPECT_TRUE(workspace::runningApplication(kNotes));
    EXPECT_EQ(AppWindowMonitor::shared().windows(*workspace::runningApplication(kNotes))->size(), 1u);
}

TEST_F(FirstLaunchHintStepsTest, ActionKeysAreTakenWithTheirOwnModifiersBeyondTheHotKeys)
{
    struct Case {
        const char* name;
        // Zero and none differ: zero is a key bound without modifiers of its own, none means that
        // no key is bound at all.
        std::optional<events::ModifierFlags> closeModifiers; // none: cleared key
        events::ModifierFlags held;
        bool taken;
    };
    // The held flags must contain the hot key's Option and the action key's own modifiers. For W
    // bound with Command, Option alone is refused and Option with Command is taken. For W bound
    // with 0, holding nothing is refused because Option is missing.
    const Case cases[] = {
        {"W with the hot key's option", 0, events::kOptionFlag, true},
        {"W bound with command, option alone", events::kCommandFlag, events::kOptionFlag, false},
        {"W bound with command, option and command", events::kCommandFlag, events::kOptionFlag | events::kCommandFlag, true},
        {"W after option is up", 0, 0, false},
        {"a cleared close key", std::nullopt, events::kOptionFlag, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cleared key is stored as key code -1, which no real key matches.
        if (c.closeModifiers) velmor::save(kW, *c.closeModifiers, SwitcherActionKey::close);
        else defaults::set(keyCodeDefaultsKey(SwitcherActionKey::close), platform::Value(int64_t(-1)));
        // The cases share one fixture, so the tutorial has to return to its first step before the
        // next case moves it forward.
        controller().restart();
        toStep(FirstLaunchStep::close);
        armWithoutPanel();
        EXPECT_EQ(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kW, c.held)), c.taken);
        // The key-up of an untaken or cleared key passes.
        EXPECT_EQ(controller().handleKeyUp(keyEvent(events::kEventKeyUp, kW, c.held)), c.taken);
    }
}

TEST_F(FirstLaunchHintStepsTest, EscLightsTheCapAndFinishesStepsTwoToFourAfterAWhile)
{
    // Step 1: only the cap lights.
    postEscapeCancel();
    env.settle();
    EXPECT_TRUE(selection().isEscPressed());
    // The highlight lasts at most 0.35 s; in step one its end changes nothing else.
    env.advance(0.35);
    EXPECT_FALSE(selection().isEscPressed());
    EXPECT_EQ(step(), FirstLaunchStep::allAppsHotkey);

    // Step 3: the phase is cleared, a second Esc restarts the wait.
    toStep(FirstLaunchStep::minimize);
    // Arms the phase with the hot key, so that there is something for Esc to clear.
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    postEscapeCancel();
    env.settle();
    EXPECT_FALSE(controller().minimizePhase());
    env.advance(0.2);
    postEscapeCancel();
    env.settle();
    // The second Esc came 0.2 s after the first, so its wait ends at 0.55 s. At 0.53 s the first
    // wait would long have run out, yet the step still stands; the next 0.03 s passes the new
    // deadline.
    env.advance(0.33);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
    EXPECT_TRUE(selection().isEscPressed());
    env.advance(0.03);
    EXPECT_EQ(step(), FirstLaunchStep::close);
    EXPECT_FALSE(selection().isEscPressed());

    // A step change meanwhile keeps the Esc from finishing the step that followed.
    postEscapeCancel();
    env.settle();
    // Goes from close back to minimize while the wait is running. If the wait still applied to
    // whatever step is current, minimize would be finished and the tutorial would be on close
    // again.
    controller().goBack();
    env.advance(0.35);
    EXPECT_EQ(step(), FirstLaunchStep::minimize);
}

TEST_F(FirstLaunchHintStepsTest, BackRestartAndTheAppCardMoveTheSteps)
{
    controller().goBack();
    EXPECT_EQ(step(), FirstLaunchStep::allAppsHotkey);
    // A refused step back must not be logged as a move.
    EXPECT_FALSE(logged(QStringLiteral("学习步骤回退")));

    toStep(FirstLaunchStep::close);
    selection().setCompletedAllSteps(true);
    // Once everything is complete, going back is refused; only a restart or choosing an app
    // reopens the steps.
    controller().goBack();
    EXPECT_TRUE(selection().completedAllSteps());
    controller().restart();
    EXPECT_EQ(step(), FirstLaunchStep::allAppsHotkey);
    EXPECT_FALSE(selection().completedAllSteps());
    EXPECT_TRUE(logged(QStringLiteral("学习步骤重来，回到第一步")));

    toStep(FirstLaunchStep::close);
    // Arms the close phase with the first app's hot key, to show that choosing another app drops
    // it.
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    selection().select(notes);
    EXPECT_EQ(step(), FirstLaunchStep::switchApp);
    EXPECT_FALSE(controller().closePhase());
    EXPECT_EQ(controller().targetKeyCode(), kTwo);
    EXPECT_TRUE(logged(QStringLiteral("点击图标卡片，教程重置回第二步 app=notes")));
    // Empties the record, so the single call counted below belongs to the key presses that follow
    // the choice.
    entries.clear();
    // The hot key follows the chosen app: the old one now passes and the new one is consumed.
    EXPECT_FALSE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kTwo, events::kOptionFlag)));
    EXPECT_EQ(count(QStringLiteral("handleAppHotkeyPressed")), 1);
}

TEST_F(FirstLaunchHintStepsTest, AMissingPermissionPassesKeyDownsAndIgnoresTheTapButFollowsReleases)
{
    toStep(FirstLaunchStep::switchApp);
    EXPECT_TRUE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    sim.setScreenRecording(false);
    EXPECT_FALSE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag, true)));
    // The press was taken while the permission was still there, so its release has to be followed
    // too; otherwise the trigger would remain down.
    EXPECT_TRUE(controller().handleKeyUp(keyEvent(events::kEventKeyUp, kOne, events::kOptionFlag)));
    // With no modifiers left the hold ends, and the check for the earlier press starts even
    // without the permission.
    controller().handleFlagsChanged(keyEvent(events::kEventFlagsChanged, 0, 0));
    EXPECT_EQ(controller().runningConfirmations().size(), 1u);

    controller().restart();
    // The permission is still missing after the restart, so it is the only reason for the tap to
    // be ignored in step one.
    notifications::defaultCenter().post(kAllAppsCommandTabIntercepted);
    env.settle();
    EXPECT_FALSE(controller().isAllAppsTriggerDown());
}

TEST_F(FirstLaunchHintStepsTest, CompletingTheLastStepStoresTheFlagAndThenEveryKeyPasses)
{
    toStep(FirstLaunchStep::close);
    // Completes the step directly, without going through keys and a timed check, since only the
    // effects of completion matter here.
    controller().completeStep(FirstLaunchHintController::StepCause::keys);
    EXPECT_TRUE(selection().completedAllSteps());
    EXPECT_TRUE(logged(QStringLiteral("学习步骤完成 step=4 全部完成=true")));
    EXPECT_EQ(defaults::object(QStringLiteral("app.firstLaunchHintShown")), platform::Value(true));
    // After completion the controller consumes neither the press nor the release, so the hot key
    // works as usual outside the tutorial.
    EXPECT_FALSE(controller().handleKeyDown(keyEvent(events::kEventKeyDown, kOne, events::kOptionFlag)));
    EXPECT_FALSE(controller().handleKeyUp(keyEvent(events::kEventKeyUp, kOne, events::kOptionFlag)));
    postEscapeCancel();
    env.settle();
    EXPECT_FALSE(selection().isEscPressed());

    controller().restart();
    EXPECT_EQ(step(), FirstLaunchStep::allAppsHotkey);
    // A restart resets only the progress; the stored flag still says that the hint has been shown.
    EXPECT_EQ(defaults::object(QStringLiteral("app.firstLaunchHintShown")), platform::Value(true));
}

} // namespace
} // namespace velmor::test
