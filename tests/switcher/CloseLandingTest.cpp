// What the user watches while closing a run of windows: the effect over each card, the shrink and
// reflow of the panel once the batch ends, the page turn of closes in a row across pages with its
// landing prune, and the rescue of windows whose app swallows the close while they are minimized.

#include "CloseTestWorld.h"

#include "platform/screens/Screens.h"
#include "platform/sim/Faults.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/CloseBatch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The total is one reflow plus a step for each position after the first. Ten positions at normal
// give 0.3 + 9 × 0.014 = 0.426, and three at slow give 0.3 + 2 × 0.063 = 0.426.
TEST(CloseCascadeTimingTest, TheCascadeAddsAtMostTheSpeedsBaseAndGroupsTakeOneReflowEach)
{
    const double reflow = 0.3;
    const struct {
        const char* name;
        int positions;
        bool grouped;
        bool pageTurned;
        const char* speed;
        double total;
        // Empty where there is nothing to stagger: a single position, or a batch that turned a
        // page. For groups the step is a whole reflow, so the second group starts when the first
        // has finished.
        std::optional<double> step;
    } cases[] = {
        {"one position: no cascade", 1, false, false, "normal", reflow, std::nullopt},
        {"ten positions at normal", 10, false, false, "normal", reflow + 0.126, 0.014},
        {"three positions at slow", 3, false, false, "slow", reflow + 0.126, 0.063},
        {"two positions at fast: the largest step", 2, false, false, "fast", reflow + 0.028, 0.028},
        {"an unknown speed counts as normal", 2, false, false, "brisk", reflow + 0.049, 0.049},
        {"two groups: one reflow each", 2, true, false, "normal", 2 * reflow, reflow},
        {"a batch that turned a page takes no time", 10, false, true, "normal", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CloseBatch::CascadeTiming timing =
            CloseBatch::cascadeTiming(reflow, c.positions, c.grouped, c.pageTurned, QString::fromLatin1(c.speed));
        EXPECT_NEAR(timing.total, c.total, 1e-9);
        // Both must agree on whether there is a step before the values are compared; the assertion
        // keeps an empty optional from being read below.
        ASSERT_EQ(timing.step.has_value(), c.step.has_value());
        if (c.step) {
            EXPECT_NEAR(*timing.step, *c.step, 1e-9);
        }
    }
}

// Helpers for tests that look at the batch itself. They build on the open panel, the event list
// and the simulated Mail of the base fixture.
class CloseLandingTest : public CloseTest {
protected:
    // The window joins the batch as a confirmed close does, without a record.
    void enterBatch(uint32_t wid)
    {
        // The card is dereferenced, so the window must have one on the open panel when this is
        // called.
        switcher().closeBatch().enterCloseBatch(wid, *card(wid));
    }
    // Gives -1 for a line that is not in the list, which the order checks below make use of.
    int indexOf(const QStringList& lines, const QString& line) const { return int(lines.indexOf(line)); }
};

TEST_F(CloseLandingTest, AClosedCardPlaysItsEffectInPlaceThenThePanelShrinksInThreePhases)
{
    openMail(QStringLiteral("current"), 102);
    // Read before the close, because starting a batch raises the generation by one; the log line
    // further down is expected to carry the raised number.
    const int generation = switcher().closeBatch().stateForTesting().closeQueueGeneration;
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    EXPECT_THAT(closeEvents, Contains(QStringLiteral("effect started 102")));
    EXPECT_TRUE(switcher().closeBatch().stateForTesting().playingCloseEffectIDs.contains(102));
    // Once the snapshot stands over the card, the card's own picture hides under it.
    env.advance(0.1);
    EXPECT_TRUE(switcher().closeBatch().stateForTesting().revealedCloseWindowIDs.contains(102));
    // The card keeps its place while the effect plays; only its picture is hidden. It leaves the
    // panel later, with the shrink.
    EXPECT_TRUE(onPanel(102));

    // Long enough for the effect, the 0.3 s idle wait and the shrink phases to run one after
    // another.
    env.advance(3.0);
    EXPECT_FALSE(onPanel(102));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 空闲 0.3s 无新关闭，补播 B/C 收口动画 batch=%1").arg(generation + 1)));
    const int a = indexOf(closeEvents, QStringLiteral("batch A"));
    const int idle = indexOf(closeEvents, QStringLiteral("batch idle"));
    const int b = indexOf(closeEvents, QStringLiteral("batch B"));
    const int c = indexOf(closeEvents, QStringLiteral("batch C"));
    const int landed = indexOf(closeEvents, QStringLiteral("batch landed"));
    // The first index must be 0 or more and each later one strictly larger, so a missing event,
    // which gives -1, fails the chain as well as one out of order.
    EXPECT_GE(a, 0);
    EXPECT_LT(a, idle);
    EXPECT_LT(idle, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, landed);
    // The values that held the layout still during the shrink must be cleared on landing, or the
    // next layout would go on using them.
    EXPECT_FALSE(switcher().panelReflow().state().selectionFollowsLayout);
    EXPECT_FALSE(switcher().panelReflow().state().frozenColumnLayoutWidth.has_value());
    EXPECT_FALSE(switcher().panelReflow().state().activeShrinkDuration.has_value());
    EXPECT_FALSE(switcher().isCloseWorkInFlight());
}

TEST_F(CloseLandingTest, AnEffectThatCannotPlayIsSkippedAndItsWindowLeavesTheBatch)
{
    const struct {
        const char* name;
        const char* effect;
        bool silent;
        // Removes both sources of a position: the reported card frames and the selected card's
        // rectangle from which a position is estimated.
        bool noRectangle;
        const char* event;
        // Null where the case makes no claim about the log.
        const char* log;
    } cases[] = {
        {"effect set to none meanwhile", "none", false, false, "effect skipped none 102", nullptr},
        {"an unknown effect plays nothing", "sparkles", false, false, "effect skipped none 102", nullptr},
        {"its page was turned away", "particles", true, false, "effect skipped silent 102", nullptr},
        {"no rectangle for the card", "particles", false, true, "effect skipped noRect 102",
         "[AppWindowSwitcher] 关闭特效缺少卡片位置，跳过 wid=102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openMail(QStringLiteral("current"), 101);
        closeEvents.clear();
        // The window joins while the playable effect is still set; the setting changes only
        // afterwards, so the skip has to be decided when the effect is due to play.
        enterBatch(102);
        setEffect(QString::fromLatin1(c.effect));
        if (c.silent) switcher().closeBatch().stateForTesting().silentCloseWindowIDs.insert(102);
        if (c.noRectangle) {
            // Clearing the frames alone would not be enough, since the position could still be
            // worked out from the selected card.
            switcher().session().setCardFrames({});
            switcher().session().setSelectedCardRect({});
        }
        switcher().closeBatch().playCloseEffectInPlace(102);
        env.settle();
        EXPECT_THAT(closeEvents, Contains(QString::fromLatin1(c.event)));
        if (c.log) {
            EXPECT_TRUE(env.hasLog(QString::fromUtf8(c.log)));
        }
        // No record is waiting for this window, so nothing else would take it out of the queue;
        // left there, it would keep the batch open.
        EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, IsEmpty());
        EXPECT_FALSE(switcher().closeBatch().stateForTesting().playingCloseEffectIDs.contains(102));
        // Closing the panel, letting two seconds pass and restoring the effect gives the next case
        // a fresh start, as they share one environment.
        switcher().closeSwitcher();
        env.advance(2.0);
        setEffect(QStringLiteral("particles"));
    }
}

// Covers the two ways of placing an effect over a card: an exact one from the reported frame and
// an estimate from the selected card.
TEST_F(CloseLandingTest, TheCardsRectangleIsFlippedFromItsPanelFrameElseEstimatedFromTheSelectedCard)
{
    openMail(QStringLiteral("current"), 101);
    AppWindowSwitcher& s = switcher();
    s.session().setCardFrames({{1, QRectF(22, 24, 244, 225)}});
    const platform::ScreenRect panel = s.switcherWindow()->window().frame();
    const std::optional<platform::ServerRect> reported = s.closeBatch().closeCardScreenFrameForTesting(1);
    ASSERT_TRUE(reported.has_value());
    EXPECT_DOUBLE_EQ(reported->x, panel.x + 22);
    // Panel frames measure y upwards and server rectangles downwards from the top of the primary
    // screen. The panel's top edge is therefore primaryMaxY - maxY, and the card lies 24 below it.
    EXPECT_DOUBLE_EQ(reported->y, screens::primaryMaxY() - panel.maxY() + 24);
    EXPECT_DOUBLE_EQ(reported->width, 244);

    // Without a reported frame: one pitch (size + 16) per column and row from the selected card.
    s.session().setCardFrames({});
    // The exact lookup returns nothing without a frame; it does not fall back on the estimate by
    // itself.
    EXPECT_FALSE(s.closeBatch().closeCardScreenFrameForTesting(1).has_value());
    s.session().select(0);
    s.session().setSelectedCardRect({100, 200, 244, 225});
    const platform::ServerRect estimated = s.closeBatch().estimatedCloseCardScreenFrameForTesting(1);
    // Card 1 is one column to the right of card 0, so x moves by 244 + 16 = 260, from 100 to 360.
    // The row is the same, so y stays at 200.
    EXPECT_DOUBLE_EQ(estimated.x, 100 + 260);
    EXPECT_DOUBLE_EQ(estimated.y, 200);
    EXPECT_DOUBLE_EQ(estimated.height, 225);
    s.session().setSelectedCardRect({});
    // Without a selected rectangle there is nothing to estimate from, and the result has zero
    // width.
    EXPECT_DOUBLE_EQ(s.closeBatch().estimatedCloseCardScreenFrameForTesting(1).width, 0);
}

// The shrink must also start when the last thing it waits for ends in failure, not only after a
// close that succeeds.
TEST_F(CloseLandingTest, APendingCloseThatTimesOutWhileOnlyGhostsRemainLetsThePanelShrink)
{
    setEffect(QStringLiteral("none"));
    // Mail leaves the window open after the close, so the pending entry for 101 can only end by
    // its time-out.
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
    openMail(QStringLiteral("current"), 101);
    const int generation = switcher().closeBatch().stateForTesting().closeQueueGeneration;
    enterBatch(104);
    // 104 has joined the batch but no longer waits in the queue, which leaves 101 as the only
    // close that holds back the shrink.
    switcher().closeBatch().stateForTesting().closeQueue.clear();
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    EXPECT_THAT(switcher().windowCloser().state().pendingCloseWindowIDs, ElementsAre(101u));
    env.advance(1.5);
    // The pending list in the log is already empty, so the entry is removed before the line is
    // written.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=101 剩余pending=[]")));
    env.advance(2.0);
    // Only one higher than before both closes: 101 joined the batch that 104 had started and did
    // not open another.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 空闲 0.3s 无新关闭，补播 B/C 收口动画 batch=%1").arg(generation + 1)));
    // The window never went away, so its card has to stay while the panel closes up over the other
    // one.
    EXPECT_TRUE(onPanel(101));
}

// Two closes pressed in a row on windows that outlive the press (a save sheet); the test says when
// each window goes. The second effect waits for the first close to complete. An effect lasts 0.75 s
// (1.05 s slow) and ends a little later than that after its start; a record waits 1.5 s.
class CloseInARowTest : public CloseLandingTest {
protected:
    CloseInARowTest()
    {
        // Set before the panel opens, so that neither close can complete until the test closes the
        // windows itself.
        setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
        openMail(QStringLiteral("current"), 102);
    }
    // Presses the close key twice (102, then the card the highlight moved on to); `between` runs
    // before the presses come back.
    void closeTwo(const std::function<void()>& between = {})
    {
        switcher().windowCloser().closeSelectedWindow();
        // Read between the two presses: the first one has already moved the highlight, and the
        // second will move it again.
        second = *switcher().panelReflow().selectedWindowID();
        switcher().windowCloser().closeSelectedWindow();
        // Runs before the environment settles, so a test can change the batch state while the
        // results of both presses are still outstanding.
        if (between) between();
        env.settle();
    }
    int effectsStarted(uint32_t wid) const { return countEvents(QStringLiteral("effect started %1").arg(wid)); }
    // Exactly one landing is expected, because both closes belong to the same batch. No
    // confirmation may be left over, and both cards must be gone.
    void expectBatchLanded()
    {
        EXPECT_EQ(countEvents(QStringLiteral("batch landed")), 1);
        EXPECT_THAT(switcher().windowCloser().state().closeConfirmationInfos, IsEmpty());
        EXPECT_FALSE(switcher().isCloseWorkInFlight());
        EXPECT_FALSE(onPanel(102));
        EXPECT_FALSE(onPanel(second));
    }

    // Zero until a test has made its second press; which window it is depends on where the
    // highlight went.
    uint32_t second = 0;
};

// A window whose effect was skipped stays queued until its death is known; the pump passes over it to
// the next window instead of taking it up again, which would skip it once more and play nothing.
TEST_F(CloseInARowTest, AWindowWhoseEffectWasSkippedWaitsForItsDeathWhileTheNextEffectPlays)
{
    // 102's page is turned away before its press comes back: its effect is skipped.
    closeTwo([this] { switcher().closeBatch().stateForTesting().silentCloseWindowIDs.insert(102); });
    EXPECT_THAT(closeEvents, Contains(QStringLiteral("effect skipped silent 102")));
    // The skipped window keeps its place at the head of the queue, so the pump must look past the
    // head to find the next one to play.
    EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, ElementsAre(102u, second));
    EXPECT_EQ(effectsStarted(102), 0);
    EXPECT_EQ(effectsStarted(second), 1);
    EXPECT_THAT(switcher().closeBatch().stateForTesting().playingCloseEffectIDs, ElementsAre(second));

    // Both deaths come only now. 102 can then be finalized without an effect, and the count of
    // exactly one shows it is not finished twice.
    sim.close(102);
    sim.close(second);
    env.advance(3.0);
    EXPECT_EQ(effectsStarted(102), 0);
    EXPECT_EQ(countEvents(QStringLiteral("finalized 102")), 1);
    EXPECT_EQ(countEvents(QStringLiteral("finalized %1").arg(second)), 1);
    expectBatchLanded();
}

