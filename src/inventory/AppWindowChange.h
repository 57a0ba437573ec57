#pragma once
#include "platform/workspace/RunningApplication.h"

#include <cstdint>

namespace velmor {

// One change of a window that the window monitor publishes.
struct AppWindowChange {
    enum class Kind { created, destroyed, minimized, unminimized };

    workspace::RunningApplication app;
    uint32_t windowID = 0;
    Kind kind = Kind::created;

    bool operator==(const AppWindowChange&) const = default;
};

} // namespace velmor
