/*
 * Checks a grid whose scroll position is pinned while windows close: how the remaining cards
 * reflow into the freed slots, and how requested page turns run and report back. A reflow has two
 * steps: the change shows the old order with the closed slot empty, and the next main turn, run by
 * settle(), starts the cards toward their new slots. Page turns are first put to the session,
 * which the shared fixture plays: it lists the requests in started, replies with answer and lists
 * finished turns in landed.
 */
#include "switcher-views/SwitcherPanelTiming.h"

#include "SwitcherGridFixture.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

class WindowSwitcherReflowTest : public test::SwitcherGridTest {
protected:
    // A pinned grid of `count` cards, as the close path keeps it during a batch.
    WindowSwitcherHostingView& showPinned(int count, QSize size, int selected = 0)
    {
        WindowSwitcherView v = view(count, selected);
        v.pinSelectionScroll = true;
        v.selectionFollowsLayout = true;
        return show(v, size);
    }
    // Closes the cards of these window numbers as the close path does: the new cards and the old
    // slot order in one rebuild.
    void close(std::set<uint32_t> wids, std::optional<double> step, double duration, int selected)
    {
        change([&](WindowSwitcherView& v) {
            // Taken before the erase, because afterwards the closed windows' numbers, and with
            // them the old slot order, are gone from the view.
            v.shrinkStartWindowIDs = v.windowIDs();
            std::erase_if(v.windows, [&](const AXWindowInfo& w) { return wids.count(w.windowID) > 0; });
            v.cascadeStep = step;
            v.panelShrinkDuration = duration;
            // Counts slots after the erase: with window 100 closed, 0 means window 101.
            v.selectedIndex = selected;
        });
    }
    std::map<QString, SwitcherGridAnimation> animations() const
    {
        std::map<QString, SwitcherGridAnimation> out;
        // The key is a label such as "card 101 offset"; emplace would keep the first entry if a
        // label came twice.
        for (const SwitcherGridAnimation& a : host->runningAnimations()) out.emplace(a.what, a);
        return out;
    }
};

TEST_F(WindowSwitcherReflowTest, TheStartOrderShowsAtOnceThenTheCardsCascadeIntoTheirSlotsArrivingTogether)
{
    // Slot 1 before the close and slot 0 after it are both window 101, so the highlight keeps its
    // card and has to travel with it.
    WindowSwitcherHostingView& grid = showPinned(5, panelSize(5, 1), 1);
    close({100}, 0.042, 0.322, 0);
    // The old order, the closed card's slot empty, nothing moving yet.
    EXPECT_EQ(grid.state.pendingShrinkFromIDs, (std::vector<uint32_t>{100, 101, 102, 103, 104}));
    EXPECT_FALSE(cell(100)->index);
    EXPECT_EQ(grid.cardView(100), nullptr); // its card view went with it
    EXPECT_EQ(cell(101)->offset, QPointF(22 + 260, 24));
    EXPECT_TRUE(grid.runningAnimations().empty());

    env.settle();
    EXPECT_EQ(grid.state.pendingShrinkFromIDs, (std::vector<uint32_t>{101, 102, 103, 104}));
    EXPECT_FALSE(cell(100));
    const std::map<QString, SwitcherGridAnimation> running = animations();
    for (int rank = 0; rank < 4; ++rank) {
        SCOPED_TRACE(rank);
        const SwitcherGridAnimation& a = running.at(QStringLiteral("card %1 offset").arg(101 + rank));
        // Four cards follow the closed one, so the last starts 3 * 0.042 = 0.126 s late. Taking
        // that off the whole 0.322 s leaves 0.196 s for each card's own move.
        EXPECT_NEAR(a.duration, 0.196, 1e-9);
        EXPECT_NEAR(a.delay, 0.042 * rank, 1e-9);
        EXPECT_EQ(a.curve, SwitcherPanelTiming::kCurve);
    }
    // The highlight rides with its card.
    const SwitcherGridAnimation& highlight = running.at(QStringLiteral("selection"));
    EXPECT_EQ(highlight.delay, running.at(QStringLiteral("card 101 offset")).delay);
    EXPECT_EQ(highlight.duration, running.at(QStringLiteral("card 101 offset")).duration);

    // The last group starts three steps after the first and ends the reflow 0.322 s after its start.
    env.advance(0.1);
    EXPECT_LT(cell(101)->offset.x(), 22 + 260);
    EXPECT_GT(cell(101)->offset.x(), 22);
    // Card 104 is due to start at 0.126 s, so at 0.1 s it is still in slot 4 while card 101 is on
    // its way.
    EXPECT_EQ(cell(104)->offset.x(), 22 + 4 * 260);
    env.advance(0.221);
    EXPECT_GT(cell(104)->offset.x(), 22 + 3 * 260);
    env.advance(0.001);
    EXPECT_EQ(cell(101)->offset, QPointF(22, 24));
    EXPECT_EQ(cell(104)->offset, QPointF(22 + 3 * 260, 24));
    EXPECT_EQ(grid.selectionOverlay()->frame.topLeft(), QPointF(22, 24));
    EXPECT_TRUE(grid.runningAnimations().empty());

    change([](WindowSwitcherView& v) { v.shrinkStartWindowIDs.reset(); });
    EXPECT_FALSE(grid.state.pendingShrinkFromIDs);
    EXPECT_EQ(grid.state.shrinkTransitionGeneration, 2);
}