TEST_F(CloseInARowTest, AQueuedWindowWhoseCardIsGoneLeavesTheBatchWithoutWaitingForItsTimeOut)
{
    closeTwo();
    sim.close(102);
    sim.close(second);
    // The second card goes before its effect's turn, as a landing prune takes it off.
    const std::vector<uint32_t> ids = cardIDs();
    const auto index = std::find(ids.begin(), ids.end(), second) - ids.begin();
    // Cards and thumbnails are parallel lists, so the same index has to go from both; otherwise
    // the later cards would show their neighbours' pictures.
    switcher().session().cardsForTesting().erase(switcher().session().cardsForTesting().begin() + index);
    switcher().session().thumbnailsForTesting().erase(switcher().session().thumbnailsForTesting().begin() + index);
    // Past the end of 102's effect at about 0.75 s, when the second window's turn comes, but
    // before the 1.5 s time-out. What is checked next cannot be the time-out's work.
    env.advance(1.2);
    EXPECT_THAT(closeEvents, Contains(QStringLiteral("effect skipped silent %1").arg(second)));
    EXPECT_EQ(countEvents(QStringLiteral("finalized %1").arg(second)), 1);
    EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, IsEmpty());
    EXPECT_EQ(effectsStarted(second), 0);
    env.advance(3.0);
    // The time-out's own way of finishing a dead window must not have been used, as the skipped
    // effect had already let this one go.
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 超时收口时窗口已确认死亡，补特效信号正常摘卡 wid=%1").arg(second)));
    expectBatchLanded();
}

