#pragma once
#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace velmor {

// The dotted hairline's shape: dots of 1.2 points every 4.4 points from the left edge while they
// start inside the width, centred on the rectangle's middle line (the last may stick out by up to
// a dot). Pure; any thread.
struct PreferenceDottedLineShape {
    static constexpr double kPitch = 4.4;
    static constexpr double kDot = 1.2;

    static std::vector<QRectF> dots(const QRectF& rect);
    static QPainterPath path(const QRectF& rect);
};

} // namespace velmor
