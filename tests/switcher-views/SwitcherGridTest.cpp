/*
 * Checks the switcher's layout arithmetic as plain numbers, without showing a window. The
 * functions build on one another: gridMetrics turns a card count and a width into columns and
 * rows, panelFrame turns a count and a placement into a screen rectangle, and pageLayout splits
 * the cards into pages for such a rectangle and a selected index. Each test runs a table of cases
 * through one function and compares whole results. The expected values share one geometry: cards
 * 244 wide with gaps of 16, so a pitch of 260, and insets of 44 across and 40 down, or 48 down
 * with floating titles.
 */
#include "switcher-views/SwitcherGrid.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmor {

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to sit in the
// namespace of its type. Otherwise a failed comparison falls back to a generic print.
void PrintTo(const SwitcherGridMetrics& m, std::ostream* os)
{
    *os << "{columns " << m.columns << ", rows " << m.rows << ", " << m.width << "×" << m.height << ", gaps "
        << m.rowGaps << "}";
}

void PrintTo(const SwitcherPageLayout& p, std::ostream* os)
{
    *os << "{columns " << p.columns << ", rowsPerPage " << p.rowsPerPage << ", pages " << p.pageCount << ", page "
        << p.currentPage << ", perPage " << p.cardsPerPage << "}";
}

namespace platform {
void PrintTo(const ScreenRect& r, std::ostream* os) { *os << "[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]"; }
} // namespace platform

