#pragma once
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <optional>

namespace velmor {

// A list of equal rows in a fixed viewport of a dialog, scrolled by the wheel: where each row is
// drawn now, which row a point hits, and the offset kept within the rows' extent as the list grows
// and shrinks (a search that leaves fewer rows pulls the list back). Plain value; main thread.
struct ScrollingRows {
    QRectF viewport;      // in the dialog
    double rowHeight = 0;
    double insets = 0;    // above the first row and below the last
    double offset = 0;    // how far the rows are scrolled up, ≥ 0

    double contentHeight(size_t rowCount) const { return insets * 2 + double(rowCount) * rowHeight; }
    double maxOffset(size_t rowCount) const;
    // Moves by `points` (positive: toward the end), clamped. True when the offset changed.
    bool scrollBy(double points, size_t rowCount);
    void clamp(size_t rowCount);
    // The row's frame in the dialog as drawn now (it may lie outside the viewport).
    QRectF rowFrame(size_t index) const;
    // The row under a point of the dialog, inside the viewport; none between or past the rows.
    std::optional<size_t> rowAt(QPointF point, size_t rowCount) const;
    // Scrolls the least that shows the whole row.
    void scrollToVisible(size_t index, size_t rowCount);
    bool isVisible(size_t index) const { return viewport.contains(rowFrame(index)); }
};

// How far one wheel event moves a list, in points: a precise device's own points, else its lines
// (notches) at kWheelLinePoints each. Positive toward the end (the content moves up or left).
inline constexpr double kWheelLinePoints = 36;
double wheelPoints(bool precise, double scrollingDelta, double lineDelta);

} // namespace velmor
