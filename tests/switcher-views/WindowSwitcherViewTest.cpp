/*
 * Checks the switcher panel's grid at two levels: the plain arithmetic of a WindowSwitcherView
 * value and of CardReflowDiff, with nothing shown, and then the hosted grid that the
 * SwitcherGridTest fixture puts up. In the hosted tests show takes a view value, change edits it,
 * and what the grid reports collects in frames, selected and taps. Those lists grow through a
 * test, so the expected counts depend on the order of the steps. Reports that come later than the
 * change appear only once env is settled or advanced.
 */
#include "switcher-views/CardReflowDiff.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher-views/WindowSwitcherView.h"

#include "SwitcherGridFixture.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using test::SwitcherGridTest;

TEST(WindowSwitcherViewTest, ColumnsRowsAndPagesFollowTheWidthTheFrozenWidthTheHeightAndTheTitleStyle)
{
    struct Case {
        const char* what;
        int slotTotal;
        double width;
        std::optional<double> frozen;
        int columns;
        int totalRows;
    };
    // Cards are 244 wide and 260 apart, so n of them take 260n - 16 points. Three take 764 and
    // four 1024, too much for 1000; five take 1284 and six 1544, too much for 1500; a frozen 600
    // holds two. Rows are slots over columns, rounded up: 9 over 2 gives 5.
    const Case cases[] = {
        {"four cards in 1000 points", 4, 1000, std::nullopt, 3, 2},
        {"nine cards in 1000 points", 9, 1000, std::nullopt, 3, 3},
        {"nine cards in 1500 points", 9, 1500, std::nullopt, 5, 2},
        {"a frozen width of 600 wins", 9, 1500, 600.0, 2, 5},
        {"no width: at most five", 9, 0, std::nullopt, 5, 2},
        {"a negative width: at most five", 3, -20, std::nullopt, 3, 1},
        {"no cards", 0, 1500, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSwitcherView view;
        view.frozenColumnLayoutWidth = c.frozen;
        const int columns = view.columns(c.width, c.slotTotal);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(WindowSwitcherView::rowRanges(c.slotTotal, columns).size(), static_cast<size_t>(c.totalRows));
        EXPECT_EQ(WindowSwitcherView::pageCount(columns, 1, c.slotTotal), std::max(c.totalRows, 1));
    }

    struct Rows {
        const char* style;
        double bottomInset;
        double height;
        double cardHeight;
        int rows;
    };
    // Scroll and normal add 60 to the thumbnail's 165, float only 36. With 24 above the cards and
    // 16 between rows, two rows of 225 take 24 + 466 + 16 = 506 and three would take 747, over
    // 700; three float rows take 24 + 635 + 24 = 683 and fit. A height of 100 holds no whole row,
    // yet one is counted.
    const Rows heights[] = {
        {"scroll", 16, 700, 225, 2}, {"normal", 16, 700, 225, 2}, {"float", 24, 700, 201, 3}, {"scroll", 16, 100, 225, 1}};
    for (const Rows& r : heights) {
        SCOPED_TRACE(r.style);
        WindowSwitcherView view;
        view.thumbHeight = 165;
        view.titleStyle = QString::fromLatin1(r.style);
        view.panelBottomInset = r.bottomInset;
        EXPECT_EQ(view.cardHeight(), r.cardHeight);
        EXPECT_EQ(view.visibleRowCount(r.height), r.rows);
    }

    // Pages of three columns and two rows over 14 slots; the selection's page by card index.
    WindowSwitcherView view;
    // Six cards to a page make 14 slots three pages: index 5 ends page 0, 6 opens page 1 and 13 is
    // the last on page 2. Zero columns cannot be divided by, so the count falls back to one page
    // and the selection has none.
    EXPECT_EQ(WindowSwitcherView::pageCount(3, 2, 14), 3);
    EXPECT_EQ(WindowSwitcherView::pageCount(0, 2, 14), 1);
    for (const auto& [index, page] : std::vector<std::pair<int, std::optional<int>>>{
             {0, 0}, {5, 0}, {6, 1}, {13, 2}, {14, std::nullopt}, {-1, std::nullopt}}) {
        view.selectedIndex = index;
        EXPECT_EQ(view.selectionPage(3, 2, 14), page) << index;
    }
    view.selectedIndex = 0;
    EXPECT_EQ(view.selectionPage(0, 2, 14), std::nullopt);
    using Range = WindowSwitcherView::IndexRange;
    // Ranges are half-open and the last row is cut at the slot total: {6, 7} holds only slot 6.
    // Zero columns or zero slots give no rows.
    EXPECT_EQ(WindowSwitcherView::rowRanges(7, 3), (std::vector<Range>{{0, 3}, {3, 6}, {6, 7}}));
    EXPECT_TRUE(WindowSwitcherView::rowRanges(7, 0).empty());
    EXPECT_TRUE(WindowSwitcherView::rowRanges(0, 3).empty());
}

TEST(WindowSwitcherViewTest, PageTurnsLastLongerWithMoreRowsUpToFourRows)
{
    // Counts below two are treated like two and counts above four like four, so only three rows
    // get the value in between.
    const std::pair<int, double> cases[] = {{0, 0.22}, {1, 0.22}, {2, 0.22}, {3, 0.33}, {4, 0.4}, {9, 0.4}};
    for (const auto& [rows, duration] : cases) EXPECT_DOUBLE_EQ(WindowSwitcherView::pageTurnDuration(rows), duration) << rows;
}

TEST(WindowSwitcherViewTest, AReflowRanksOnlyCardsThatMoveForwardByDistanceOrByDistinctShift)
{
    using Ids = std::vector<uint32_t>;
    struct Case {
        const char* what;
        Ids before;
        Ids after;
        std::map<uint32_t, int> ranks;
        int count;
        bool grouped;
    };
    // A lower slot after than before means the card moved forward. With 1 and 3 closed, card 2
    // goes from slot 1 to 0, while 4 and 5 go from 3 to 1 and from 4 to 2: two distinct shifts, so
    // two ranks, and 4 and 5 share rank 1. When the moved cards have one common shift, each takes
    // its own rank in the new order; a single moved card gets none.
    const Case cases[] = {
        {"the first of five closed", {1, 2, 3, 4, 5}, {2, 3, 4, 5}, {{2, 0}, {3, 1}, {4, 2}, {5, 3}}, 4, false},
        {"one follower: no cascade", {1, 2}, {2}, {}, 0, false},
        {"the last closed: nothing moves", {1, 2, 3}, {1, 2}, {}, 0, false},
        {"two closed apart: shifts 1 and 2", {1, 2, 3, 4, 5}, {2, 4, 5}, {{2, 0}, {4, 1}, {5, 1}}, 2, true},
        {"a card that moves back is not ranked", {1, 2, 3, 4}, {3, 4, 2}, {{3, 0}, {4, 1}}, 2, false},
        {"nothing shared", {1, 2}, {3, 4}, {}, 0, false},
        // Taken at its first slot, card 1 would not move and only 2 and 3 would be ranked.
        {"a repeated number keeps its later slot", {1, 2, 3, 1}, {2, 3, 1}, {{2, 0}, {3, 1}, {1, 2}}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CardReflowDiff diff = CardReflowDiff::between(c.before, c.after);
        EXPECT_EQ(diff.ranks, c.ranks);
        EXPECT_EQ(diff.count, c.count);
        EXPECT_EQ(diff.grouped, c.grouped);
    }
}

TEST(WindowSwitcherViewTest, CardValuesFollowTheTitleStyleTheHiddenSetsAndTheCustomColours)
{
    WindowSwitcherView view;
    view.windows.resize(2);
    view.windows[0].windowID = 7;
    view.windows[1].windowID = 8;
    view.windows[1].title = QStringLiteral("Mail");
    view.thumbnails = {QImage(4, 4, QImage::Format_ARGB32)};
    view.selectedIndex = 0;
    struct Style {
        const char* style;
        bool selectedScrolls;
        bool titleRow;
    };
    // Only the scroll style scrolls a title, and then only on the selected card 0. Float has no
    // title row, which fits its lower card height.
    for (const Style& s : {Style{"scroll", true, true}, Style{"normal", false, true}, Style{"float", false, false}}) {
        SCOPED_TRACE(s.style);
        view.titleStyle = QString::fromLatin1(s.style);
        EXPECT_EQ(view.cardContent(0, screens::Appearance::dark).titleScrolling, s.selectedScrolls);
        EXPECT_FALSE(view.cardContent(1, screens::Appearance::dark).titleScrolling);
        EXPECT_EQ(view.cardContent(0, screens::Appearance::dark).showsTitleRow, s.titleRow);
    }
    EXPECT_EQ(view.cardContent(0, screens::Appearance::dark).title, QStringLiteral("(无标题窗口)"));
    EXPECT_TRUE(view.cardContent(0, screens::Appearance::dark).image.has_value());
    EXPECT_FALSE(view.cardContent(1, screens::Appearance::dark).image.has_value()); // beyond the thumbnails
    EXPECT_EQ(view.cardContent(1, screens::Appearance::dark).titleWidth, 224);

    view.hiddenThumbnailWindowIDs = {7};
    const SwitcherCardContent ghost = view.cardContent(0, screens::Appearance::dark);
    EXPECT_TRUE(ghost.isGhost);
    EXPECT_FALSE(ghost.image.has_value());

    view.customSelectionColor = Color::fromHex(QStringLiteral("#FF0000"));
    view.customTitleColor = Color::fromHex(QStringLiteral("#00FF00"));
    // The custom colour gives only the hue: fill, stroke and glow each get their own alpha, and
    // these differ between dark and light. Once the colour is reset, the theme's fill comes back.
    const auto alphas = [&](screens::Appearance scheme) {
        const SwitcherSelectionFrame f = view.selectionFrame(QSizeF(244, 225), scheme);
        EXPECT_EQ(f.fillColor.red(), 255);
        return std::vector<double>{f.fillColor.alphaF(), f.strokeColor.alphaF(), f.glowColor.alphaF()};
    };
    const auto near = [](std::vector<double> got, std::vector<double> want) {
        // The tolerance is a little more than one step of an 8-bit alpha, 1/255 or about 0.0039.
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.005) << i;
    };
    near(alphas(screens::Appearance::dark), {0.22, 0.85, 0.35});
    near(alphas(screens::Appearance::light), {0.16, 0.90, 0.28});
    EXPECT_EQ(view.cardContent(1, screens::Appearance::light).titleColor, QColor(0, 255, 0));
    view.customSelectionColor.reset();
    EXPECT_EQ(view.selectionFrame(QSizeF(244, 225), screens::Appearance::dark).fillColor,
              SwitcherTheme::forScheme(screens::Appearance::dark).selectedFill);
}

using WindowSwitcherCompositionTest = SwitcherGridTest;

TEST_F(WindowSwitcherCompositionTest, ThePanelIsRoundedTheGridInsetAndThePageAreaClippedOnlyWhenItMustBe)
{
    // The panel is wide enough for five cards, 5 * 244 + 4 * 16 + 2 * 22 = 1328, so four fit on
    // one page and nothing needs clipping until the scroll is pinned. Card 3 starts at 22 + 780 =
    // 802.
    WindowSwitcherHostingView& grid = show(view(4), panelSize(5, 1));
    EXPECT_EQ(grid.columns(), 4);
    EXPECT_EQ(grid.state.globalCardFrames.at(0), QRectF(22, 24, 244, 225));
    EXPECT_EQ(grid.state.globalCardFrames.at(3), QRectF(22 + 3 * 260, 24, 244, 225));
    EXPECT_FALSE(grid.clipsPageArea());
    change([](WindowSwitcherView& v) { v.pinSelectionScroll = true; });
    EXPECT_TRUE(grid.clipsPageArea());

    // Glass and gradient end at the rounded corners; the page area clips with two pages.
    const QImage picture = grid.grab().toImage();
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, 2)), 0);
    EXPECT_GT(qAlpha(picture.pixel(1, picture.height() / 2)), 0);
    show(view(12), panelSize(5, 1));
    EXPECT_EQ(host->pageCount(), 3);
    EXPECT_TRUE(host->clipsPageArea());
    EXPECT_EQ(host->pageAreaFrame(), QRectF(22, 0, 1328 - 44, 225 + 40));

    // No cards: no columns, one page, no cells.
    WindowSwitcherHostingView& empty = show(view(0), panelSize(5, 1));
    EXPECT_EQ(empty.columns(), 0);
    EXPECT_EQ(empty.pageCount(), 1);
    EXPECT_TRUE(empty.shownCells().empty());
    EXPECT_FALSE(empty.selectionOverlay());
}

