#pragma once
// The outline of the tutorial bubble: a rounded rectangle (continuous corners) that can carry a small
// arrow centred on `arrowCenterX` above its top edge. The bubble draws it without an arrow; the arrow
// is kept for a bubble that points at its status item. Inset copies draw the inside border: the left,
// right and bottom edges move in, the top edge stays where the arrow meets the body. Pure value; any
// thread.

#include <QPainterPath>
#include <QRectF>

namespace velmor {

struct FirstLaunchTooltipShape {
    double arrowCenterX = 0; // from the body's left edge
    double arrowWidth = 12;
    double arrowHeight = 0;
    double cornerRadius = 10;
    double insetAmount = 0;

    bool operator==(const FirstLaunchTooltipShape&) const = default;

    QPainterPath path(const QRectF& rect) const;
    // A copy inset by `amount` more.
    FirstLaunchTooltipShape inset(double amount) const;
};

} // namespace velmor
