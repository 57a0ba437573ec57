/*
 * Checks how the switcher grid gets from one page to another, by a sliding track or a cross-fade,
 * and how the highlight glides within a page. The tests change the view, then read the grid's
 * state and cell offsets while stepping the clock by hand. A slide goes through a fixed order: the
 * change stages a two-page track at rest, settle() commits it, advance() runs it, and the landing
 * updates displayPage and clears incomingPage. Window numbers start at 100, so slot 4 holds window
 * 104.
 */
#include "switcher-views/SwitcherPanelTiming.h"

#include "SwitcherGridFixture.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using WindowSwitcherPagesTest = test::SwitcherGridTest;

// Two columns: a page of two rows holds four cards, a page of four rows eight.
constexpr int kColumns = 2;
// Cards sit on a 260 pitch with a gap of 16, and the last column needs no gap: 260 * 2 - 16 = 504.
// A horizontal slide travels this far.
constexpr double kGridWidth = 260 * kColumns - 16;

TEST_F(WindowSwitcherPagesTest, AForwardMoveSlidesTheTwoPageTrackLeftByTheGridWidthAndLandsOnTheNewPage)
{
    WindowSwitcherHostingView& grid = show(view(8, 3), panelSize(kColumns, 2));
    EXPECT_EQ(grid.pageCount(), 2);
    EXPECT_EQ(grid.state.displayPage, 0);
    change([](WindowSwitcherView& v) { v.selectedIndex = 4; });
    // Staged: the track [page 0, page 1] at rest, page 1 to the right.
    EXPECT_EQ(grid.state.incomingPage, 1);
    EXPECT_FALSE(grid.state.trackCommitted);
    EXPECT_EQ(grid.trackOffset(), QPointF());
    // Slot 4 is the top left card of page 1, so it waits one grid width right of its resting
    // place, at 22 + 504 = 526.
    EXPECT_EQ(cell(104)->offset, QPointF(22 + kGridWidth, 24));
    EXPECT_TRUE(cell(104)->cardShadowReduced);
    EXPECT_EQ(grid.cardView(104), nullptr); // not made while out of sight
    // One main turn later it slides.
    env.settle();
    EXPECT_TRUE(grid.state.trackCommitted);
    // Two steps of 0.11 s make up the 0.22 s slide; the first stops midway to show that the track
    // moves, and on one axis only.
    env.advance(0.11);
    EXPECT_LT(grid.trackOffset().x(), 0);
    EXPECT_GT(grid.trackOffset().x(), -kGridWidth);
    EXPECT_EQ(grid.trackOffset().y(), 0);
    EXPECT_EQ(grid.state.incomingPage, 1);
    env.advance(0.11);
    EXPECT_EQ(grid.state.displayPage, 1);
    EXPECT_FALSE(grid.state.incomingPage);
    EXPECT_FALSE(grid.showsTrack());
    EXPECT_FALSE(cell(100));
    EXPECT_EQ(grid.state.globalCardFrames.at(4), QRectF(22, 24, 244, 225));
    ASSERT_TRUE(grid.cardView(104));
    EXPECT_FALSE(grid.cardView(104)->content().cardShadowReduced);
    EXPECT_EQ(grid.state.scrollTopRow, 2);
}

TEST_F(WindowSwitcherPagesTest, ABackwardMoveStartsTheTrackAtMinusTheWidthAndSlidesItToZeroInFourTenths)
{
    WindowSwitcherHostingView& grid = show(view(16, 8), panelSize(kColumns, 4));
    EXPECT_EQ(grid.state.displayPage, 1);
    change([](WindowSwitcherView& v) {
        v.selectedIndex = 7;
        v.manualNavForward = false;
    });
    // Page 0 lies to the left on the track, so the offset has to begin at -504 to keep page 1 in
    // view until the slide starts.
    EXPECT_EQ(grid.trackOffset(), QPointF(-kGridWidth, 0));
    env.settle();
    env.advance(0.39);
    EXPECT_LT(grid.trackOffset().x(), 0);
    EXPECT_EQ(grid.state.incomingPage, 0);
    env.advance(0.01);
    EXPECT_EQ(grid.state.displayPage, 0);
    EXPECT_FALSE(grid.state.incomingPage);
}

