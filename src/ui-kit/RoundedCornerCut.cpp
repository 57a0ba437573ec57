#include "ui-kit/RoundedCornerCut.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace velmor {

namespace {

// The outline's coverage of the four corner squares of one cut, each with the device pixel of its
// top-left corner.
struct CornerMasks {
    QPainterPath outline;
    QTransform device;
    QRectF bounds;
    double reach = 0;
    double ratio = 1;
    std::array<std::pair<QPoint, QImage>, 4> corners;

    bool cuts(const QPainterPath& o, const QTransform& d, const QRectF& b, double r, double dpr) const
    {
        return reach == r && ratio == dpr && bounds == b && device == d && outline == o;
    }
};

CornerMasks makeCornerMasks(const QPainterPath& outline, const QTransform& device, const QRectF& bounds, double reach,
                            double ratio, const QRect& pixels, int side)
{
    CornerMasks made{outline, device, bounds, reach, ratio, {}};
    const std::array<QPoint, 4> at = {pixels.topLeft(), QPoint(pixels.right() + 1 - side, pixels.top()),
                                      QPoint(pixels.left(), pixels.bottom() + 1 - side),
                                      QPoint(pixels.right() + 1 - side, pixels.bottom() + 1 - side)};
    for (size_t i = 0; i < at.size(); ++i) {
        QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter cover(&mask);
            cover.setRenderHint(QPainter::Antialiasing);
            cover.setTransform(device * QTransform::fromTranslate(-at[i].x(), -at[i].y()));
            cover.fillPath(outline, Qt::black);
        }
        mask.setDevicePixelRatio(ratio);
        made.corners[i] = {at[i], std::move(mask)};
    }
    return made;
}

// A panel is cut the same way at every drawing of the same size: its masks are made once.
constexpr size_t kRecentCuts = 4;

} // namespace

void cutToRoundedCorners(QPainter& painter, const QPainterPath& outline, const QRectF& bounds, double reach)
{
    const QTransform device = painter.deviceTransform();
    const QRect pixels = device.mapRect(bounds).toAlignedRect();
    const int side = std::min({int(std::ceil(reach * std::abs(device.m11()))) + 1, pixels.width(), pixels.height()});
    if (side <= 0) return;
    // The painter draws in points of a device with its own pixel ratio: a mask pixel lands on one
    // device pixel when the mask carries the same ratio.
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    thread_local std::deque<CornerMasks> recent;
    auto it = std::find_if(recent.begin(), recent.end(),
                           [&](const CornerMasks& m) { return m.cuts(outline, device, bounds, reach, ratio); });
    if (it == recent.end()) {
        if (recent.size() == kRecentCuts) recent.pop_back();
        recent.push_front(makeCornerMasks(outline, device, bounds, reach, ratio, pixels, side));
        it = recent.begin();
    }
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    for (const auto& [corner, mask] : it->corners) painter.drawImage(QPointF(corner) / ratio, mask);
    painter.restore();
}

} // namespace velmor
