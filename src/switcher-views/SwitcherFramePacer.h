#pragma once
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace velmor {

// Receives the display link's callbacks for the pacer; file-local to the pacer's code.
struct DisplayLinkTarget;

// Paces the live thumbnail refresh on the display's refresh: one tick every `interval` display
// frames of the main screen (else the first). A display-link counter and nothing more. Owned by the
// switcher for its whole life; created stopped. Main thread.
class SwitcherFramePacer {
public:
    SwitcherFramePacer();
    ~SwitcherFramePacer();
    SwitcherFramePacer(const SwitcherFramePacer&) = delete;
    SwitcherFramePacer& operator=(const SwitcherFramePacer&) = delete;

    // Restarts with a fresh count: `tick` runs every max(interval, 1) display frames. With no screen
    // at all it logs and stays stopped; nothing retries.
    void start(int interval, std::function<void()> tick);
    // Harmless when stopped. `frameCount` and `interval` keep their values until the next start.
    void stop();
    bool isRunning() const { return link != nullptr; }
    // The link's per-frame step: counts the frame and ticks every `interval` frames.
    void displayFrame();

    std::unique_ptr<dispatch::DisplayLink> link; // present while running
    std::shared_ptr<DisplayLinkTarget> linkTarget;
    int frameCount = 0; // display frames since the last tick
    int interval = 60;  // display frames per tick, at least 1
    std::function<void()> tick;

private:
    // The link's handler holds only a weak reference to this, so a link left behind never calls
    // into a pacer that is gone.
    std::shared_ptr<SwitcherFramePacer*> anchor;
};

} // namespace velmor
