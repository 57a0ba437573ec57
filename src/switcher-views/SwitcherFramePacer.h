#pragma once
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace velmor {

// Receives the display link's callbacks for the pacer; file-local to the pacer's code.
struct DisplayLinkTarget;

// Paces the live thumbnail refresh on the display's refresh: one tick every `interval` display
// frames of the main screen (else the first). The display link fires only on the frames that tick,
// so the frames between cost main no wake-up; the frames since the last tick are read off the
// link's grid. Owned by the switcher for its whole life; created stopped. Main thread.
class SwitcherFramePacer {
public:
    SwitcherFramePacer();
    ~SwitcherFramePacer();
    SwitcherFramePacer(const SwitcherFramePacer&) = delete;
    SwitcherFramePacer& operator=(const SwitcherFramePacer&) = delete;

    // Restarts with a fresh count: `tick` runs every max(interval, 1) display frames. With no screen
    // at all it logs and stays stopped; nothing retries.
    void start(int interval, std::function<void()> tick);
    // Harmless when stopped. `frameCount()` and `interval` keep their values until the next start.
    void stop();
    bool isRunning() const { return link != nullptr; }
    // Display frames since the last tick (or the start), below `interval`.
    int frameCount() const;

    std::unique_ptr<dispatch::DisplayLink> link; // present while running
    std::shared_ptr<DisplayLinkTarget> linkTarget;
    int interval = 60; // display frames per tick, at least 1
    std::function<void()> tick;

private:
    // The link's step, on a frame that ticks.
    void ticked();

    // The link's handler holds only a weak reference to this, so a link left behind never calls
    // into a pacer that is gone.
    std::shared_ptr<SwitcherFramePacer*> anchor;
    dispatch::Seconds lastTick = 0; // the grid's time of the last tick, or of the start
    int stoppedCount = 0;           // the count when stopped
};

} // namespace velmor
