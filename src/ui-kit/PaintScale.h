#pragma once
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace velmor {

// The pixels per point of what `painter` really draws on: the picture a view is rendered into (a
// snapshot at scale 2, say), not the screen the view would be on.
inline double paintScale(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

} // namespace velmor