TEST_F(WindowSwitcherPagesTest, AForwardWrapSlidesLeftAndVerticalSlidesByThePageHeight)
{
    WindowSwitcherHostingView& grid = show(view(8, 7), panelSize(kColumns, 2));
    change([](WindowSwitcherView& v) { v.selectedIndex = 0; });
    // The page number falls from 1 to 0, yet the wrap counts as forward, so the direction can't
    // come from comparing page numbers alone.
    EXPECT_TRUE(grid.state.trackForward);
    env.settle();
    env.advance(0.1);
    EXPECT_LT(grid.trackOffset().x(), 0);
    env.advance(0.2);
    EXPECT_EQ(grid.state.displayPage, 0);

    change([](WindowSwitcherView& v) {
        v.pageAnimation = QStringLiteral("vertical");
        v.selectedIndex = 5;
    });
    env.settle();
    env.advance(0.1);
    EXPECT_EQ(grid.trackOffset().x(), 0);
    EXPECT_LT(grid.trackOffset().y(), 0);
    env.advance(0.12);
    EXPECT_EQ(grid.state.displayPage, 1);
    const std::vector<SwitcherGridAnimation> none = grid.runningAnimations();
    EXPECT_TRUE(none.empty());
}

TEST_F(WindowSwitcherPagesTest, TwoQuickMovesLandTheFirstAtOnceAndSlideFromIt)
{
    WindowSwitcherHostingView& grid = show(view(12, 0), panelSize(kColumns, 2));
    change([](WindowSwitcherView& v) { v.selectedIndex = 4; });
    env.settle();
    env.advance(0.05);
    // Only 0.05 s of the first slide has run. Page 1 becomes the displayed page within this
    // change, and a fresh track to page 2 is staged at zero offset.
    change([](WindowSwitcherView& v) { v.selectedIndex = 8; });
    EXPECT_EQ(grid.state.displayPage, 1);
    EXPECT_EQ(grid.state.incomingPage, 2);
    EXPECT_EQ(grid.trackOffset(), QPointF());
    env.settle();
    env.advance(0.22);
    EXPECT_EQ(grid.state.displayPage, 2);
    EXPECT_FALSE(grid.state.trackLandingWork);
}

TEST_F(WindowSwitcherPagesTest, FadeBuildsNoTrackAndCrossFadesThePagesInTheTurnsDuration)
{
    WindowSwitcherView v = view(8, 3);
    v.pageAnimation = QStringLiteral("fade");
    WindowSwitcherHostingView& grid = show(v, panelSize(kColumns, 2));
    change([](WindowSwitcherView& w) { w.selectedIndex = 4; });
    // With fade the displayed page switches in the change itself and nothing is left to land; the
    // old cells stay only to fade out.
    EXPECT_FALSE(grid.state.incomingPage);
    EXPECT_EQ(grid.state.displayPage, 1);
    env.settle();
    env.advance(0.11);
    EXPECT_FALSE(grid.state.incomingPage);
    // Returns -1 for a cell that no longer exists, to tell a removed card from one still present
    // at opacity 0.
    const auto opacityOf = [&](uint32_t wid) { return cell(wid) ? cell(wid)->opacity : -1.0; };
    EXPECT_GT(opacityOf(100), 0);
    EXPECT_LT(opacityOf(100), 1);
    EXPECT_GT(opacityOf(104), 0);
    EXPECT_LT(opacityOf(104), 1);
    env.advance(0.11);
    EXPECT_EQ(opacityOf(100), 0);
    env.advance(0.05);
    EXPECT_EQ(opacityOf(100), -1);
    EXPECT_EQ(opacityOf(104), 1);
}

