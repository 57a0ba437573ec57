#include "ui-kit/PreferenceDottedLineShape.h"

namespace velmor {

std::vector<QRectF> PreferenceDottedLineShape::dots(const QRectF& rect)
{
    std::vector<QRectF> out;
    if (rect.width() <= 0) return out;
    const double top = rect.center().y() - kDot / 2;
    // Counted, not summed, so the dots do not drift from their places on a wide line.
    for (int i = 0;; ++i) {
        const double x = i * kPitch;
        if (x >= rect.width()) break;
        out.emplace_back(rect.left() + x, top, kDot, kDot);
    }
    return out;
}

QPainterPath PreferenceDottedLineShape::path(const QRectF& rect)
{
    QPainterPath path;
    for (const QRectF& dot : dots(rect)) path.addEllipse(dot);
    return path;
}

} // namespace velmor
