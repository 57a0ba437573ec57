/*
 * Builds the ring's painter paths from polar coordinates about the midpoint of the given
 * rectangle. radialPoint places single points, and circleRect gives the bounding square that Qt
 * needs for ellipses and arcs. Only the rectangle's centre matters: its size neither scales nor
 * clips a shape.
 */
#include "split/RadialSplitShapes.h"

#include <cmath>
#include <numbers>

namespace velmor {

QPointF radialPoint(const QRectF& rect, double angleDegrees, double radius)
{
    const double a = angleDegrees * std::numbers::pi / 180;
    return rect.center() + QPointF(radius * std::cos(a), radius * std::sin(a));
}

// Relies on the enum order running clockwise from the top: halfHeight is 0 and gives 270,
// halfWidth is 1 and gives 360, which fmod folds to 0.
double sectorAngle(RadialSplitSize size) { return std::fmod(double(int(size)) * 90 - 90 + 360, 360); }

namespace {

QRectF circleRect(const QRectF& rect, double radius)
{
    return QRectF(rect.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
}

} // namespace

QPainterPath AnnulusShape::path(const QRectF& rect) const
{
    QPainterPath p;
    // A point within the inner circle lies in both ellipses, an even count, so the hole stays
    // unfilled.
    p.setFillRule(Qt::OddEvenFill);
    p.addEllipse(circleRect(rect, outerRadius));
    p.addEllipse(circleRect(rect, innerRadius));
    return p;
}

QPainterPath RadialWedgeShape::path(const QRectF& rect) const
{
    // Qt's arcs count angles counter-clockwise on the screen, the view's clockwise: hence the signs.
    const double s = angleInDegrees - kHalfSpan, e = angleInDegrees + kHalfSpan;
    QPainterPath p(radialPoint(rect, s, innerRadius));
    p.lineTo(radialPoint(rect, s, outerRadius));
    // The outer arc runs from s to e and the inner one back from e to s, which closes the band. At
    // angle 0 the outer arc starts at 42 and sweeps -84 in Qt's terms.
    p.arcTo(circleRect(rect, outerRadius), -s, -(e - s));
    p.lineTo(radialPoint(rect, e, innerRadius));
    p.arcTo(circleRect(rect, innerRadius), -e, e - s);
    p.closeSubpath();
    return p;
}

QPainterPath RadialAxisLine::path(const QRectF& rect) const
{
    const QPointF c = radialPoint(rect, angleInDegrees, radius);
    const QPointF half = horizontal ? QPointF(length / 2, 0) : QPointF(0, length / 2);
    QPainterPath p(c - half);
    p.lineTo(c + half);
    return p;
}

QPainterPath RadialDividers::path(const QRectF& rect) const
{
    QPainterPath p;
    // Each moveTo opens a new subpath, so the dividers are not joined to one another.
    for (const double angle : {315.0, 45.0, 135.0, 225.0}) {
        p.moveTo(radialPoint(rect, angle, kFrom));
        p.lineTo(radialPoint(rect, angle, kTo));
    }
    return p;
}

} // namespace velmor