TEST_F(WindowSwitcherReflowTest, WithoutACascadeTheMovingCardsTakeThePlainCurve)
{
    struct Case {
        const char* what;
        int cards;
        std::optional<double> step;
    };
    // A cascade needs more than one moving card and a step above zero. Each case lacks one of
    // these, so its cards all start at once and take the full 0.322 s.
    for (const Case& c : {Case{"one follower", 2, 0.042}, Case{"no step", 4, std::nullopt}, Case{"a zero step", 4, 0.0}}) {
        SCOPED_TRACE(c.what);
        showPinned(c.cards, panelSize(5, 1));
        close({100}, c.step, 0.322, 0);
        env.settle();
        const std::map<QString, SwitcherGridAnimation> running = animations();
        for (int i = 1; i < c.cards; ++i) {
            const SwitcherGridAnimation& a = running.at(QStringLiteral("card %1 offset").arg(100 + i));
            EXPECT_EQ(a.duration, 0.322);
            EXPECT_EQ(a.delay, 0);
        }
        // Runs this reflow to its end before the next case shows a new grid.
        env.advance(1);
    }
}

TEST_F(WindowSwitcherReflowTest, AReflowStartedAndEndedInOneTurnNeverAnimatesTheOldOrder)
{
    WindowSwitcherHostingView& grid = showPinned(4, panelSize(5, 1));
    close({100}, 0.042, 0.322, 0);
    // The reset arrives before the main turn that close() left waiting. That turn must neither
    // bring the pending order back nor start an animation.
    change([](WindowSwitcherView& v) { v.shrinkStartWindowIDs.reset(); });
    EXPECT_FALSE(grid.state.pendingShrinkFromIDs);
    env.settle();
    EXPECT_FALSE(grid.state.pendingShrinkFromIDs);
    EXPECT_TRUE(grid.runningAnimations().empty());
    EXPECT_EQ(cell(101)->offset, QPointF(22, 24));
}

TEST_F(WindowSwitcherReflowTest, CardsOutsideTheVisibleRowsJumpToTheirSlots)
{
    WindowSwitcherHostingView& grid = showPinned(9, panelSize(3, 1));
    EXPECT_EQ(grid.rows(), 1);
    close({100}, std::nullopt, 0.2, 0);
    env.settle();
    const std::map<QString, SwitcherGridAnimation> running = animations();
    // The new slot decides. Card 103 comes from slot 3 in the hidden second row but ends in slot
    // 2, in view, so it animates; card 104 goes from slot 4 to slot 3, both hidden, so it jumps.
    for (uint32_t wid : {101u, 102u, 103u}) EXPECT_EQ(running.count(QStringLiteral("card %1 offset").arg(wid)), 1u) << wid;
    for (uint32_t wid : {104u, 105u, 106u, 107u, 108u})
        EXPECT_EQ(running.count(QStringLiteral("card %1 offset").arg(wid)), 0u) << wid;
    EXPECT_EQ(cell(104)->offset, QPointF(22, 24 + 241)); // already in its new slot, one row down
}