TEST_F(WindowSwitcherCompositionTest, SlotsWithoutACardArePlaceholdersAndHiddenCardsAreGhostsWithoutHighlight)
{
    WindowSwitcherView v = view(3, 1);
    v.windows.erase(v.windows.begin());
    v.selectedIndex = 0;
    v.pinSelectionScroll = true;
    // The slots come from this list and not from windows: three numbers for two cards. Window 101
    // is index 0 among the cards yet stands in the second slot, at 22 + 260 = 282, so the
    // highlight has to follow the slot and not the index.
    v.shrinkStartWindowIDs = std::vector<uint32_t>{100, 101, 102};
    v.hiddenThumbnailWindowIDs = {102};
    WindowSwitcherHostingView& grid = show(v, panelSize(5, 1));
    const std::vector<WindowSwitcherHostingView::ShownCell> cells = grid.shownCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].wid, 100u);
    EXPECT_FALSE(cells[0].index); // the closed card's slot keeps its place, empty
    EXPECT_EQ(cells[1].index, 0);
    EXPECT_EQ(cells[1].offset, QPointF(22 + 260, 24));
    ASSERT_TRUE(grid.cardView(102));
    EXPECT_TRUE(grid.cardView(102)->content().isGhost);
    EXPECT_EQ(grid.cardView(100), nullptr);
    ASSERT_TRUE(grid.selectionOverlay());
    EXPECT_EQ(grid.selectionOverlay()->frame.topLeft(), QPointF(22 + 260, 24));

    change([](WindowSwitcherView& w) { w.hiddenSelectionWindowIDs = {101}; });
    EXPECT_FALSE(grid.selectionOverlay());
}

