// The close key on the simulated desktop: the target card, refusals, the hidden-app preflight, the
// optimistic close with its confirmation and time-out, the pending close without effect, a failed
// press with its retry and recovery, and the batch's landing.

#include "CloseTestWorld.h"

#include "platform/sim/Faults.h"
#include "switcher/CloseBatch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Adds nothing to its base; it gives the suite a name of its own.
class CloseWindowTest : public CloseTest {};

TEST_F(CloseWindowTest, TheTargetIsTheFirstCardFromTheHighlightThatIsNotClosing)
{
    openMail(QStringLiteral("current"));
    // Window numbers in card order, so closingCards in the table below holds positions, not wids.
    const std::vector<uint32_t> ids = cardIDs();
    ASSERT_EQ(ids.size(), 4u);
    const struct {
        const char* name;
        int highlight;
        std::vector<size_t> closingCards;
        // Empty when no card can be closed.
        std::optional<int> target;
    } cases[] = {
        {"the highlighted card", 1, {}, 1},
        {"the next when the highlighted one is closing", 1, {1}, 2},
        {"round the end", 3, {3}, 0},
        {"none when every card is closing", 2, {0, 1, 2, 3}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The search starts at the highlight and wraps: with four cards, highlight 3 and card 3
        // closing, it goes on to card 0.
        switcher().session().select(c.highlight);
        // Written straight into the state, so a card counts as closing without a press or a timer
        // behind it.
        for (size_t i : c.closingCards) switcher().windowCloser().stateForTesting().pendingCloseWindowIDs.push_back(ids[i]);
        EXPECT_EQ(switcher().windowCloser().nextClosableCardIndex(), c.target);
        // With no target the press must change nothing and say why. The log lists the pending
        // windows in card order and shows an empty effect queue, since the cards were marked as
        // pending only.
        if (!c.target) {
            switcher().windowCloser().closeSelectedWindow();
            EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 连关忽略：全部卡片均已在关闭队列 pending=[%1, %2, %3, %4] 队列=[]")
                                       .arg(ids[0])
                                       .arg(ids[1])
                                       .arg(ids[2])
                                       .arg(ids[3])));
        }
        // Otherwise the cards marked here would still count as closing in the next case.
        switcher().windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
    }
}

TEST_F(CloseWindowTest, AClosedWindowsCardLeavesAndNothingIsLeftBehind)
{
    openMail(QStringLiteral("current"), 102);
    // Read before the press, so the later comparison measures what this one batch adds.
    const int generation = switcher().closeBatch().stateForTesting().closeQueueGeneration;
    switcher().windowCloser().closeSelectedWindow();
    // The highlight moves on at once, to a card that is not closing.
    EXPECT_NE(switcher().panelReflow().selectedWindowID(), std::optional<uint32_t>(102));
    // Checked before any time passes: the window counts as closing from the press itself, not from
    // its confirmation.
    EXPECT_TRUE(closing(102));
    // The effect plays, then the panel shrinks in its three phases before the batch lands.
    env.advance(2.5);
    EXPECT_FALSE(sim.window(102).has_value());
    EXPECT_FALSE(onPanel(102));
    EXPECT_EQ(switcher().closeBatch().stateForTesting().closeQueueGeneration, generation + 1);
    // The record, the closing list and the work in flight must all be gone after landing; a
    // leftover would keep the window marked as closing.
    EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
    EXPECT_FALSE(switcher().isCloseWorkInFlight());
    EXPECT_THAT(switcher().closingWindowIDs(), IsEmpty());
    EXPECT_EQ(countEvents(QStringLiteral("registered effect 102")), 1);
    EXPECT_EQ(countEvents(QStringLiteral("batch landed")), 1);
    EXPECT_THAT(toasts, IsEmpty());
}

