#pragma once
// The card canvas the runner's thumbnail commands fit and render for: 224 points wide, as high as a
// session opened now would make its thumbnails (165 points, less on a main screen under 900 points
// high), at the scale cards are drawn with.
//
// FIXME: a session's own `currentThumbHeight` replaces the height once the switcher session keeps it.

#include "platform/screens/Screens.h"
#include "thumbnails/ImageFit.h"

#include <QSize>

#include <algorithm>
#include <cmath>

namespace velmor::scenario {

inline double thumbnailCanvasHeight()
{
    const std::optional<screens::Screen> main = screens::mainScreen();
    return main ? std::floor(165.0 * std::min(1.0, main->frame.height / 900.0)) : 165.0;
}

inline double thumbnailCanvasScale() { return thumbnailBackingScale(std::nullopt); }

inline QSize thumbnailCanvasPixels()
{
    const double scale = thumbnailCanvasScale();
    return QSize(int(std::ceil(thumbnailCanvasWidth * scale)), int(std::ceil(thumbnailCanvasHeight() * scale)));
}

} // namespace velmor::scenario
