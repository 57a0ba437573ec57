/*
 * Turns a card count, a thumbnail height and a placement into columns, rows, a panel frame and
 * pages. The panel frame comes first: it fits the columns to a share of the visible width and caps
 * the rows by the visible height. The page layout then works backwards from that frame, recovering
 * the columns from its width and the rows per page from its height, so a change to an inset, gap
 * or margin has to hold in both directions.
 */
#include "switcher-views/SwitcherGrid.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

int ceilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }

} // namespace

int SwitcherGrid::columns(int count, double availableWidth)
{
    if (count < 1) return 0;
    if (availableWidth > 0) {
        const double fit = (availableWidth + kGap) / kColumnPitch;
        // Comparing before the cast keeps a huge width from overflowing int. A width of 1079.2
        // gives 1095.2 / 260 = 4.2, so 4 columns; a fit below 1 still gives one.
        if (fit < kMaxColumns) return std::max(std::min(count, static_cast<int>(fit)), 1);
    }
    return std::max(std::min(count, kMaxColumns), 1);
}

SwitcherGridMetrics SwitcherGrid::gridMetrics(int count, double thumbHeight, double availableWidth, bool floatTitles)
{
    SwitcherGridMetrics m;
    if (count < 1) return m;
    m.columns = columns(count, availableWidth);
    m.rows = ceilDiv(count, m.columns);
    m.width = m.columns * kSlotWidth + (m.columns - 1) * kGap;
    m.rowGaps = (m.rows - 1) * kGap;
    m.height = (thumbHeight + gridTitleBand(floatTitles)) * m.rows + m.rowGaps;
    return m;
}

double SwitcherGrid::availableWidth(const SwitcherPanelPlacement& placement)
{
    const double visibleWidth = placement.visibleFrame ? placement.visibleFrame->width : kFallbackWidth;
    return visibleWidth * kScreenWidthShare - 2 * kSideMargin;
}

platform::ScreenRect SwitcherGrid::panelFrame(int count, double thumbHeight, const SwitcherPanelPlacement& placement)
{
    const double above = placement.floatTitles ? kFloatBandAbove : placement.titleBandAbove;
    const double below = placement.floatTitles ? kFloatBandBelow : kBandBelow;
    const double card = thumbHeight + above + below;
    const double bottom = bottomInset(placement.floatTitles);
    const platform::ScreenRect visible =
        placement.visibleFrame.value_or(platform::ScreenRect{0, 0, kFallbackWidth, card + kTopInset + bottom});

    const SwitcherGridMetrics metrics = gridMetrics(count, thumbHeight, availableWidth(placement), placement.floatTitles);
    const int rows = metrics.rows;
    // n rows have n − 1 gaps, so one extra gap is added before dividing by the row pitch. With
    // cards of 200 and insets of 24 and 16, a visible height of 1000 gives 976 / 216 = 4.5, so 4
    // rows fit and kMaxVisibleRows cuts them to 3.
    const double fitting = (visible.height - kTopInset - bottom + kGap) / (card + kGap);
    const int fit = fitting >= 1 ? static_cast<int>(std::min(fitting, 1e6)) : 0;
    const double fullHeight = card * rows + (rows > 0 ? (rows - 1) * kGap : 0) + kTopInset + bottom;
    // When not even one row fits, one is shown all the same and the panel grows taller than the
    // visible frame.
    const int visibleRows = fit <= 0 ? std::min(rows, 1) : std::min({rows, fit, kMaxVisibleRows});
    const double height =
        std::min(card * visibleRows + (std::max(visibleRows, 1) - 1) * kGap + kTopInset + bottom, fullHeight);
    const double width = metrics.width + 2 * kSideMargin;

    // y is the panel's lower edge with y pointing up, hence the height subtracted for "top".
    double y = visible.midY() - height / 2;
    if (placement.verticalPosition == u"top") y = visible.maxY() - kEdgeMargin - height;
    else if (placement.verticalPosition == u"bottom") y = visible.minY() + kEdgeMargin;
    const double x = visible.midX() - width / 2;
    return {x + placement.offsetX, y + placement.offsetY, width, height};
}

SwitcherPageLayout SwitcherGrid::pageLayout(int count, int currentIndex, double thumbHeight,
                                            const platform::ScreenRect& panelFrame, bool floatTitles)
{
    SwitcherPageLayout page;
    // The panel adds 44 to a grid of c columns (260c − 16 wide), so its full width gives c again.
    page.columns = columns(count, panelFrame.width);
    const double card = thumbHeight + gridTitleBand(floatTitles);
    // Undoes the panel's height: 3 rows of 176 with floating titles make 608, and (608 − 48 + 16)
    // / 192 gives 3 again.
    const double availableHeight = panelFrame.height - kTopInset - bottomInset(floatTitles) + kGap;
    const int totalRows = ceilDiv(count, page.columns);
    if (totalRows >= 1) {
        const double fitting = availableHeight / (card + kGap);
        const int fit = fitting >= 1 ? static_cast<int>(std::min(fitting, 1e6)) : 1;
        page.rowsPerPage = std::clamp(fit, 1, totalRows);
    }
    page.pageCount = std::max(ceilDiv(totalRows, page.rowsPerPage), 1);
    // The check also keeps an empty grid, whose column count is 0, away from the division below.
    // With 5 columns and 3 rows per page, index 15 is in row 3, so on page 1.
    if (count > 1) {
        const int index = std::clamp(currentIndex, 0, count - 1);
        page.currentPage = std::min(page.pageCount - 1, index / page.columns / page.rowsPerPage);
    }
    page.cardsPerPage = page.rowsPerPage * page.columns;
    return page;
}

} // namespace velmor