TEST_F(CloseWindowTest, AnOptimisticCloseIsFinalOnceTheWindowDiesAndPressesInARowShareOneBatch)
{
    // The windows stay at the press (a save sheet) and go later, as a slow app closes them.
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
    openMail(QStringLiteral("current"), 102);
    // Both presses below are measured against this value.
    const int generation = switcher().closeBatch().stateForTesting().closeQueueGeneration;
    switcher().windowCloser().closeSelectedWindow();
    // Read after the first press has moved the highlight, so it names the card that the second
    // press will take. The dereference needs a highlighted card, and three of the four are still
    // free.
    const uint32_t second = *switcher().panelReflow().selectedWindowID();
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    // The queue keeps the order of the presses.
    EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, ElementsAre(102u, second));
    EXPECT_EQ(switcher().windowCloser().state().closeConfirmationInfos.size(), 2u);
    // Two presses raise the generation once, because the second joins the batch that the first one
    // started.
    EXPECT_EQ(switcher().closeBatch().stateForTesting().closeQueueGeneration, generation + 1);
    EXPECT_EQ(countEvents(QStringLiteral("batch started")), 1);
    // The logged queue holds 102 alone: its effect starts on the successful press, without waiting
    // for the window to die or for the second close to join.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] press 成功，乐观起播关闭特效 wid=102 队列=[102]")));
    EXPECT_TRUE(onPanel(102));

    sim.close(102);
    sim.close(second);
    // Both effects play, one after the other, before the panel shrinks and the batch lands.
    env.advance(3.5);
    EXPECT_EQ(countEvents(QStringLiteral("finalized 102")), 1);
    EXPECT_EQ(countEvents(QStringLiteral("finalized %1").arg(second)), 1);
    // Two were queued and one has played, which leaves 1.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关闭特效播完 wid=102 队列剩余=1")));
    EXPECT_FALSE(onPanel(102));
    EXPECT_FALSE(onPanel(second));
    EXPECT_EQ(cardIDs().size(), 2u);
    // Still one step above the start: landing does not raise the generation again.
    EXPECT_EQ(switcher().closeBatch().stateForTesting().closeQueueGeneration, generation + 1);
    EXPECT_EQ(countEvents(QStringLiteral("batch landed")), 1);
    EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
    EXPECT_FALSE(switcher().isCloseWorkInFlight());
}

TEST_F(CloseWindowTest, WithoutEffectTheCloseIsOnlyPendingAndSettlesWithoutARecord)
{
    // "sparkles" must end up on the same path as "none": a close without an effect.
    for (const char* mode : {"none", "sparkles"}) {
        SCOPED_TRACE(mode);
        setEffect(QString::fromLatin1(mode));
        openMail(QStringLiteral("current"), 102);
        // Drops the lines of the previous mode, or the count of one below would be two on the
        // second pass.
        closeEvents.clear();
        switcher().windowCloser().closeSelectedWindow();
        EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, ElementsAre(102u));
        // A pending close has its time-out armed from the start, so it can't stay in the list for
        // good if the window survives.
        EXPECT_TRUE(switcher().windowCloser().state().pendingCloseWorkItems.contains(102));
        env.settle();
        // Without an effect there is neither a confirmation record nor a queue entry; the pending
        // list alone carries the close.
        EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
        EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, IsEmpty());
        env.advance(2.0);
        EXPECT_FALSE(onPanel(102));
        EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, IsEmpty());
        EXPECT_THAT(switcher().windowCloser().state().pendingCloseWorkItems, IsEmpty());
        EXPECT_EQ(countEvents(QStringLiteral("registered pending 102")), 1);
        // The window died in time, so its time-out must have been called off.
        EXPECT_EQ(countEvents(QStringLiteral("pendingTimeout 102")), 0);
        endSession();
        // The close really removed 102, so it is opened again for the next mode.
        sim.openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}});
        env.settle();
    }
}

