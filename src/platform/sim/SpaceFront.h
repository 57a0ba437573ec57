#pragma once
#include "platform/sim/World.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velmor::sim {

// Who is in front on one Space, as a user on it (or arriving on it) finds it. The current Space's
// front process is the active app; another Space's is the process pinned to it by a front-process
// request (none when nothing pinned it). The frontmost window is that process's frontmost ordinary
// window on the Space, else the frontmost ordinary window there (layer 0, open, not minimized, its
// app running and not hidden).
struct SpaceFront {
    uint64_t space = 0;
    uint32_t display = 0;
    bool current = false;
    std::optional<int32_t> frontPid;
    std::optional<uint32_t> wid;      // the frontmost window, none on an empty Space
    std::optional<int32_t> windowPid; // its owner
    bool operator==(const SpaceFront&) const = default;
};

// Every Space of every display, in display order.
std::vector<SpaceFront> spaceFronts(const World& world);

} // namespace velmor::sim
