/*
 * Builds one outline from a body rectangle and an optional arrow, both shrunk by an inset that
 * adds up over repeated inset() calls.
 */
#include "tutorial/FirstLaunchTooltipShape.h"

#include "ui-kit/ContinuousCorners.h"

#include <algorithm>

namespace velmor {

QPainterPath FirstLaunchTooltipShape::path(const QRectF& rect) const
{
    const double i = insetAmount;
    const double radius = std::max(0.0, cornerRadius - i);
    // With a 200 × 100 rect at the origin, an arrow height of 6 and an inset of 1, the body starts
    // at (1, 6) and measures 198 × 93.
    const QRectF body(rect.left() + i, rect.top() + arrowHeight, rect.width() - 2 * i, rect.height() - arrowHeight - i);
    QPainterPath outline = continuousRoundedRect(body, radius);
    if (arrowHeight > 0) {
        // The base reaches a point into the body, so no seam shows between the two.
        const double baseY = body.top() + 1;
        const double half = std::max(0.0, arrowWidth * 0.5 - i);
        QPainterPath arrow;
        arrow.moveTo(arrowCenterX - half, baseY);
        arrow.lineTo(arrowCenterX + half, baseY);
        arrow.lineTo(arrowCenterX, rect.top() + i);
        arrow.closeSubpath();
        outline.addPath(arrow);
    }
    // Under the default odd-even rule the strip where arrow and body overlap would stay empty.
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

FirstLaunchTooltipShape FirstLaunchTooltipShape::inset(double amount) const
{
    FirstLaunchTooltipShape copy = *this;
    copy.insetAmount += amount;
    return copy;
}

} // namespace velmor
