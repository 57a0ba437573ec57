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

int WindowSwitcherView::columns(double width) const
{
    const int n = static_cast<int>(windows.size());
    if (n == 0) return 0;
    const double w = frozenColumnLayoutWidth.value_or(width);
    int c = maxColumns;
    if (w > 0) c = static_cast<int>(std::min(std::floor((w + kCardSpacing) / (cardWidth() + kCardSpacing)), 1e6));
    return std::max(1, std::min({n, c, maxColumns}));
}

int WindowSwitcherView::visibleRowCount(double height) const
{
    const double fit = (height - panelTopInset - panelBottomInset + kCardSpacing) / (kCardSpacing + cardHeight());
    return fit >= 1 ? static_cast<int>(std::min(fit, 1e6)) : 1;
}

int WindowSwitcherView::pageCount(int columns, int rows) const
{
    if (columns < 1 || rows < 1) return 1;
    const int n = static_cast<int>(windows.size());
    const int totalRows = (n + columns - 1) / columns;
    return std::max(1, (totalRows + rows - 1) / rows);
}

std::optional<int> WindowSwitcherView::selectionPage(int columns, int rows) const
{
    if (columns < 1 || rows < 1 || selectedIndex < 0 || selectedIndex >= static_cast<int>(windows.size()))
        return std::nullopt;
    return selectedIndex / columns / rows;
}

QRectF WindowSwitcherView::slotFrame(int slot, int columns, int topRow) const
{
    const int c = std::max(columns, 1);
    const int row = slot / c, column = slot % c;
    return QRectF(sideInset() + column * (cardWidth() + kCardSpacing), panelTopInset + (row - topRow) * rowPitch(),
                  cardWidth(), cardHeight());
}

QString WindowSwitcherView::displayTitle(int index) const
{
    if (index < 0 || index >= static_cast<int>(windows.size())) return {};
    const QString& title = windows[static_cast<size_t>(index)].title;
    return title.isEmpty() ? L(QStringLiteral("(无标题窗口)")) : title;
}

} // namespace velmor
