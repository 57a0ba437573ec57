#include "platform/graphics/BandedFill.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor::graphics {

namespace {

bool whole(double v) { return v == std::round(v); }

} // namespace

void fillInBands(QPainter& painter, const QRect& area, const QBrush& brush)
{
    const QTransform& device = painter.deviceTransform();
    const double scale = device.m22();
    if (area.isEmpty()) return;
    // A painter that records the drawing for later keeps one operation: the pixels are made where
    // it is replayed.
    const QPaintEngine* engine = painter.paintEngine();
    const bool wholePixels = device.type() <= QTransform::TxScale && scale >= 1 && device.m11() == scale &&
                             whole(scale) && whole(device.dx()) && whole(device.dy());
    if (!engine || engine->type() != QPaintEngine::Raster || !wholePixels) {
        painter.fillRect(area, brush);
        return;
    }
    // Whole device rows per band, a whole number of the painter's rows.
    const int rows = std::max(1, kFillBandRows / int(scale));
    for (int top = area.top(); top <= area.bottom(); top += rows)
        painter.fillRect(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)), brush);
}

} // namespace velmor::graphics
