#pragma once
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace velmor {

// Receives the display link's callbacks for the pacer; defined with the pacer's running code.
struct DisplayLinkTarget;

// Paces the live thumbnail refresh on the display's refresh: one tick every `interval` display
// frames. Owned by the switcher for its whole life; created stopped. Main thread.
//
// FIXME: starting and stopping the link come with the panel views; this is the pacer's state.
class SwitcherFramePacer {
public:
    std::unique_ptr<dispatch::DisplayLink> link; // present while running
    std::shared_ptr<DisplayLinkTarget> linkTarget;
    int frameCount = 0; // display frames since the last tick
    int interval = 60;  // display frames per tick, at least 1
    std::function<void()> tick;
};

} // namespace velmor
