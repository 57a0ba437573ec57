/*
 * Presses the full-screen key on Mail's window 102 in a simulated desktop and checks the write
 * that reaches the window, the card in the open panel and the delayed steps that follow. A press
 * writes at once, or first waits for the window's Space to show; after a successful write come a
 * re-read at 0.2 s and an alignment of the cards at 0.55 s. Tests advance the simulated clock to
 * just before or after these moments. Evidence comes from the simulator's recorder, the log and
 * the ordered step names in actions.
 */
#include "WindowActionTestWorld.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowActions.h"

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Mail's session over all Spaces (101 and 102 on Space 11, 103 on Space 12), 102 highlighted.
class FullScreenKeyTest : public WindowActionTest {
protected:
    FullScreenKeyTest() { openMail(QStringLiteral("all"), 102); }

    // The values written to the window's "AXFullScreen", in order.
    std::vector<bool> fullScreenWrites(uint32_t wid) const
    {
        // Counts attempts, not successes: the recorder lists what was asked of the window. A
        // record whose value is not a boolean is kept as false, so the length still equals the
        // number of writes.
        std::vector<bool> out;
        for (const sim::CallRecord& call : sim.recorder().axWrites(wid))
            if (call.arg(QStringLiteral("attribute")).asString() == ax::kAXFullScreenAttribute)
                out.push_back(call.arg(QStringLiteral("value")).asBool().value_or(false));
        return out;
    }
    // 102 in full screen on its own Space, the panel's card saying so.
    void enterFirst()
    {
        switcher().windowActions().toggleFullScreenSelectedWindow();
        // Three seconds outlast the 0.7 s animation and the steps at 0.2 s and 0.55 s, so nothing
        // from entering is still due when a test presses the key again.
        env.advance(3.0);
        ASSERT_TRUE(sim.window(102)->fullScreen);
        ASSERT_TRUE(card(102)->isFullscreen);
        // Forget the entry's steps, log lines and writes. Callers match whole sequences, and the
        // true written here would otherwise stand before the false they expect.
        actions.clear();
        env.log.clear();
        sim.recorder().clear();
    }
};

TEST_F(FullScreenKeyTest, EnteringWritesAtOnceAndTheCardKeepsItsTargetThroughTheTransition)
{
    // The mark and the card's minimized flag are set separately because entering treats them
    // differently: the flag is cleared, the mark stays.
    switcher().session().setManuallyMinimized(102, true);
    card(102)->isMinimized = true;
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(true));
    EXPECT_TRUE(card(102)->isFullscreen);
    EXPECT_FALSE(card(102)->isMinimized);
    EXPECT_TRUE(switcher().session().fullscreenTransitions().contains(102));
    EXPECT_THAT(marked(), ElementsAre(102)); // only leaving full screen un-marks

    // The re-read at 0.2 s still finds the window out of full screen (the app animates for 0.7 s).
    env.advance(0.2);
    // Guards the point of this step: the window itself still reports false, so a card that copied
    // the re-read would lose its full-screen state here.
    ASSERT_FALSE(sim.window(102)->fullScreen);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中重拉，动作窗沿用目标态 wid=102 target=true")));
    EXPECT_TRUE(card(102)->isFullscreen);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().use, WindowLoadUse::loadAppWindowsAfterFullscreen);

    // At 0.55 s the snapshot places every card: 102's full-screen Space is shown now, so the other
    // windows' desktop lies elsewhere.
    env.advance(0.35);
    // 0.2 s and 0.35 s add up to the 0.55 s after the press at which the alignment runs; its count
    // of 3 covers Mail's cards on both Spaces.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏转场后红绿灯快照对齐 wid=102 target=true 卡片数=3")));
    EXPECT_TRUE(card(102)->isFullscreen);
    EXPECT_FALSE(card(102)->desktopIndex.has_value());
    EXPECT_EQ(card(101)->desktopIndex, 1);
    EXPECT_FALSE(card(101)->isFullscreen);
    EXPECT_THAT(actions, ElementsAre("fullscreen write 102", "repull scheduled 102", "repull applied",
                                     "fullscreen aligned 102"));
}

TEST_F(FullScreenKeyTest, LeavingAShownFullScreenSpaceWritesAtOnceAndUnmarksTheWindow)
{
    enterFirst();
    // Set only after entering, so the empty result below can come only from the leaving press.
    switcher().session().setManuallyMinimized(102, true);
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(false));
    EXPECT_FALSE(card(102)->isFullscreen);
    EXPECT_THAT(marked(), IsEmpty());
    // The Space of 102 is already in front after enterFirst, so no switch may come before the
    // write.
    EXPECT_THAT(actions, Not(Contains(QStringLiteral("fullscreen spaceSwitch 102"))));
}

TEST_F(FullScreenKeyTest, LeavingFromAnotherSpaceSwitchesToItFirstAndWaits)
{
    enterFirst();
    // Going back to the desktop leaves 102 in full screen on a Space that is not shown, which is
    // what makes the exit wait.
    sim.switchSpace(11);
    env.advance(1.0);
    ASSERT_FALSE(WindowActions::isWindowSpaceVisible(102));
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    // While the wait lasts the window is listed as pending and nothing has been written; the two
    // checks together tell a postponed exit from a lost one.
    EXPECT_THAT(switcher().windowActions().pendingFullscreenExitWindowIDs(), ElementsAre(102));
    EXPECT_THAT(fullScreenWrites(102), IsEmpty());
    // Longer than the whole wait of forty looks at 0.05 s, which is 2.0 s. The write would
    // therefore come even by timeout, and the missing timeout line at the end shows that the Space
    // really appeared.
    env.advance(2.5);
    EXPECT_THAT(switcher().windowActions().pendingFullscreenExitWindowIDs(), IsEmpty());
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(false));
    EXPECT_FALSE(card(102)->isFullscreen);
    // Protects the two indexed reads below. Only the switch and the first poll have fixed places;
    // how many polls precede the write depends on how soon the Space shows.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0], QStringLiteral("fullscreen spaceSwitch 102"));
    EXPECT_EQ(actions[1], QStringLiteral("fullscreen poll 102"));
    EXPECT_THAT(actions, Contains(QStringLiteral("fullscreen write 102")));
    EXPECT_FALSE(env.hasLog(QStringLiteral("等待全屏 Space 可见超时")));
}

