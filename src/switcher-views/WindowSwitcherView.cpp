/*
 * Turns panel sizes and slot counts into columns, rows and pages, and settles slot order and
 * titles. Column and row counts come first; the page count and the selection's page both divide by
 * them, so both need the same pair to agree. Nothing here changes the view value.
 */
#include "switcher-views/WindowSwitcherView.h"

#include "services/Localization.h"

#include <algorithm>
#include <cmath>

namespace velmor {

double WindowSwitcherView::cardHeight() const
{
    if (titleStyle == u"float") return thumbHeight + floatCardTopInset + 19.5;
    return thumbHeight + titleHeight + 36;
}

std::vector<uint32_t> WindowSwitcherView::windowIDs() const
{
    std::vector<uint32_t> ids;
    ids.reserve(windows.size());
    for (const AXWindowInfo& w : windows) ids.push_back(w.windowID);
    return ids;
}

std::vector<uint32_t>
WindowSwitcherView::layoutWindowIDs(const std::optional<std::vector<uint32_t>>& pendingShrinkFrom) const
{
    // Being set is what counts: an empty list still wins over the later choices.
    if (pendingShrinkFrom) return *pendingShrinkFrom;
    if (shrinkStartWindowIDs) return *shrinkStartWindowIDs;
    return windowIDs();
}

int WindowSwitcherView::columns(double width, int slotTotal) const
{
    if (slotTotal <= 0) return 0;
    const double w = frozenColumnLayoutWidth.value_or(width);
    int c = maxColumns;
    // The last column needs no gap, so one spacing is added: by default, width 1000 gives 1016 /
    // 260, so 3. The 1e6 cap keeps the cast within int.
    if (w > 0) c = static_cast<int>(std::min(std::floor((w + kCardSpacing) / columnPitch()), 1e6));
    return std::max(1, std::min({slotTotal, c, maxColumns}));
}

int WindowSwitcherView::visibleRowCount(double height) const
{
    // Default sizes at height 700 give 676 / 241, so 2 full rows.
    const double fit = (height - panelTopInset - panelBottomInset + kCardSpacing) / (kCardSpacing + cardHeight());
    return fit >= 1 ? static_cast<int>(std::min(fit, 1e6)) : 1;
}

int WindowSwitcherView::pageCount(int columns, int rows, int slotTotal)
{
    if (columns < 1 || rows < 1) return 1;
    // Both divisions round up: 11 slots in 3 columns make 4 rows, or 2 pages of 2 rows.
    const int totalRows = (std::max(slotTotal, 0) + columns - 1) / columns;
    return std::max(1, (totalRows + rows - 1) / rows);
}

std::optional<int> WindowSwitcherView::selectionPage(int columns, int rows, int slotTotal) const
{
    if (columns < 1 || rows < 1 || selectedIndex < 0 || selectedIndex >= slotTotal) return std::nullopt;
    return selectedIndex / columns / rows;
}

std::vector<WindowSwitcherView::IndexRange> WindowSwitcherView::rowRanges(int count, int columns)
{
    std::vector<IndexRange> ranges;
    if (count < 1 || columns < 1) return ranges;
    for (int begin = 0; begin < count; begin += columns) ranges.push_back({begin, std::min(begin + columns, count)});
    return ranges;
}

double WindowSwitcherView::pageHeight(int rows) const
{
    const int r = std::max(rows, 1);
    return r * cardHeight() + (r - 1) * kCardSpacing;
}

double WindowSwitcherView::pageTurnDuration(int rows)
{
    return std::min(std::max(std::max(rows, 1) * 0.11, 0.22), 0.4);
}

CardReflowDiff WindowSwitcherView::reflowRanks() const
{
    // The negated test also turns away NaN.
    if (!cascadeStep || !(*cascadeStep > 0)) return {};
    const std::vector<uint32_t> current = windowIDs();
    return CardReflowDiff::between(shrinkStartWindowIDs.value_or(current), current);
}

QString WindowSwitcherView::displayTitle(int index) const
{
    // Checked before the cast, which would wrap a negative index to a huge one.
    if (index < 0 || index >= static_cast<int>(windows.size())) return {};
    const QString& title = windows[static_cast<size_t>(index)].title;
    return title.isEmpty() ? L(QStringLiteral("(无标题窗口)")) : title;
}

} // namespace velmor
