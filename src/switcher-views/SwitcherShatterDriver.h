#pragma once
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/OwnedMutex.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class SwitcherShatterRenderer;

// Paces the close effects by the display. While there is something to wait for or to draw it owns
// a display link of the main screen; on every refresh it counts down the waiters (work to run after
// a number of refreshes) and schedules one frame of every running renderer at the time since its
// animation started, at most once per 1/60 s of media time. A renderer whose duration has passed
// gets one last frame and goes. One per composition root (`shared()`), made on first use. Main
// thread; the lock guards every field and is never held while work or frames run, so work may call
// back into the driver.
class SwitcherShatterDriver {
public:
    struct Waiter {
        int remaining = 0; // refreshes still to wait
        dispatch::Closure work;
    };

    // What `dump effects` shows.
    struct Inspection {
        bool displayLink = false;
        double nominalFramePeriod = 0;
        std::vector<const SwitcherShatterRenderer*> renderers;
        std::vector<int> vsyncWaiters; // remaining refreshes
        bool mainBlockScheduled = false;
        double lastDispatchTime = 0;
    };

    static SwitcherShatterDriver& shared();

    SwitcherShatterDriver();
    ~SwitcherShatterDriver();
    SwitcherShatterDriver(const SwitcherShatterDriver&) = delete;
    SwitcherShatterDriver& operator=(const SwitcherShatterDriver&) = delete;

    // Runs `work` on main after the refreshes that cover `delay`, at least two. False, keeping
    // nothing, when no display link can be made (no screen): the caller runs the work itself.
    bool runAfter(double delay, dispatch::Closure work);
    // Animates a started renderer (once, however often it is registered). False when no display
    // link can be made; the renderer is then not added.
    bool registerRenderer(const std::shared_ptr<SwitcherShatterRenderer>& renderer);
    // Stops animating it; the link goes when nothing is left to wait for or draw.
    void remove(const SwitcherShatterRenderer* renderer);
    // The display link's action, once per refresh.
    void displayLinkFired();

    Inspection inspect() const;

private:
    using RendererList = std::vector<std::shared_ptr<SwitcherShatterRenderer>>;

    // Under the lock.
    bool ensureDisplayLink();
    // Under the lock: drops the link when nothing is left; the caller destroys it after unlocking.
    std::unique_ptr<dispatch::DisplayLink> takeIdleLink();
    static void renderScheduledFrames(const std::weak_ptr<SwitcherShatterDriver*>& driver, const RendererList& frames);

    RendererList renderers;
    std::vector<Waiter> vsyncWaiters;
    mutable dispatch::OwnedMutex lock;
    std::unique_ptr<dispatch::DisplayLink> displayLink;
    double nominalFramePeriod = 1.0 / 60;
    double lastDispatchTime = 0;
    bool mainBlockScheduled = false;
    std::shared_ptr<SwitcherShatterDriver*> alive; // queued frame blocks hold it weakly
};

} // namespace velmor