TEST_F(CloseWindowTest, AnEffectCloseThatNeverBecomesOptimisticLeavesThePendingListAfterItsTimeout)
{
    // The window stays (a save sheet), so only the time-out can end the close.
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
    const struct {
        const char* name;
        // Runs after the press has been sent and before env.settle() lets its answer be handled.
        std::function<void(CloseWindowTest&)> beforeTheAnswer;
    } cases[] = {
        {"the mode reads none at the answer", [](CloseWindowTest&) { setEffect(QStringLiteral("none")); }},
        {"the card went first",
         [](CloseWindowTest&) {
             // Takes the card out of the session by hand, so the answer finds no card to play an
             // effect on.
             std::erase_if(AppWindowSwitcher::shared().session().cardsForTesting(), [](const AXWindowInfo& c) { return c.windowID == 102; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each pass, because the first case leaves the setting at "none".
        setEffect(QStringLiteral("particles"));
        openMail(QStringLiteral("current"), 102);
        switcher().windowCloser().closeSelectedWindow();
        c.beforeTheAnswer(*this);
        env.settle();
        // The close was registered but did not turn optimistic: it is still pending and has no
        // confirmation record.
        EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, ElementsAre(102u));
        EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
        // Long enough for the pending time-out to run; the log then shows an empty remaining list.
        env.advance(1.5);
        EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, IsEmpty());
        EXPECT_FALSE(switcher().isCloseWorkInFlight());
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=102 剩余pending=[]")));
        endSession();
    }
}

TEST_F(CloseWindowTest, AnOptimisticCloseWhoseWindowOutlivesTheTimeoutGivesTheCardBack)
{
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
    openMail(QStringLiteral("current"), 102);
    switcher().windowCloser().closeSelectedWindow();
    // Still inside the confirmation time, so the record exists and the card counts as closing.
    env.advance(1.0);
    ASSERT_EQ(switcher().windowCloser().state().closeConfirmationInfos.size(), 1u);
    EXPECT_TRUE(closing(102));
    // The effect plays, then the panel shrinks in its three phases before the batch lands.
    env.advance(2.5);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 乐观关闭失败，取消特效并复原卡片 wid=102")));
    EXPECT_TRUE(onPanel(102));
    EXPECT_FALSE(closing(102));
    EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
    // While the panel is open the returned card is the notice, so no failure is left over for a
    // toast.
    EXPECT_EQ(switcher().windowCloser().state().closeConfirmationFailureCount, 0);
    // The press's check and at most seven re-checks, 0.2 s apart.
    EXPECT_EQ(int(closeEvents.filter(QStringLiteral("deathCheck")).size()), 8);
    EXPECT_THAT(toasts, IsEmpty());
    env.advance(3.0);
    // Time runs on to show that no late step takes the restored card away again.
    EXPECT_FALSE(switcher().isCloseWorkInFlight());
    EXPECT_TRUE(onPanel(102));
}

TEST_F(CloseWindowTest, FailuresAfterThePanelWentAreShownOnceAsOneToast)
{
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
    openMail(QStringLiteral("current"), 102);
    switcher().windowCloser().closeSelectedWindow();
    // The highlight has moved on, so this press closes a different window and makes a second
    // record.
    switcher().windowCloser().closeSelectedWindow();
    env.advance(0.5);
    ASSERT_EQ(switcher().windowCloser().state().closeConfirmationInfos.size(), 2u);
    // The session ends while both confirmations are open. The records must outlive the panel, or
    // the failures would go unreported.
    endSession();
    env.advance(2.0);
    // Both failures are gathered into one toast with the count 2, not shown one by one.
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("2 个窗口未能关闭")));
    EXPECT_EQ(countEvents(QStringLiteral("failureHUD")), 1);
    // Back to zero once shown, so that a later toast does not count these two again.
    EXPECT_EQ(switcher().windowCloser().state().closeConfirmationFailureCount, 0);
    EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
}