TEST_F(CloseInARowTest, ATimeOutThatFindsTheWindowDeadCancelsItsUnfinishedEffectAndTheCardLeaves)
{
    // Has to be set before the presses, since the second effect must be long enough to outlast its
    // window's time-out.
    defaults::set(QStringLiteral("switcher.closeAnimationSpeed"), platform::Value(QStringLiteral("slow")));
    closeTwo();
    sim.close(102);
    sim.close(second);
    // 102's effect ends at 0.75 s; the second's starts then and, played slowly, would run past its
    // 1.5 s time-out.
    env.advance(1.3);
    const std::shared_ptr<CloseConfirmation> record = switcher().windowCloser().closeConfirmation(second);
    ASSERT_TRUE(record);
    // A close normally finishes when the death is known and the effect has ended. Here the first
    // has happened and the second has not, so the record is still open.
    EXPECT_TRUE(record->windowDied);
    EXPECT_FALSE(record->effectFinished);
    ASSERT_TRUE(record->effectToken);
    // Keeps the token alive on its own, so its cancelled flag can be read after the record has
    // been resolved.
    const std::shared_ptr<SwitcherCloseEffectToken> token = record->effectToken;

    // Brings the time to 1.6 s, just past the 1.5 s time-out.
    env.advance(0.3);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 超时收口时窗口已确认死亡，补特效信号正常摘卡 wid=%1").arg(second)));
    EXPECT_TRUE(token->cancelled);
    EXPECT_TRUE(record->resolved);
    EXPECT_EQ(countEvents(QStringLiteral("finalized %1").arg(second)), 1);
    EXPECT_THAT(switcher().closeBatch().stateForTesting().closeQueue, IsEmpty());
    // Cancelling an effect is also part of a failed close. This makes sure the dead window took
    // the finishing path and its card was not put back.
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 乐观关闭失败，取消特效并复原卡片 wid=%1").arg(second)));
    env.advance(3.0);
    expectBatchLanded();
}