TEST_F(WindowSwitcherPagesTest, OnOnePageOnlyTheHighlightGlidesInATenthOfASecond)
{
    WindowSwitcherHostingView& grid = show(view(4, 0), panelSize(5, 1));
    EXPECT_FALSE(grid.clipsPageArea());
    change([](WindowSwitcherView& v) { v.selectedIndex = 2; });
    EXPECT_FALSE(grid.state.incomingPage);
    // The glide begins in the change itself, so no settle() is needed first.
    const std::vector<SwitcherGridAnimation> running = grid.runningAnimations();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].what, QStringLiteral("selection"));
    EXPECT_EQ(running[0].duration, 0.1);
    EXPECT_EQ(running[0].curve, SwitcherPanelTiming::kEaseOut);
    env.advance(0.05);
    // Slot 0 to slot 2 is two pitches, from x = 22 to 542, and halfway in time must lie strictly
    // between them.
    const double x = grid.selectionOverlay()->frame.x();
    EXPECT_GT(x, 22);
    EXPECT_LT(x, 22 + 2 * 260);
    env.advance(0.05);
    EXPECT_EQ(grid.selectionOverlay()->frame.x(), 22 + 2 * 260);

    // A close batch keeps the highlight from gliding on its own.
    change([](WindowSwitcherView& v) {
        v.suppressSelectionSlide = true;
        v.selectedIndex = 0;
    });
    EXPECT_TRUE(grid.runningAnimations().empty());
    EXPECT_FALSE(grid.selectionOverlay()->animation);
}

TEST_F(WindowSwitcherPagesTest, ASlotCountChangeOrPinningDuringASlideEndsItAtOnce)
{
    WindowSwitcherHostingView& grid = show(view(12, 3), panelSize(kColumns, 2));
    change([](WindowSwitcherView& v) { v.selectedIndex = 4; });
    env.settle();
    env.advance(0.1);
    // A card gone: the slide is dropped and the selection's page shows.
    change([](WindowSwitcherView& v) { v.windows.pop_back(); });
    EXPECT_FALSE(grid.state.incomingPage);
    EXPECT_FALSE(grid.state.trackLandingWork);
    EXPECT_EQ(grid.state.displayPage, 1);
    EXPECT_EQ(grid.trackOffset(), QPointF());

    change([](WindowSwitcherView& v) { v.selectedIndex = 8; });
    env.settle();
    // Pinning comes after the slide to page 2 is committed but before any time passes, and must
    // land it within this change.
    change([](WindowSwitcherView& v) { v.pinSelectionScroll = true; });
    EXPECT_FALSE(grid.state.incomingPage);
    EXPECT_EQ(grid.state.displayPage, 2);
    // One second outlasts the 0.22 s slide, so a landing that survived the early end would show
    // here.
    env.advance(1);
    EXPECT_EQ(grid.state.displayPage, 2);
}

TEST_F(WindowSwitcherPagesTest, TheFirstAppearanceShowsTheInitialPageAndSettlesWithoutAnimation)
{
    WindowSwitcherView v = view(12, 9);
    v.initialPage = 1;
    // Built by hand instead of through show(), so the state before the first layout can be read.
    host = std::make_unique<WindowSwitcherHostingView>(v);
    EXPECT_FALSE(host->state.hasAppeared);
    host->resize(panelSize(kColumns, 2));
    // Before the layout the page comes from initialPage. The layout then goes by the selection:
    // slot 9 at four cards a page is page 2.
    EXPECT_EQ(host->currentPage(), 1);
    host->layoutNow();
    EXPECT_TRUE(host->state.hasAppeared);
    EXPECT_EQ(host->state.displayPage, 2);
    EXPECT_FALSE(host->state.incomingPage);
    EXPECT_TRUE(host->runningAnimations().empty());
    EXPECT_EQ(host->state.globalCardFrames.count(9), 1u);
}

} // namespace
} // namespace velmor
