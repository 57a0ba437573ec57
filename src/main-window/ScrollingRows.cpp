/*
 * Converts between the scroll offset and the places of equal rows; the row count is not stored, so
 * callers pass the current one and clamp again when the list shrinks.
 */
#include "main-window/ScrollingRows.h"

#include <algorithm>

namespace velmor {

double ScrollingRows::maxOffset(size_t rowCount) const
{
    return std::max(0.0, contentHeight(rowCount) - viewport.height());
}

bool ScrollingRows::scrollBy(double points, size_t rowCount)
{
    const double before = offset;
    offset = std::clamp(offset + points, 0.0, maxOffset(rowCount));
    return offset != before;
}

void ScrollingRows::clamp(size_t rowCount) { offset = std::clamp(offset, 0.0, maxOffset(rowCount)); }

QRectF ScrollingRows::rowFrame(size_t index) const
{
    return {viewport.left(), viewport.top() + insets + double(index) * rowHeight - offset, viewport.width(), rowHeight};
}

std::optional<size_t> ScrollingRows::rowAt(QPointF point, size_t rowCount) const
{
    if (!viewport.contains(point) || rowHeight <= 0) return std::nullopt;
    // The inverse of rowFrame(). With insets 10, rows of 40 and offset 30, a point 65 below the
    // viewport's top gives 85, which is row 2.
    const double y = point.y() - viewport.top() - insets + offset;
    // Without this test a point in the top inset would truncate to row 0.
    if (y < 0) return std::nullopt;
    const auto index = size_t(y / rowHeight);
    if (index >= rowCount) return std::nullopt;
    return index;
}

void ScrollingRows::scrollToVisible(size_t index, size_t rowCount)
{
    const QRectF row = rowFrame(index);
    // A row ending 12 below the viewport adds 12 to the offset. When the row starts above the
    // viewport its top wins, even if its bottom sticks out too.
    if (row.top() < viewport.top()) offset -= viewport.top() - row.top();
    else if (row.bottom() > viewport.bottom()) offset += row.bottom() - viewport.bottom();
    clamp(rowCount);
}

double wheelPoints(bool precise, double scrollingDelta, double lineDelta)
{
    // The system's deltas are positive when the content moves down (toward the start).
    return precise ? -scrollingDelta : -lineDelta * kWheelLinePoints;
}

} // namespace velmor