// A window whose effect ended while it still lives holds the pump until its death is known. When its
// time-out finds it alive (the save sheet), the close fails and the next queued window's effect
// starts then, rather than never, its card left standing until its own time-out.
TEST_F(CloseInARowTest, AFailedCloseThatHeldThePumpLetsTheNextEffectStart)
{
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    // At 1.0 s the first effect is over, but 102 is still open and its record has half a second
    // left.
    env.advance(1.0);
    second = *switcher().panelReflow().selectedWindowID();
    switcher().windowCloser().closeSelectedWindow();
    env.settle();
    sim.close(second);
    // Now at 1.4 s. The second window is already dead, yet its effect must not start while 102
    // holds the pump.
    env.advance(0.4);
    EXPECT_EQ(effectsStarted(102), 1);
    EXPECT_EQ(effectsStarted(second), 0);
    // At 1.6 s the time-out of 102 has passed. Its failure is what releases the pump, so both
    // events are expected in this short step.
    env.advance(0.2);
    EXPECT_EQ(countEvents(QStringLiteral("failed 102")), 1);
    EXPECT_EQ(effectsStarted(second), 1);
    env.advance(3.0);
    EXPECT_EQ(countEvents(QStringLiteral("finalized %1").arg(second)), 1);
    // The second press came at 1.0 s, so its time-out is at 2.5 s. Its effect starts at about 1.5
    // s and takes 0.75 s, which leaves time to finish normally.
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 超时收口时窗口已确认死亡，补特效信号正常摘卡 wid=%1").arg(second)));
    EXPECT_TRUE(onPanel(102));
    EXPECT_FALSE(onPanel(second));
}

