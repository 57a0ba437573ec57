#pragma once
// The floating title's bubble: a body with continuous rounded corners and, under it, a downward
// arrow whose base overlaps the body by one point so no seam shows. The arrow's centre is taken in
// the shape's own coordinates. Pure; any thread.

#include <QPainterPath>
#include <QRectF>

namespace velmor {

struct SwitcherFloatTooltipShape {
    double arrowCenterX = 0;
    double arrowWidth = 14;
    double arrowHeight = 8;
    double cornerRadius = 10;

    QPainterPath path(const QRectF& rect) const;

    bool operator==(const SwitcherFloatTooltipShape&) const = default;
};

} // namespace velmor
