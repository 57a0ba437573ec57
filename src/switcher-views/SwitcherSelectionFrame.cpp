#include "switcher-views/SwitcherSelectionFrame.h"

#include "switcher-views/SwitcherPictureCache.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "ui-kit/ContinuousCorners.h"

#include <QPainter>

namespace velmor {

void SwitcherSelectionFrame::paint(QPainter& painter, QPointF origin) const
{
    const QRectF frame(origin, size);
    // Room for the glow's blur and offset and the outer half of the line.
    const double margin = kGlowRadius * 1.5 + kGlowOffsetY + kLineWidth + 1;
    SwitcherPictureCache::shared().draw(
        painter, frame.adjusted(-margin, -margin, margin, margin),
        {QStringLiteral("selection"),
         {keyValue(size.width()), keyValue(size.height()), keyValue(effectiveGlowColor()), keyValue(fillColor),
          keyValue(strokeColor)}},
        [&](QPainter& p) {
            const QPainterPath shape = continuousRoundedRect(frame, kCornerRadius);
            SwitcherShadowCache::draw(p, shape, QStringLiteral("selection"), kGlowRadius, QPointF(0, kGlowOffsetY),
                                      effectiveGlowColor());
            p.fillPath(shape, fillColor);
            // On the edge: half the line lies outside the shape.
            p.strokePath(shape, QPen(strokeColor, kLineWidth));
        });
}

} // namespace velmor
