#pragma once
// Rounding what a painter has already drawn: a rounded outline differs from its bounding rectangle
// only near the four corners, so only four small squares are masked with the outline's coverage
// instead of clipping every drawing operation to the path (which sends each one through the
// rasteriser's slow masked path). Main thread or any thread that owns the painter.

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace velmor {

// Keeps of the pixels under the corners of `bounds` (the painter's coordinates, which may scale and
// translate but not rotate) only the share that `outline` covers; `reach` is how far, in the same
// coordinates, the outline leaves the rectangle along each edge. `bounds` should lie on whole device
// pixels: pixels along its straight edges are left as they are.
void cutToRoundedCorners(QPainter& painter, const QPainterPath& outline, const QRectF& bounds, double reach);

// The coverage of `outline`, mapped by `device` to device pixels, in the four corner squares of
// `side` pixels of `pixels`, packed two by two in one picture (top-left, top-right, bottom-left,
// bottom-right).
QImage roundedCornerCoverage(const QPainterPath& outline, const QTransform& device, const QRect& pixels, int side);

} // namespace velmor