TEST_F(CloseWindowTest, AFailedPressIsRetriedThenRecoveredThenEvictedAsAZombie)
{
    // Presses on Mail's elements answer with "cannot complete", so the first press, the retry and
    // the press on a fresh element fail alike and the close runs through every stage checked
    // below.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("performAction"),
                      .detail = ax::kAXPressAction, .pid = kMail,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    openMail(QStringLiteral("current"), 102);
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口首次失败，激活后重试 windowID=102")));
    // The retry follows the first failure after a short delay and must not have run yet. The next
    // 0.06 s brings the retry, the recovery and the fallback in one go.
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口重试失败 windowID=102")));
    env.advance(0.06);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关闭选中窗口重试失败 windowID=102")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复换鲜元素 windowID=102，重关一次")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 关窗半死恢复后鲜元素仍关不动 windowID=102，转判死兜底")));
    // The death fallback registers the window again as a pending close with its time-out.
    EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, ElementsAre(102u));
    EXPECT_TRUE(switcher().windowCloser().state().pendingCloseWorkItems.contains(102));
    env.advance(10.0);
    // The fallback looks again and again, 13 trace lines in all, before it gives up.
    EXPECT_EQ(int(closeEvents.filter(QStringLiteral("recovery zombie 102")).size()), 13);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 僵尸窗驱逐等满宽限仍未移除 windowID=102")));
    EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, IsEmpty());
    EXPECT_FALSE(switcher().isCloseWorkInFlight());
    // Once the wait has run out, the window leaves the pending list and its card stays on the
    // panel.
    EXPECT_TRUE(onPanel(102));
}

TEST_F(CloseWindowTest, ACardOnAnotherSpaceIsRefusedAndTheHighlightMovesOn)
{
    // 103 lies on Space 12, so the panel is opened over all Spaces to give it a card.
    openMail(QStringLiteral("all"), 103);
    const int before = switcher().session().selectedIndex();
    switcher().windowCloser().closeSelectedWindow();
    env.advance(2.0);
    EXPECT_TRUE(sim.window(103).has_value());
    EXPECT_TRUE(onPanel(103));
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("跨空间操作可能导致窗口异常，已禁止")));
    // The modulo covers a refusal on the last card: with five cards, index 4 leads to 0.
    EXPECT_EQ(switcher().session().selectedIndex(), (before + 1) % int(cardIDs().size()));
    EXPECT_EQ(countEvents(QStringLiteral("refused otherSpace 103")), 1);
    // The refusal comes before anything is registered, so there is no closing entry to undo.
    EXPECT_THAT(switcher().closingWindowIDs(), IsEmpty());
}

