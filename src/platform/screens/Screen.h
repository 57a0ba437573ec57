#pragma once
#include "platform/Geometry.h"

#include <cstdint>

namespace velmor::screens {

// One screen as the app sees it, in screen coordinates (y up from the primary's lower-left corner).
struct Screen {
    platform::ScreenRect frame;
    platform::ScreenRect visibleFrame; // without the menu bar and the Dock
    double backingScaleFactor = 1;
    double maximumFramesPerSecond = 60;
    uint32_t displayID = 0; // "NSScreenNumber"
    bool operator==(const Screen&) const = default;
};

} // namespace velmor::screens
