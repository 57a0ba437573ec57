#pragma once
// The card canvas the runner's thumbnail commands render and fit for, as the switcher has it: 224
// points by its current thumbnail height, at the scale cards are drawn with.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include <QSize>

#include <cmath>

namespace velmor::scenario {

inline double thumbnailCanvasHeight() { return AppWindowSwitcher::shared().session().thumbHeight(); }

inline double thumbnailCanvasScale() { return AppWindowSwitcher::shared().thumbnailCapture().thumbnailScale(); }

inline QSize thumbnailCanvasPixels()
{
    const double scale = thumbnailCanvasScale();
    return QSize(int(std::ceil(thumbnailCanvasWidth * scale)), int(std::ceil(thumbnailCanvasHeight() * scale)));
}

} // namespace velmor::scenario
