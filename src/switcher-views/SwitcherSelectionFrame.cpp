#include "switcher-views/SwitcherSelectionFrame.h"

#include "switcher-views/SwitcherShadowCache.h"
#include "ui-kit/ContinuousCorners.h"

#include <QPainter>

namespace velmor {

void SwitcherSelectionFrame::paint(QPainter& painter, QPointF origin) const
{
    const QRectF frame(origin, size);
    const QPainterPath shape = continuousRoundedRect(frame, kCornerRadius);
    SwitcherShadowCache::draw(painter, shape, QStringLiteral("selection"), kGlowRadius, QPointF(0, kGlowOffsetY),
                              effectiveGlowColor());
    painter.fillPath(shape, fillColor);
    // On the edge: half the line lies outside the shape.
    painter.strokePath(shape, QPen(strokeColor, kLineWidth));
}

} // namespace velmor