// Mail with enough windows for three pages of cards; closes leave the windows (a save sheet).
class CrossPageCloseTest : public CloseLandingTest {
protected:
    CrossPageCloseTest()
    {
        // Forty more windows are opened before the panel, so that the page layout read below
        // already counts them.
        for (uint32_t wid = 301; wid <= 340; ++wid)
            sim.openWindow({.wid = wid, .pid = kMail, .title = QStringLiteral("W%1").arg(wid), .spaces = {11}});
        env.settle();
        setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = false; });
        openMail(QStringLiteral("current"));
        pages = switcher().panelWindows().pageLayout();
    }
    // Returns the windows on pages from up to but not including to; (0, 2) gives the first two
    // pages. The end is clamped to the number of cards, the start is not, so from must be an
    // existing page.
    std::vector<uint32_t> cardsOfPages(int from, int to)
    {
        const std::vector<uint32_t> ids = cardIDs();
        const int first = from * pages.cardsPerPage;
        const int end = std::min(to * pages.cardsPerPage, int(ids.size()));
        return {ids.begin() + first, ids.begin() + end};
    }

    // The layout as it was on opening. It is not read again after a prune, so the sizes used below
    // stay the original ones.
    SwitcherPageLayout pages;
};

TEST_F(CrossPageCloseTest, ClosingTheLastCardOfAPageTurnsThePageAndSilencesThePageLeft)
{
    ASSERT_GE(pages.pageCount, 3);
    AppWindowSwitcher& s = switcher();
    // The last card of page 0, at index cardsPerPage - 1; the next highlight position is then the
    // first card of page 1.
    const uint32_t last = cardIDs()[size_t(pages.cardsPerPage - 1)];
    s.session().select(pages.cardsPerPage - 1);
    s.windowCloser().closeSelectedWindow();
    env.settle();
    EXPECT_EQ(s.session().selectedIndex(), pages.cardsPerPage);
    EXPECT_TRUE(s.closeBatch().stateForTesting().closeBatchDidPageTurn);
    // Rows are counted across pages, so the first row of page 1 is rowsPerPage.
    EXPECT_EQ(s.closeBatch().stateForTesting().forcedCloseTopRow, std::optional<int>(pages.rowsPerPage));
    // The closing card is on the page being left, where its effect would no longer be seen, so it
    // is marked to go without one.
    EXPECT_TRUE(s.closeBatch().stateForTesting().silentCloseWindowIDs.contains(last));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 连关跨页自动跳页 newIndex=%1 newPage=1 静默wid=[%2]")
                               .arg(pages.cardsPerPage)
                               .arg(last)));
    // A closing card on the same page only moves the highlight.
    const int serial = s.closeBatch().stateForTesting().closePageTurnRequestSerial;
    s.windowCloser().closeSelectedWindow();
    env.settle();
    EXPECT_EQ(s.session().selectedIndex(), pages.cardsPerPage + 1);
    EXPECT_EQ(s.closeBatch().stateForTesting().closePageTurnRequestSerial, serial);
}

