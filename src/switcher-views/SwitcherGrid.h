#pragma once
// The switcher grid's arithmetic: equal card slots of a 224-point thumbnail with 10 points on each
// side, 16 apart, at most 5 columns and 3 visible rows, inside a panel with 22-point side margins,
// 24 points above the first row and 16 (24 with floating titles) below the last. The session, the
// panel views, the capture order and the close page turns all take columns, rows, pages and the
// panel frame from here, so they agree. Pure functions; any thread.

#include "platform/Geometry.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher-views/SwitcherPanelPlacement.h"

namespace velmor {

class SwitcherGrid {
public:
    SwitcherGrid() = delete;

    static constexpr double kThumbWidth = 224;
    static constexpr double kSlotInset = 10;
    static constexpr double kSlotWidth = 244;
    static constexpr double kGap = 16;
    static constexpr double kColumnPitch = 260;
    static constexpr int kMaxColumns = 5;
    static constexpr int kMaxVisibleRows = 3;
    static constexpr double kSideMargin = 22;
    static constexpr double kTopInset = 24;
    static constexpr double kScreenWidthShare = 0.78;
    static constexpr double kEdgeMargin = 8;
    static constexpr double kFallbackWidth = 1328;
    // The title band of floating titles, above and below the thumbnail.
    static constexpr double kFloatBandAbove = 16.5;
    static constexpr double kFloatBandBelow = 19.5;
    // The band of the other styles: below, and above as the grid metrics count it.
    static constexpr double kBandBelow = 36;
    static constexpr double kGridBandAbove = 24;

    static double bottomInset(bool floatTitles) { return floatTitles ? 24 : 16; }
    // The band a card adds to its thumbnail as the grid metrics and the page model count it (the
    // non-float band above is 24 there, whatever the title size).
    static double gridTitleBand(bool floatTitles)
    {
        return floatTitles ? kFloatBandAbove + kFloatBandBelow : kGridBandAbove + kBandBelow;
    }

    // Columns for n cards in a width: as many whole 260-point pitches as fit (a 16-point gap spare),
    // at most 5, at most n, at least 1; 5 at most when the width is unknown (0 or less). 0 for no card.
    static int columns(int count, double availableWidth);
    static SwitcherGridMetrics gridMetrics(int count, double thumbHeight, double availableWidth, bool floatTitles);
    // The width the grid may take: 78 % of the visible frame (1328 wide without a screen) less the
    // side margins.
    static double availableWidth(const SwitcherPanelPlacement& placement);
    // The panel's frame in screen coordinates for n cards, placed on the visible frame (1328 wide
    // and one row high without a screen), offsets added, not clamped to the screen.
    static platform::ScreenRect panelFrame(int count, double thumbHeight, const SwitcherPanelPlacement& placement);
    // The page model for n cards in a panel frame, with the selection clamped into the cards.
    static SwitcherPageLayout pageLayout(int count, int currentIndex, double thumbHeight,
                                         const platform::ScreenRect& panelFrame, bool floatTitles);
};

} // namespace velmor