using WindowSwitcherPinnedTurnTest = WindowSwitcherReflowTest;

// Two columns and two rows a page, twelve cards: three pages; the pinned grid starts at row 0.
TEST_F(WindowSwitcherPinnedTurnTest, ATurnNeedsAForcedRowAndTheSessionsConsent)
{
    WindowSwitcherHostingView& grid = showPinned(12, panelSize(2, 2));
    // Without a forced row the request isn't even put to the session, so started stays empty.
    change([](WindowSwitcherView& v) {
        v.closePageTurnRequestID = 1;
        v.selectedIndex = 4;
    });
    EXPECT_TRUE(started.empty());
    // A refused request is still recorded in started, but no turn begins and none lands later.
    answer = false;
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 2;
        v.closePageTurnRequestID = 2;
    });
    EXPECT_EQ(started, std::vector<int>{2});
    EXPECT_FALSE(grid.state.isPinnedPageTurning);
    env.advance(1);
    EXPECT_TRUE(landed.empty());

    // Already at the target row: landed at once, without animation.
    answer = true;
    // The pinned grid already stands at row 0. The landing is still reported, within this change,
    // with the request number first and the forced row last.
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 0;
        v.closePageTurnRequestID = 3;
        v.selectedIndex = 1;
    });
    EXPECT_EQ(landed, (std::vector<std::tuple<int, int, int>>{{3, 0, 0}}));
    EXPECT_EQ(grid.state.pinnedAnimatedRow, 0);
    EXPECT_TRUE(grid.runningAnimations().empty());
}

TEST_F(WindowSwitcherPinnedTurnTest, ATurnRunsForwardThroughThePagesAndReportsItsLandingOnce)
{
    WindowSwitcherHostingView& grid = showPinned(12, panelSize(2, 2));
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 2;
        v.closePageTurnRequestID = 7;
        v.selectedIndex = 4;
    });
    EXPECT_TRUE(grid.state.isPinnedPageTurning);
    // During the turn the page track takes the place of the reflow grid, which returns on landing.
    EXPECT_FALSE(grid.showsReflowGrid());
    EXPECT_EQ(grid.state.incomingPage, 1);
    EXPECT_TRUE(grid.state.trackForward);
    env.settle();
    // The turn lasts 0.22 s, and its landing must not be reported before that.
    env.advance(0.21);
    EXPECT_TRUE(landed.empty());
    env.advance(0.01);
    EXPECT_EQ(landed, (std::vector<std::tuple<int, int, int>>{{7, 0, 2}}));
    EXPECT_FALSE(grid.state.isPinnedPageTurning);
    EXPECT_EQ(grid.state.pinnedAnimatedRow, 2);
    EXPECT_TRUE(grid.showsReflowGrid());
    EXPECT_EQ(grid.pinnedTopRow(), 2);
    // Offsets count from the pinned top row, so slot 4, the first card of row 2, now sits in the
    // top left place.
    EXPECT_EQ(cell(104)->offset, QPointF(22, 24));

    // A newer turn lands the running one at once; only the newer one reports.
    landed.clear();
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 4;
        v.closePageTurnRequestID = 8;
        v.selectedIndex = 8;
    });
    env.settle();
    env.advance(0.1);
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 0;
        v.closePageTurnRequestID = 9;
        v.selectedIndex = 0;
    });
    // Turn 8 was heading for row 4, which is page 2 at two rows a page. That page is shown at once
    // but its landing goes unreported, so request 9 is the only entry in landed.
    EXPECT_EQ(grid.state.displayPage, 2);
    env.advance(1);
    EXPECT_EQ(landed, (std::vector<std::tuple<int, int, int>>{{9, 2, 0}}));
}