TEST_F(CrossPageCloseTest, TheLandingPrunesWholePagesOfClosingCardsAndAFailedCloseComesBack)
{
    AppWindowSwitcher& s = switcher();
    const std::vector<uint32_t> closing = cardsOfPages(0, 2);
    const int total = int(cardIDs().size());
    // The pending entries are written by hand, so two full pages count as closing without playing
    // their effects.
    for (uint32_t wid : closing) s.windowCloser().stateForTesting().pendingCloseWindowIDs.push_back(wid);
    s.session().select(2 * pages.cardsPerPage + 1);
    const uint32_t selected = cardIDs()[size_t(s.session().selectedIndex())];
    // Stands for a turn already under way under number 7; a landing is accepted only when it
    // carries the active number.
    s.closeBatch().stateForTesting().activeClosePageTurnRequestID = 7;
    s.closeBatch().stateForTesting().isClosePageTurnInFlight = true;

    // A landing of an older request changes nothing.
    s.closeBatch().handleClosePageTurnLanded(6, 0, 2 * pages.rowsPerPage);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 忽略旧翻页落地 request=6 active=7")));
    EXPECT_EQ(int(cardIDs().size()), total);

    s.closeBatch().handleClosePageTurnLanded(7, 0, 2 * pages.rowsPerPage);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 落位剪枝 sourcePage=0 targetPage=2 pages=[0, 1] 摘除=%1")
                               .arg(closeIDsText(std::set<uint32_t>(closing.begin(), closing.end())))));
    EXPECT_EQ(int(cardIDs().size()), total - 2 * pages.cardsPerPage);
    // Both pages in front of the target are gone, so its top row moves from 2 * rowsPerPage to 0.
    // Keeping the old row would scroll past the remaining cards.
    EXPECT_EQ(s.closeBatch().stateForTesting().forcedCloseTopRow, std::optional<int>(0));
    // The highlight follows the window and not the index: the same window is now at index 1.
    EXPECT_EQ(s.panelReflow().selectedWindowID(), std::optional<uint32_t>(selected));
    // A snapshot with the old index is kept for each card taken off, so that a close that fails
    // later can be undone.
    EXPECT_EQ(s.closeBatch().stateForTesting().optimisticallyPrunedCards.size(), closing.size());
    EXPECT_FALSE(s.closeBatch().stateForTesting().isClosePageTurnInFlight);

    // A failed close puts the card back at its old index, clamped to the cards there are.
    const uint32_t early = closing[1];
    const uint32_t late = closing.back();
    EXPECT_TRUE(s.closeBatch().restorePrunedCard(early));
    EXPECT_EQ(cardIDs()[1], early);
    // The old index was 2 * cardsPerPage - 1. With the early card back there are total - 2 *
    // cardsPerPage + 1 cards, so the insertion is clamped to that number, which is the end of the
    // list.
    EXPECT_TRUE(s.closeBatch().restorePrunedCard(late));
    EXPECT_EQ(cardIDs().back(), late);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 乐观摘除卡关闭失败，回插复原 wid=%1 index=%2").arg(late).arg(total - 2 * pages.cardsPerPage + 1)));
    // A death drops the snapshot instead.
    EXPECT_TRUE(s.closeBatch().dropPrunedCardsOfDeadWindows(closing[2]));
    EXPECT_FALSE(s.closeBatch().stateForTesting().optimisticallyPrunedCards.contains(closing[2]));
    EXPECT_FALSE(WindowCloser::containsWindow(s.windowCloser().state().pendingCloseWindowIDs, closing[2]));
}

// The windows really close: the page's confirmed closes wait in the queue when the landing takes
// their cards off, and the batch must still drain and land.
TEST_F(CrossPageCloseTest, AWholePageClosedInARowIsPrunedAndTheBatchStillLands)
{
    // Overrides the fixture's setting, so each press here ends in a real death.
    setMailBehaviour([](sim::AppBehaviour& b) { b.closeHonoured = true; });
    AppWindowSwitcher& s = switcher();
    const std::vector<uint32_t> firstPage = cardsOfPages(0, 1);
    s.session().select(0);
    // Changing the index alone does not rebuild the panel; the reload brings its content in line
    // with the first card before the presses begin.
    s.panelContent().reloadSwitcherContent(false);
    env.settle();
    // The presses come 0.1 s apart, much faster than a 0.75 s effect, so closes pile up in the
    // queue before the page turns.
    for (size_t i = 0; i < firstPage.size(); ++i) {
        s.windowCloser().closeSelectedWindow();
        env.advance(0.1);
    }
    env.advance(1.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 落位剪枝 sourcePage=0 targetPage=1 pages=[0] 摘除=%1")
                               .arg(closeIDsText(std::set<uint32_t>(firstPage.begin(), firstPage.end())))));
    EXPECT_FALSE(onPanel(firstPage.front()));
    // The last card of the page is the one whose close turns it, so its effect must be skipped as
    // silent and not hold up the queue.
    EXPECT_THAT(closeEvents, Contains(QStringLiteral("effect skipped silent %1").arg(firstPage.back())));
    env.advance(5.0);
    EXPECT_THAT(s.closeBatch().stateForTesting().closeQueue, IsEmpty());
    // Cards taken off by the prune were still queued. If their entries outlived them, the batch
    // would stay in flight and never land.
    EXPECT_FALSE(s.isCloseWorkInFlight());
    EXPECT_THAT(closeEvents, Contains(QStringLiteral("batch landed")));
}