namespace {

using platform::ScreenRect;

const ScreenRect kWide{0, 0, 2560, 1415};   // a 2560 × 1440 screen less its menu bar
const ScreenRect kFullHD{0, 0, 1920, 1055}; // room for five columns and four rows
const ScreenRect kLow{0, 0, 1920, 200};     // not one row high

// Sets only what most cases vary. The position and offsets keep their defaults, which the cases
// below show to be centred and unshifted.
SwitcherPanelPlacement placed(std::optional<ScreenRect> visible, double bandAbove = 26, bool floatTitles = false)
{
    SwitcherPanelPlacement p;
    p.visibleFrame = visible;
    p.titleBandAbove = bandAbove;
    p.floatTitles = floatTitles;
    return p;
}

TEST(SwitcherGridTest, GridMetricsTakeColumnsFromTheWidthAndRowsFromTheCount)
{
    struct Case {
        const char* what;
        int count;
        double width;
        bool floatTitles;
        SwitcherGridMetrics expected;
    };
    // Five columns are 5 × 244 + 4 × 16 = 1284 wide; two rows are 2 × 225 + 16 = 466 high, a row
    // being 165 + 60, or 165 + 36 with floating titles. A width of 3 × 260 − 16 = 764 still holds
    // three columns, because the last one needs no gap after it.
    const Case cases[] = {
        {"no cards", 0, 1000, false, {0, 0, 0, 0, 0, 16}},
        {"one card", 1, 1000, false, {1, 1, 244, 225, 0, 16}},
        {"seven cards, room for seven columns", 7, 2560 * 0.78 - 44, false, {5, 2, 1284, 466, 16, 16}},
        {"width unknown: five columns at most", 7, 0, false, {5, 2, 1284, 466, 16, 16}},
        {"room for three columns", 7, 3 * 260 - 16, false, {3, 3, 764, 707, 32, 16}},
        {"room for less than one column", 4, 100, false, {1, 4, 244, 948, 48, 16}},
        {"floating titles band 36", 2, 1000, true, {2, 1, 504, 201, 0, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SwitcherGrid::gridMetrics(c.count, 165, c.width, c.floatTitles), c.expected);
    }
}

TEST(SwitcherGridTest, PanelFrameIsPlacedOnTheVisibleFrameWithAtMostThreeRowsShown)
{
    struct Case {
        const char* what;
        int count;
        SwitcherPanelPlacement placement;
        ScreenRect expected;
    };
    // y grows upwards: at the top the panel starts at 1055 − 267 − 8 = 780, at the bottom at 8.
    SwitcherPanelPlacement top = placed(kFullHD);
    top.verticalPosition = QStringLiteral("top");
    SwitcherPanelPlacement bottom = placed(kFullHD);
    bottom.verticalPosition = QStringLiteral("bottom");
    SwitcherPanelPlacement unknown = placed(kFullHD);
    unknown.verticalPosition = QStringLiteral("middle");
    SwitcherPanelPlacement offset = placed(kFullHD);
    offset.offsetX = 5000;
    offset.offsetY = -3000;
    // Three rows are 3 × 227 + 2 × 16 + 40 = 753 high. Four would be 996 and still fit into 1055,
    // so it is the limit of three rows that holds sixteen cards back, not the screen.
    const Case cases[] = {
        // 44 wide, the insets high.
        {"no cards", 0, placed(kFullHD), {938, 507.5, 44, 40}},
        {"no cards, floating titles", 0, placed(kFullHD, 26, true), {938, 503.5, 44, 48}},
        // (2560 × 0.78 − 44 + 16) / 260 = 7.57: five columns, two rows of 165 + 26 + 36.
        {"seven cards on a wide screen", 7, placed(kWide), {616, 452.5, 1328, 510}},
        {"a frame too low for one row shows one", 7, placed(kLow), {296, -33.5, 1328, 267}},
        {"twelve cards make three rows", 12, placed(kFullHD), {296, 151, 1328, 753}},
        {"sixteen cards make four rows, three shown", 16, placed(kFullHD), {296, 151, 1328, 753}},
        {"title size large: rows 231 high", 16, placed(kFullHD, 30), {296, 145, 1328, 765}},
        {"floating titles: 201-point rows, 24 below", 5, placed(kFullHD, 26, true), {296, 403, 1328, 249}},
        {"top: 8 below the visible top", 5, top, {296, 780, 1328, 267}},
        {"bottom: 8 above the visible bottom", 5, bottom, {296, 8, 1328, 267}},
        {"another position centres", 5, unknown, {296, 394, 1328, 267}},
        {"offsets move it past the edge", 5, offset, {5296, -2606, 1328, 267}},
        // 1328 × 0.78 − 44 leaves room for three columns; one row high, at the origin.
        {"no screen", 7, placed(std::nullopt), {260, 0, 808, 267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SwitcherGrid::panelFrame(c.count, 165, c.placement), c.expected);
    }
}

TEST(SwitcherGridTest, PageLayoutSplitsRowsIntoPagesAndFindsTheSelectionsPage)
{
    struct Case {
        const char* what;
        int count;
        int index;
        SwitcherPageLayout expected;
    };
    // Fifteen cards fill a page, so index 15 is on page 15 / 15 = 1. An empty grid still counts as
    // one page.
    const Case cases[] = {
        {"no cards", 0, 0, {0, 1, 1, 0, 0}},
        {"one card", 1, 0, {1, 1, 1, 0, 1}},
        {"fifteen cards: one page", 15, 14, {5, 3, 1, 0, 15}},
        {"sixteen cards: two pages, the last card on page 1", 16, 15, {5, 3, 2, 1, 15}},
        {"an index before the first card is clamped", 16, -1, {5, 3, 2, 0, 15}},
        {"an index past the last card is clamped", 16, 99, {5, 3, 2, 1, 15}},
        {"thirty-one cards: three pages", 31, 30, {5, 3, 3, 2, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRect frame = SwitcherGrid::panelFrame(c.count, 165, placed(kFullHD));
        EXPECT_EQ(SwitcherGrid::pageLayout(c.count, c.index, 165, frame, false), c.expected);
    }
    // A panel frame of one row: every row is a page.
    const ScreenRect low = SwitcherGrid::panelFrame(12, 165, placed(kLow));
    // Five cards a page: twelve cards need three pages, and index 11 is on page 11 / 5 = 2.
    EXPECT_EQ(SwitcherGrid::pageLayout(12, 11, 165, low, false), (SwitcherPageLayout{5, 1, 3, 2, 5}));
}

} // namespace
} // namespace velmor
