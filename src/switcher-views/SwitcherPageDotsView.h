#pragma once
#include "platform/screens/Appearance.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace velmor {

// The page dots under the switcher panel: one 9-point dot per page, 7 apart; the current page's dot
// is filled with the selection colour (the same rule as the grid's selection outline), the others
// are small frosted discs with a thin rim. The dots panel is one point wider on each side and 11
// high. No state: the session replaces the value when the page or the count changes. Main thread.
struct SwitcherPageDotsView {
    int pageCount = 1;
    int currentPage = 0;
    screens::Appearance colorScheme = screens::Appearance::dark;

    static constexpr double kDotSize = 9;
    static constexpr double kDotSpacing = 7;
    static constexpr double kRimWidth = 0.5;
    static constexpr double kHeight = 11;

    // Dots drawn: at least one.
    int dotCount() const { return pageCount > 1 ? pageCount : 1; }
    // The row of dots' width.
    double rowWidth() const { return dotCount() * kDotSize + (dotCount() - 1) * kDotSpacing; }
    // The dots panel's width for n pages (no gap term for fewer than one page).
    static double width(int pageCount)
    {
        return pageCount * kDotSize + (pageCount < 1 ? 0 : (pageCount - 1) * kDotSpacing) + 2;
    }

    // The current dot's colour for a stored "switcher.selectionColor": that colour at 0.85 in the
    // dark scheme and 0.90 otherwise (its own alpha multiplied), else the theme's selected stroke.
    static QColor currentDotColor(screens::Appearance colorScheme, const std::optional<QString>& stored);
    // The same with the stored setting read now.
    QColor currentDotColor() const;

    // Draws the row centred in `size`.
    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const SwitcherPageDotsView&) const = default;
};

} // namespace velmor
