#pragma once
// The one rounded shape of the kit: a rectangle with continuous ("squircle") corners, where the
// curvature eases into the straight edges instead of jumping as a circular arc does. Every kit view
// paints its rounded fills and borders with it and clips to it (never a widget mask, whose edge is
// aliased and which cuts the window's input region), so fills, borders and clips line up exactly.
// Pure functions; any thread.

#include <QPainterPath>
#include <QRectF>

namespace velmor {

// The path of `rect` with corners of `cornerRadius`. A continuous corner reaches about 1.53 radii
// along each edge; when the rectangle is too small for that, the corners fall back to circular arcs
// of the radius (at most half the shorter side). A radius of 0 or less gives the plain rectangle.
QPainterPath continuousRoundedRect(const QRectF& rect, double cornerRadius);

// The same shape for a border of `lineWidth` drawn inside the edge: the rectangle inset by half the
// line width, with the radius reduced by as much, so the stroke's outer edge lies on the shape's.
QPainterPath continuousRoundedBorder(const QRectF& rect, double cornerRadius, double lineWidth);

} // namespace velmor
