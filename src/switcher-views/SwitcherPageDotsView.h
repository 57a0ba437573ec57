#pragma once
#include <QSizeF>

class QPainter;

namespace velmor {

// The page dots under the switcher panel: one 9-point dot per page, 7 apart, the current page's dot
// filled, in a panel one point wider on each side and 11 high.
//
// FIXME: the dots' colours by colour scheme come with the switcher views.
struct SwitcherPageDotsView {
    int pageCount = 1;
    int currentPage = 0;

    static constexpr double kDotSize = 9;
    static constexpr double kDotSpacing = 7;
    static constexpr double kHeight = 11;
    // The dots panel's width for n pages (no gap term for fewer than one page).
    static double width(int pageCount)
    {
        return pageCount * kDotSize + (pageCount < 1 ? 0 : (pageCount - 1) * kDotSpacing) + 2;
    }

    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const SwitcherPageDotsView&) const = default;
};

} // namespace velmor
