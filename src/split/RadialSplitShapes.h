#pragma once
// The shapes the ring of the radial split popup is drawn from. Each draws within the rectangle it
// is given, about that rectangle's midpoint; angles are in the view's coordinates (y down), 0°
// pointing right and 90° down. Pure values; any thread.

#include "split/RadialSplitSize.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace velmor {

// The point at `radius` and `angleDegrees` from the rectangle's midpoint.
QPointF radialPoint(const QRectF& rect, double angleDegrees, double radius);
// The angle of the middle of a size's sector: top 270°, right 0°, bottom 90°, left 180°.
double sectorAngle(RadialSplitSize size);

// The band between two circles about the midpoint: only it is filled.
struct AnnulusShape {
    double outerRadius = 0;
    double innerRadius = 0;
    QPainterPath path(const QRectF& rect) const;
};

// One sector of the band, 42° to each side of its angle (3° short of the dividers on each side).
struct RadialWedgeShape {
    static constexpr double kHalfSpan = 42;
    double angleInDegrees = 0;
    double outerRadius = 0;
    double innerRadius = 0;
    QPainterPath path(const QRectF& rect) const;
};

// A straight segment of `length` centred on the point at `radius` and `angleInDegrees`, horizontal
// or vertical.
struct RadialAxisLine {
    double angleInDegrees = 0;
    double radius = 0;
    bool horizontal = true;
    double length = 0;
    QPainterPath path(const QRectF& rect) const;
};

// The four diagonal dividers of the band, from the centre area's edge to the ring's outer edge:
// upper right, lower right, lower left, upper left.
struct RadialDividers {
    static constexpr double kFrom = 32;
    static constexpr double kTo = 76;
    QPainterPath path(const QRectF& rect) const;
};

} // namespace velmor
