/*
 * Computes the popup's rectangle in three stages: its height, a place chosen by the position text,
 * then a clamp into the visible frame. A popup above or below the panel flips to the other side
 * when it would cross the frame's edge. The flipped place is not tested again, so the clamp may
 * then push the popup over the panel.
 */
#include "split/SplitLayoutPopupPlacement.h"

#include <algorithm>

namespace velmor {

using platform::ScreenRect;

double SplitLayoutPopupPlacement::height(double thumbHeight, bool floatingTitles)
{
    // The card's title rows: 16.5 + 19.5 for floating titles, 24 + 36 otherwise; 2 of margin.
    return thumbHeight + (floatingTitles ? 36 : 60) + 2;
}

ScreenRect SplitLayoutPopupPlacement::frame(const ScreenRect& panel, double thumbHeight, bool floatingTitles,
                                            const QString& position, const std::optional<ScreenRect>& visible,
                                            const std::optional<ScreenRect>& selectedThumb)
{
    const double h = height(thumbHeight, floatingTitles);
    double x = panel.midX() - kWidth / 2;
    double y = 0;
    if (position == u"top") {
        y = panel.maxY() + kGap;
        // With a panel from 300 to 700 and a height of 138, the popup would span 708 to 846; under
        // a visible top of 800 it moves to 154.
        if (visible && y + h > visible->maxY()) y = panel.minY() - kGap - h;
    } else if (position == u"bottom") {
        y = panel.minY() - kGap - h;
        if (visible && y < visible->minY()) y = panel.maxY() + kGap;
    } else if (selectedThumb) {
        x = selectedThumb->midX() - kWidth / 2;
        y = selectedThumb->midY() - h / 2;
    } else {
        y = panel.midY() - h / 2;
    }
    if (visible) {
        // The upper bound is applied last, so a popup wider than the visible frame lines up with
        // its right edge.
        x = std::min(std::max(x, visible->minX()), visible->maxX() - kWidth);
        y = std::min(std::max(y, visible->minY()), visible->maxY() - h);
    }
    return {x, y, kWidth, h};
}

} // namespace velmor