TEST_F(WindowSwitcherPinnedTurnTest, ALandingPruneMidTurnShowsItsPageAtOnceAndLeavesTheTurnRunning)
{
    WindowSwitcherHostingView& grid = showPinned(12, panelSize(2, 2));
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 2;
        v.closePageTurnRequestID = 1;
        v.selectedIndex = 4;
    });
    env.settle();
    env.advance(0.1);
    // The prune names row 4 while the turn aims at row 2. The prune wins: page 4 / 2 = 2 shows
    // with no slide left.
    change([](WindowSwitcherView& v) { v.landingPruneTopRow = 4; });
    EXPECT_FALSE(grid.state.incomingPage);
    EXPECT_FALSE(grid.state.trackLandingWork);
    EXPECT_EQ(grid.state.displayPage, 2);
    EXPECT_EQ(grid.state.pinnedAnimatedRow, 4);
    EXPECT_TRUE(grid.state.isPinnedPageTurning);
    // A full second outlasts the slide, yet no landing comes, because the prune dropped the
    // landing work without ending the turn.
    env.advance(1);
    EXPECT_TRUE(landed.empty());
    EXPECT_TRUE(grid.state.isPinnedPageTurning);

    // The end of the forced row ends the turn at the row it shows.
    change([](WindowSwitcherView& v) {
        v.landingPruneTopRow.reset();
        v.forcedTopRow.reset();
    });
    EXPECT_FALSE(grid.state.isPinnedPageTurning);
    // Row 4 is kept as the scroll position, so the grid stays where it is once both overrides are
    // gone.
    EXPECT_EQ(grid.state.scrollTopRow, 4);
    EXPECT_EQ(grid.pinnedTopRow(), 4);
    EXPECT_TRUE(landed.empty());
}

TEST_F(WindowSwitcherPinnedTurnTest, ATurnWhoseSelectionIsOutsideTheSlotsStaysMarkedRunningWithoutALanding)
{
    WindowSwitcherHostingView& grid = showPinned(12, panelSize(2, 2));
    change([](WindowSwitcherView& v) {
        v.forcedTopRow = 2;
        v.closePageTurnRequestID = 4;
        // Twelve cards fill slots 0 to 11, so slot 12 has no page to slide to. The session is
        // asked and agrees, which marks the turn as running, but without a track nothing ever
        // lands.
        v.selectedIndex = 12;
    });
    EXPECT_EQ(started, std::vector<int>{4});
    EXPECT_TRUE(grid.state.isPinnedPageTurning);
    EXPECT_FALSE(grid.state.incomingPage);
    env.advance(1);
    EXPECT_TRUE(landed.empty());
    EXPECT_TRUE(grid.state.isPinnedPageTurning);
}

TEST_F(WindowSwitcherPinnedTurnTest, APruneAtAppearanceSetsTheRowAndEndsATurn)
{
    WindowSwitcherView v = view(12, 8);
    v.pinSelectionScroll = true;
    // The selection in slot 8 belongs to page 2, but the prune row takes precedence even at the
    // first layout: row 2 means page 1.
    v.landingPruneTopRow = 2;
    WindowSwitcherHostingView& grid = show(v, panelSize(2, 2));
    EXPECT_EQ(grid.state.scrollTopRow, 2);
    EXPECT_EQ(grid.state.pinnedAnimatedRow, 2);
    EXPECT_EQ(grid.state.displayPage, 1);
    EXPECT_FALSE(grid.state.isPinnedPageTurning);
    EXPECT_EQ(grid.pinnedTopRow(), 2);
    // Setting the row this way is not a turn, so the session isn't asked.
    EXPECT_TRUE(started.empty());
}

} // namespace
} // namespace velmor
