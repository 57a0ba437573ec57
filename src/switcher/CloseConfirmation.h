#pragma once
#include <cstdint>

namespace velmor {

// A window close the switcher waits to see confirmed: it resolves once the window has died and the
// close effect has finished. Owned by the switcher's pending list; the monitor's verdict callbacks
// hold it weakly, so a confirmation dropped meanwhile is never touched again.
struct CloseConfirmation {
    int32_t pid = 0;
    uint32_t windowID = 0;
    int attempt = 1;              // post-close polls made so far
    bool windowDied = false;
    bool effectFinished = false;
    bool resolved = false;
    bool failed = false;          // resolved as an optimistic close that did not happen

    bool operator==(const CloseConfirmation&) const = default;
};

} // namespace velmor