TEST_F(CloseWindowTest, AHiddenAppsWindowIsClosedThroughAFreshElementOrThePreflight)
{
    const struct {
        const char* name;
        // When true, Mail's elements go stale while it is hidden; the background lookup then
        // yields nothing usable and the app has to come back on screen first.
        bool staleWhileHidden;
        QString log;
    } cases[] = {
        {"fresh element in the background", false,
         QStringLiteral("[AppWindowSwitcher] 隐藏态后台取到鲜元素直接关窗（不切 Space）wid=102")},
        {"back on screen first", true,
         QStringLiteral("[AppWindowSwitcher] 隐藏态关窗预检回屏取到鲜元素，接续关窗 wid=102 attempt=0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setMailBehaviour([&](sim::AppBehaviour& b) { b.staleWhileHidden = c.staleWhileHidden; });
        openMail(QStringLiteral("current"), 102);
        // Hidden only after the panel is open, so the card exists and the close meets an app that
        // has since been hidden.
        sim.hideApp(kMail);
        env.settle();
        switcher().windowCloser().closeSelectedWindow();
        // A second request for the same window while its preflight runs is ignored.
        switcher().windowCloser().closeWindowOfHiddenApp(102, app(kMail));
        // Two requests were made, yet the window is listed once.
        EXPECT_THAT(switcher().windowCloser().state().hiddenClosePreflightWindowIDs, ElementsAre(102u));
        env.advance(2.0);
        EXPECT_TRUE(env.hasLog(c.log));
        EXPECT_FALSE(sim.window(102).has_value());
        EXPECT_FALSE(onPanel(102));
        // The ignored request must not lead to a second attempt either.
        EXPECT_EQ(int(argsOf(QStringLiteral("attemptCloseWindow")).size()), 1);
        EXPECT_THAT(switcher().windowCloser().state().hiddenClosePreflightWindowIDs, IsEmpty());
        endSession();
        // Puts the world back for the next case: the app is shown again and the closed window
        // reopened.
        sim.unhideApp(kMail);
        sim.openWindow({.wid = 102, .pid = kMail, .title = QStringLiteral("Drafts"), .spaces = {11}});
        env.settle();
        // The next case has to count its own close attempts only.
        entries.clear();
    }
}

TEST_F(CloseWindowTest, OneAppSkipsTheBackgroundLookupInAnyLetterCase)
{
    // The comparison covers the whole identifier and ignores letter case, so the shorter form
    // without its last part does not match.
    EXPECT_TRUE(WindowCloser::skipsHiddenAppElementLookup(QStringLiteral("com.tencent.workbuddy.mac")));
    EXPECT_TRUE(WindowCloser::skipsHiddenAppElementLookup(QStringLiteral("COM.Tencent.WorkBuddy.Mac")));
    EXPECT_FALSE(WindowCloser::skipsHiddenAppElementLookup(QStringLiteral("com.tencent.workbuddy")));
}

TEST_F(CloseWindowTest, RecordsDoNotPileUpOverManyClosesInManySessions)
{
    for (int session = 0; session < 10; ++session) {
        openMail(QStringLiteral("current"));
        for (int i = 0; i < 10; ++i) {
            // A number of its own for each window: session 3 and i 4 give 1034. The range 1000 to
            // 1099 stays clear of the fixture's windows.
            const uint32_t wid = 1000 + uint32_t(session * 10 + i);
            sim.openWindow({.wid = wid, .pid = kMail, .title = QStringLiteral("W%1").arg(wid), .spaces = {11}});
            env.settle();
            select(wid);
            // A window opened while the panel is up need not have a card; it is skipped, not
            // counted as a failure.
            if (!onPanel(wid)) continue;
            switcher().windowCloser().closeSelectedWindow();
            // Shorter than a close with its effect and shrink, so closes overlap and may share a
            // batch.
            env.advance(0.3);
        }
        env.advance(2.0);
        endSession();
    }
    EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
    // A lower bound, since the number of batches depends on how closes fall together; ten sessions
    // must land at least ten.
    EXPECT_GE(countEvents(QStringLiteral("batch landed")), 10);
}

TEST_F(CloseWindowTest, TheResetEmptiesTheCloseStateButKeepsTheBatchGeneration)
{
    openMail(QStringLiteral("current"), 102);
    AppWindowSwitcher& s = switcher();
    // A value other than zero, so a reset of the generation would show.
    s.closeBatch().stateForTesting().closeQueueGeneration = 7;
    MinimizedCloseRescue::Progress& rescue = s.windowCloser().closeRescue().progressForTesting();
    // Each set gets an entry first; on sets that were empty anyway the checks below would prove
    // nothing.
    rescue.minimizedCloseRescuedWindowIDs = {101};
    rescue.minimizedCloseReopenedWindowIDs = {101};
    rescue.minimizedCloseAXRetriedWindowIDs = {101};
    rescue.minimizedCloseRefreshedWindowIDs = {101};
    // The reset has to clear the optional itself; an empty list would still count as a value.
    s.panelReflow().stateForTesting().shrinkStartWindowIDs = std::vector<uint32_t>{101, 102};
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {102};
    // Arms a real timer, so the end of the test can tell a cancelled work item from one that was
    // merely dropped from the map.
    s.windowCloser().armPendingCloseTimeout(102);
    s.closeBatch().resetCloseBatchState();
    EXPECT_EQ(s.closeBatch().stateForTesting().closeQueueGeneration, 7);
    EXPECT_THAT(s.windowCloser().closeRescue().progress().minimizedCloseRescuedWindowIDs, IsEmpty());
    EXPECT_THAT(s.windowCloser().closeRescue().progress().minimizedCloseReopenedWindowIDs, IsEmpty());
    EXPECT_THAT(s.windowCloser().closeRescue().progress().minimizedCloseAXRetriedWindowIDs, IsEmpty());
    EXPECT_THAT(s.windowCloser().closeRescue().progress().minimizedCloseRefreshedWindowIDs, IsEmpty());
    EXPECT_FALSE(s.panelReflow().state().shrinkStartWindowIDs.has_value());
    EXPECT_THAT(s.windowCloser().state().pendingCloseWorkItems, IsEmpty());
    // Longer than the pending time-out, which would have written its log line by now had the timer
    // survived the reset.
    env.advance(2.0);
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=102 剩余pending=[]")));
}

} // namespace
} // namespace velmor::test
