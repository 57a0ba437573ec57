#include "ui-kit/RoundedCornerCut.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <deque>

namespace velmor {

namespace {

// Where corner `q` (0 to 3: top-left, top-right, bottom-left, bottom-right) of `pixels` starts, and
// where its square lies in the packed coverage.
QPoint cornerOf(const QRect& pixels, int side, int q)
{
    return {q % 2 ? pixels.right() + 1 - side : pixels.left(), q / 2 ? pixels.bottom() + 1 - side : pixels.top()};
}
QRect packedSquare(int side, int q) { return {(q % 2) * side, (q / 2) * side, side, side}; }

// The coverage of one cut, kept with what it was made for.
struct CornerCoverage {
    QPainterPath outline;
    QTransform device;
    QRectF bounds;
    double reach = 0;
    QImage masks;

    bool cuts(const QPainterPath& o, const QTransform& d, const QRectF& b, double r) const
    {
        return reach == r && bounds == b && device == d && outline == o;
    }
};

// A panel is cut the same way at every drawing of the same size: its coverage is made once.
constexpr size_t kRecentCuts = 4;

} // namespace

QImage roundedCornerCoverage(const QPainterPath& outline, const QTransform& device, const QRect& pixels, int side)
{
    QImage masks(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
    if (masks.isNull()) return masks;
    masks.fill(Qt::transparent);
    QPainter cover(&masks);
    cover.setRenderHint(QPainter::Antialiasing);
    for (int q = 0; q < 4; ++q) {
        const QRect to = packedSquare(side, q);
        const QPoint shift = to.topLeft() - cornerOf(pixels, side, q);
        cover.resetTransform();
        cover.setClipRect(to);
        cover.setTransform(device * QTransform::fromTranslate(shift.x(), shift.y()));
        cover.fillPath(outline, Qt::black);
    }
    return masks;
}

void cutToRoundedCorners(QPainter& painter, const QPainterPath& outline, const QRectF& bounds, double reach)
{
    const QTransform device = painter.deviceTransform();
    const QRect pixels = device.mapRect(bounds).toAlignedRect();
    const int side = std::min({int(std::ceil(reach * std::abs(device.m11()))) + 1, pixels.width(), pixels.height()});
    if (side <= 0) return;
    thread_local std::deque<CornerCoverage> recent;
    auto it = std::find_if(recent.begin(), recent.end(),
                           [&](const CornerCoverage& c) { return c.cuts(outline, device, bounds, reach); });
    if (it == recent.end()) {
        if (recent.size() == kRecentCuts) recent.pop_back();
        recent.push_front({outline, device, bounds, reach, roundedCornerCoverage(outline, device, pixels, side)});
        it = recent.begin();
    }
    // The painter draws in points of a device with its own pixel ratio: a square of `side` pixels
    // covers side / ratio points.
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    for (int q = 0; q < 4; ++q)
        painter.drawImage(QRectF(QPointF(cornerOf(pixels, side, q)) / ratio, QSizeF(side, side) / ratio), it->masks,
                          QRectF(packedSquare(side, q)));
    painter.restore();
}

} // namespace velmor
