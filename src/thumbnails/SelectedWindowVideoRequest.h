#pragma once
#include "platform/Geometry.h"

#include <QString>

#include <cstdint>

namespace velmor {

// What the selected card's video should stream now: that window at that rate into a canvas of the
// card's size.
struct SelectedWindowVideoRequest {
    uint32_t windowID = 0;
    int frameRate = 1;      // at least 1
    int maxPixelWidth = 1;  // the canvas in pixels
    int maxPixelHeight = 1;
    platform::Size canvasSize; // points
    QString imageFit;          // "switcher.imageFit" when requested

    bool operator==(const SelectedWindowVideoRequest&) const = default;
};

} // namespace velmor
