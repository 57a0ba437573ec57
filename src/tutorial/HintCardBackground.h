#pragma once
// The card the tutorial's panels sit on (the learning card, the banner, the step card): a rounded
// rectangle with continuous corners, filled, with a hairline stroked inside its border. Main thread.

#include <QColor>
#include <QRectF>

class QPainter;

namespace velmor {

void paintHintCardBackground(QPainter& painter, const QRectF& box, double cornerRadius, const QColor& fill,
                             const QColor& border, double lineWidth = 0.5);

} // namespace velmor