TEST_F(CrossPageCloseTest, AOldPageWithALiveCardBlocksThePrune)
{
    AppWindowSwitcher& s = switcher();
    const std::vector<uint32_t> closing = cardsOfPages(0, 1);
    // Starts at 1, so the first card of the page has no close pending and stays alive among
    // closing neighbours.
    for (size_t i = 1; i < closing.size(); ++i) s.windowCloser().stateForTesting().pendingCloseWindowIDs.push_back(closing[i]);
    s.closeBatch().stateForTesting().activeClosePageTurnRequestID = 3;
    s.closeBatch().handleClosePageTurnLanded(3, 0, pages.rowsPerPage);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 落位剪枝跳过 page=0：旧页残留存活卡，留待队尾收缩")));
    // The prune works on whole pages: one live card keeps its closing neighbours in place too, and
    // no snapshot is made for them.
    EXPECT_EQ(cardIDs().front(), closing.front());
    EXPECT_THAT(s.closeBatch().stateForTesting().optimisticallyPrunedCards, IsEmpty());
}

TEST_F(CrossPageCloseTest, APageTurnWhoseLandingNeverComesIsGivenUpAfterASecond)
{
    AppWindowSwitcher& s = switcher();
    s.closeBatch().stateForTesting().activeClosePageTurnRequestID = 5;
    // The active and the pending number both name request 5; the time-out has to clear both, along
    // with the in-flight flag.
    s.closeBatch().stateForTesting().pendingClosePageTurnRequestID = 5;
    s.closeBatch().stateForTesting().isClosePageTurnInFlight = true;
    s.closeBatch().armClosePageTurnLandingTimeoutForTesting(5);
    // 0.9 s is still inside the one-second wait; the 0.2 s that follow take it past the limit.
    env.advance(0.9);
    EXPECT_TRUE(s.closeBatch().stateForTesting().isClosePageTurnInFlight);
    env.advance(0.2);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 翻页落地超时，不剪枝继续收口 request=5")));
    EXPECT_FALSE(s.closeBatch().stateForTesting().isClosePageTurnInFlight);
    EXPECT_FALSE(s.closeBatch().stateForTesting().activeClosePageTurnRequestID.has_value());
    EXPECT_FALSE(s.closeBatch().stateForTesting().pendingClosePageTurnRequestID.has_value());
    const size_t count = cardIDs().size();
    // The number matches the request that was given up, but no request is active any more, so a
    // late landing must not prune either.
    s.closeBatch().handleClosePageTurnLanded(5, 0, pages.rowsPerPage);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[跨页关窗] 忽略旧翻页落地 request=5 active=nil")));
    EXPECT_EQ(cardIDs().size(), count);
}

// Mail's four windows minimized, as an app that swallows the close of a minimized window.
class MinimizedCloseRescueTest : public CloseLandingTest {
protected:
    MinimizedCloseRescueTest()
    {
        setMailBehaviour([](sim::AppBehaviour& b) { b.swallowsMinimizedClose = true; });
        // The windows are minimized before the panel opens, so the session starts out with cards
        // of minimized windows.
        for (uint32_t wid : {101u, 102u, 104u, 105u}) sim.minimize(wid);
        env.settle();
        openMail(QStringLiteral("current"), 101);
    }
    // Counts the recorded system calls that sent an Apple event with this id, whichever process
    // they were meant for.
    int appleEvents(const QString& id) const
    {
        int count = 0;
        for (const sim::CallRecord& call : sim.recorder().calls(QStringLiteral("system"), QStringLiteral("sendAppleEvent")))
            if (call.arg(QStringLiteral("id")).asString() == id) ++count;
        return count;
    }
};

