#include "ui-kit/ContinuousCorners.h"

#include <algorithm>

namespace velmor {

namespace {

// How far a continuous corner reaches along each edge, in radii.
constexpr double kCornerExtent = 1.52866483;

// One corner as three cubic curves in the corner's own frame: u runs back along the incoming edge,
// v forward along the outgoing edge, both in radii from the rectangle's corner point.
struct CornerCurve {
    QPointF control1, control2, end;
};
constexpr CornerCurve kCorner[] = {
    {{1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100}},
    {{0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399}},
    {{0, 0.86840689}, {0, 1.08849323}, {0, kCornerExtent}},
};

void addCorner(QPainterPath& path, QPointF corner, QPointF back, QPointF forward, double radius)
{
    const auto at = [&](QPointF uv) { return corner + back * (uv.x() * radius) + forward * (uv.y() * radius); };
    path.lineTo(at({kCornerExtent, 0}));
    for (const CornerCurve& c : kCorner) path.cubicTo(at(c.control1), at(c.control2), at(c.end));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double cornerRadius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return path;
    const double half = std::min(r.width(), r.height()) / 2;
    if (cornerRadius <= 0) {
        path.addRect(r);
        return path;
    }
    if (cornerRadius * kCornerExtent > half) {
        const double radius = std::min(cornerRadius, half);
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    // Clockwise on screen (y down), starting where the top edge leaves the top-left corner.
    path.moveTo(r.left() + cornerRadius * kCornerExtent, r.top());
    addCorner(path, r.topRight(), {-1, 0}, {0, 1}, cornerRadius);
    addCorner(path, r.bottomRight(), {0, -1}, {-1, 0}, cornerRadius);
    addCorner(path, r.bottomLeft(), {1, 0}, {0, -1}, cornerRadius);
    addCorner(path, r.topLeft(), {0, 1}, {1, 0}, cornerRadius);
    path.closeSubpath();
    return path;
}

QPainterPath continuousRoundedBorder(const QRectF& rect, double cornerRadius, double lineWidth)
{
    const double inset = lineWidth / 2;
    return continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, cornerRadius - inset));
}

} // namespace velmor
