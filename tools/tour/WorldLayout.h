#pragma once
// What the world-layout picture shows: each display with its Spaces and, per Space, the windows on
// it in front-to-back order. A plain value filled from the simulated desktop's state, so the
// picture's layout can be computed and checked without painting.

#include "platform/Geometry.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace velmor::tour {

struct WorldLayout {
    struct Window {
        uint32_t wid = 0;
        int32_t pid = 0;
        QString appName;
        QString title;
        platform::ServerRect frame;
        bool minimized = false;
        bool appHidden = false;
        bool fullScreen = false;
        bool operator==(const Window&) const = default;
    };
    struct Space {
        uint64_t id = 0;
        bool fullScreen = false;
        bool current = false;
        std::vector<Window> windows; // front to back
        bool operator==(const Space&) const = default;
    };
    struct Display {
        uint32_t id = 0;
        platform::ServerRect frame;
        platform::ServerRect visibleFrame;
        std::vector<Space> spaces;
        bool operator==(const Display&) const = default;
    };
    std::vector<Display> displays;
    QString frontmostApp;
    bool operator==(const WorldLayout&) const = default;
};

} // namespace velmor::tour