TEST_F(MinimizedCloseRescueTest, AWindowRestoredByTheReopenEventIsActivatedAndClosedAgain)
{
    // Makes Mail bring its windows back when it gets the reopen event, so the first stage of the
    // rescue is enough.
    setMailBehaviour([](sim::AppBehaviour& b) { b.reopen = sim::ReopenReaction::restore; });
    switcher().windowCloser().closeSelectedWindow();
    env.advance(3.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 最小化窗关窗被吞，开始解除最小化补救 wid=101 pid=%1").arg(kMail)));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 最小化补救已回屏，激活并重关 wid=101")));
    EXPECT_EQ(appleEvents(QStringLiteral("rapp")), 1);
    // The window is really gone from the simulation, so the second close was honoured once the
    // window was no longer minimized.
    EXPECT_FALSE(sim.window(101).has_value());
    EXPECT_FALSE(onPanel(101));
    EXPECT_THAT(toasts, IsEmpty());
}

TEST_F(MinimizedCloseRescueTest, AWindowThatNeverComesBackEscalatesThroughEachStageThenGivesUp)
{
    // Writes of AXMinimized to 101 are answered with status 0 while the window stays minimized.
    // The rescue must therefore look at the window's state and not trust the answer.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("setAttribute"),
                      .detail = QStringLiteral("AXMinimized"), .wid = 101, .answer = sim::FaultAnswer::ofStatus(0)});
    switcher().windowCloser().closeSelectedWindow();
    env.advance(2.5);
    const QStringList lines = {
        QStringLiteral("[AppWindowSwitcher] 最小化窗关窗被吞，开始解除最小化补救 wid=101 pid=%1").arg(kMail),
        QStringLiteral("[AppWindowSwitcher] 最小化补救 reopen 等满未回屏，转 AX 写属性 wid=101"),
        QStringLiteral("[AppWindowSwitcher] 最小化补救解除未生效，换鲜元素重试 wid=101"),
        QStringLiteral("[AppWindowSwitcher] 最小化补救换鲜元素后解除仍未生效，放弃 wid=101"),
    };
    for (const QString& line : lines) EXPECT_TRUE(env.hasLog(line)) << qPrintable(line);
    // Only the first stage sends the reopen event; the attribute writes and the retry with a fresh
    // element do not send it again.
    EXPECT_EQ(appleEvents(QStringLiteral("rapp")), 1);
    // The mark for a rescue already tried stays after giving up, while the one for the refreshed
    // element is cleared.
    EXPECT_TRUE(switcher().windowCloser().closeRescue().progress().minimizedCloseRescuedWindowIDs.contains(101));
    EXPECT_FALSE(switcher().windowCloser().closeRescue().progress().minimizedCloseRefreshedWindowIDs.contains(101));
    EXPECT_TRUE(sim.window(101).has_value());
}

TEST_F(MinimizedCloseRescueTest, AWindowThatIsNotMinimizedIsNotRescued)
{
    sim.restore(101);
    env.settle();
    // Called directly, without a close before it, so the check for a minimized window has to be
    // made by the rescue itself.
    switcher().windowCloser().closeRescue().startMinimizedCloseRescue(kMail, 101);
    env.settle();
    EXPECT_FALSE(switcher().windowCloser().closeRescue().progress().minimizedCloseRescuedWindowIDs.contains(101));
    EXPECT_EQ(appleEvents(QStringLiteral("rapp")), 0);
}

TEST_F(MinimizedCloseRescueTest, TheCloseEventGoesOnlyToTheWindowsOwner)
{
    // The process id does not match the window's owner, so the call reports false before anything
    // is sent.
    EXPECT_FALSE(MinimizedCloseRescue::sendCloseAppleEvent(101, kMail + 1));
    EXPECT_EQ(appleEvents(QStringLiteral("clos")), 0);
    // Only 101 is brought back; with the window on screen and the right owner, exactly one close
    // event goes out.
    sim.restore(101);
    env.settle();
    EXPECT_TRUE(MinimizedCloseRescue::sendCloseAppleEvent(101, kMail));
    EXPECT_EQ(appleEvents(QStringLiteral("clos")), 1);
    sim.close(102);
    env.settle();
    // The process id is right this time, but the window is gone, so there is no owner to match and
    // the count stays at one.
    EXPECT_FALSE(MinimizedCloseRescue::sendCloseAppleEvent(102, kMail));
    EXPECT_EQ(appleEvents(QStringLiteral("clos")), 1);
}

} // namespace
} // namespace velmor::test
