/*
 * Builds the bubble's outline by uniting a rounded body with an arrow triangle that takes up the
 * rect's lowest arrowHeight points.
 */
#include "switcher-views/SwitcherFloatTooltipShape.h"

#include "ui-kit/ContinuousCorners.h"

namespace velmor {

QPainterPath SwitcherFloatTooltipShape::path(const QRectF& rect) const
{
    const QRectF body(rect.x(), rect.y(), rect.width(), rect.height() - arrowHeight);
    const QPainterPath shape = continuousRoundedRect(body, cornerRadius);
    const double base = body.bottom() - 1;
    QPainterPath arrow;
    arrow.moveTo(arrowCenterX - arrowWidth / 2, base);
    arrow.lineTo(arrowCenterX + arrowWidth / 2, base);
    arrow.lineTo(arrowCenterX, rect.bottom());
    arrow.closeSubpath();
    // One united path keeps a translucent fill from painting the overlap twice.
    return shape.united(arrow);
}

} // namespace velmor