TEST_F(WindowSwitcherCompositionTest, AClickOnACardReportsItsIndex)
{
    WindowSwitcherHostingView& grid = show(view(3), panelSize(5, 1));
    // x = 292 falls in the second card, which spans 282 to 526. 812 lies where a fourth card would
    // be and 10 in the left margin; both return false and add nothing to taps.
    EXPECT_TRUE(grid.tap(QPointF(22 + 260 + 10, 30)));
    EXPECT_FALSE(grid.tap(QPointF(22 + 3 * 260 + 10, 30)));
    EXPECT_FALSE(grid.tap(QPointF(10, 30)));
    EXPECT_EQ(taps, std::vector<int>{1});
}

TEST_F(WindowSwitcherCompositionTest, FramesAreReportedOnChangeTheSelectedOneOnlyWithAPositiveSize)
{
    // Fifteen places to a page leave the sixteenth card on a second page, so 15 frames are
    // reported. Index 7 is the third column of the second row: x = 22 + 520 = 542, y = 24 + 225 +
    // 16 = 265.
    WindowSwitcherHostingView& grid = show(view(16, 2), panelSize(5, 3));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 15u);
    EXPECT_EQ(frames[0].at(7), QRectF(22 + 2 * 260, 24 + 241, 244, 225));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], frames[0].at(2));
    // At appearance the selected frame goes once more on the next main turn.
    env.settle();
    EXPECT_EQ(selected.size(), 2u);

    // The same value reports nothing; a selection move on the page reports its frame.
    change([](WindowSwitcherView&) {});
    EXPECT_EQ(frames.size(), 1u);
    change([](WindowSwitcherView& v) { v.selectedIndex = 3; });
    EXPECT_EQ(frames.size(), 1u);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected.back(), frames[0].at(3));
    // Pinned, the layer holds every slot; a selection move then reports nothing of its own.
    change([](WindowSwitcherView& v) { v.pinSelectionScroll = true; });
    EXPECT_EQ(grid.state.globalCardFrames.size(), 16u);
    EXPECT_EQ(frames.size(), 2u);
    // Counted only now, because the change to pinned may itself have reported the selected frame.
    const size_t reports = selected.size();
    change([](WindowSwitcherView& v) { v.selectedIndex = 4; });
    EXPECT_EQ(selected.size(), reports);

    // A card of no height goes to the frames, never as the selected frame.
    frames.clear();
    selected.clear();
    WindowSwitcherView flat = view(2);
    // The card is 60 higher than its thumbnail here, so -60 gives a height of 0.
    flat.thumbHeight = -60;
    show(flat, panelSize(5, 1));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].at(0).height(), 0);
    EXPECT_TRUE(selected.empty());
}

TEST_F(WindowSwitcherCompositionTest, WithoutASelectedFrameAtAppearanceItLooksOnceMoreATenthOfASecondLater)
{
    // Index 5 is past the three cards, so neither the look at appearance nor the one on the next
    // turn finds a frame.
    WindowSwitcherView v = view(3, 5);
    WindowSwitcherHostingView& grid = show(v, panelSize(5, 1));
    EXPECT_TRUE(selected.empty());
    env.settle();
    EXPECT_TRUE(selected.empty());
    // Pinned, the selection moves without a report of its own; the second look finds it.
    change([](WindowSwitcherView& w) {
        w.pinSelectionScroll = true;
        w.selectedIndex = 1;
    });
    EXPECT_TRUE(selected.empty());
    env.advance(0.1);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], grid.state.globalCardFrames.at(1));
    env.advance(1);
    EXPECT_EQ(selected.size(), 1u);
}

} // namespace
} // namespace velmor