TEST_F(FullScreenKeyTest, ASpaceThatNeverShowsEndsTheWaitAfterFortyLooks)
{
    enterFirst();
    sim.switchSpace(11);
    env.advance(1.0);
    // Mail ignores activation and the front-process call answers -1, so the Space stays out of
    // sight and the wait has to run to its limit.
    setMailBehaviour([](sim::AppBehaviour& b) { b.activate = sim::Honour::ignored; });
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("setFrontProcess"),
                      .answer = sim::FaultAnswer::ofStatus(-1)});
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    ASSERT_THAT(switcher().windowActions().pendingFullscreenExitWindowIDs(), ElementsAre(102));
    // 1.96 s lies between the 39th look at 1.95 s and the 40th at 2.00 s; the extra 0.01 s keeps
    // the check off the exact tick. The next 0.05 s reaches 2.01 s and takes in the last look.
    env.advance(0.05 * 39 + 0.01);
    EXPECT_THAT(fullScreenWrites(102), IsEmpty()); // 39 looks
    env.advance(0.05);
    EXPECT_THAT(actionsMatching(QStringLiteral("fullscreen poll")).size(), 40);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 等待全屏 Space 可见超时，兜底直接退出 wid=102")));
    // The limit does not cancel the exit: false is written although the Space never showed, and
    // the pending entry goes.
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(false));
    EXPECT_THAT(switcher().windowActions().pendingFullscreenExitWindowIDs(), IsEmpty());
}

TEST_F(FullScreenKeyTest, AStaleCardTakesTheStateActuallyWritten)
{
    // The card still shows full screen for a window that already left it: the write toggles what
    // the window reports, so it enters full screen, and the card must say so.
    card(102)->isFullscreen = true;
    // Judged by the card, this press would be a leave and would drop the mark. The mark therefore
    // shows which state the key decided from.
    switcher().session().setManuallyMinimized(102, true);
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(true));
    EXPECT_TRUE(card(102)->isFullscreen);
    EXPECT_THAT(marked(), ElementsAre(102)); // entering keeps the mark
    env.advance(0.2);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏转场中重拉，动作窗沿用目标态 wid=102 target=true")));
    EXPECT_TRUE(card(102)->isFullscreen);
    // 0.6 s after the press, just past the alignment. The window is still animating, so the card
    // must hold its target once more.
    env.advance(0.4);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏转场后红绿灯快照对齐 wid=102 target=true")));
    EXPECT_TRUE(card(102)->isFullscreen);
    env.advance(1.0);
    EXPECT_TRUE(sim.window(102)->fullScreen);
}

TEST_F(FullScreenKeyTest, AFailedWriteChangesNothingAndSchedulesNothing)
{
    // The detail limits the fault to writes of the full-screen attribute; other attribute writes
    // still work.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = ax::kAXFullScreenAttribute,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    switcher().windowActions().toggleFullScreenSelectedWindow();
    // One second covers both 0.2 s and 0.55 s, so the empty loads show that no follow-up was
    // scheduled, not that it is yet to come.
    env.advance(1.0);
    EXPECT_FALSE(card(102)->isFullscreen);
    EXPECT_TRUE(switcher().session().fullscreenTransitions().empty());
    EXPECT_TRUE(loads.empty());
    EXPECT_THAT(actions, ElementsAre("fullscreen write 102"));
}

TEST_F(FullScreenKeyTest, ACardWithoutAnElementIsResolvedInTheBackgroundFirst)
{
    // One that resolves: the element comes from the window inventory.
    card(102)->window.reset();
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏命中无 AX 元素卡片，后台按需解析 windowID=102")));
    EXPECT_TRUE(card(102)->window.has_value());
    EXPECT_THAT(fullScreenWrites(102), ElementsAre(true));

    // One that does not: the panel stays as it was.
    addElementlessCard();
    select(104);
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.advance(0.5); // the search for an element takes the app's time
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 全屏按需解析 AX 元素失败，弹窗保持原状 windowID=104")));
    EXPECT_FALSE(card(104)->isFullscreen);
}

TEST_F(FullScreenKeyTest, LateStepsOfAClosedPanelDoNothing)
{
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    switcher().closeSwitcher();
    env.advance(1.0);
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(env.hasLog(QStringLiteral("全屏转场后红绿灯快照对齐")));
    // The re-pull was scheduled before the panel closed and still comes due; it ends as dropped
    // and starts no load.
    EXPECT_THAT(actions, ElementsAre("fullscreen write 102", "repull scheduled 102", "repull dropped"));

    switcher().session().select(5);
    openMail(QStringLiteral("all"));
    // Mail's three cards stand at 0 to 2, so this asks for an index past the last one before the
    // key is pressed.
    switcher().session().select(5);
    switcher().windowActions().toggleFullScreenSelectedWindow();
    env.settle();
    EXPECT_FALSE(switcher().switcherWindow());
}

} // namespace
} // namespace velmor::test
