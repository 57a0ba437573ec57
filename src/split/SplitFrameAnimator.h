#pragma once
// Moves and resizes another app's window smoothly from its frame to a target frame over 0.25 s.
// Each refresh of the target screen's display link computes an eased frame from the clock and hands
// it to the owner's size and position writers on the animator's own serial queue; at most one frame
// is in flight, and a refresh that finds one still being written is dropped, so main never waits for
// an Accessibility write. The owner (the switcher's split write) creates it, starts it on main and
// cancels it synchronously on `queue`; steps, the writers and `onFinish` run on `queue`. Exactly one of
// `onFinish` and `onCancel` is ever called. Frames are in Accessibility (server) coordinates.

#include "platform/Geometry.h"
#include "platform/ax/Constants.h"
#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screen.h"
#include "platform/screens/TimingCurve.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velmor {

class SplitDisplayLinkTarget;

class SplitFrameAnimator : public std::enable_shared_from_this<SplitFrameAnimator> {
public:
    using SizeWriter = std::function<ax::Status(platform::Size)>;
    using PositionWriter = std::function<ax::Status(platform::ServerPoint)>;
    static constexpr double kDuration = 0.25;
    static constexpr screens::TimingCurve kEaseControls{0.32, 0.72, 0.0, 1.0};

    SplitFrameAnimator(ax::Element window, uint32_t windowID, const platform::ServerRect& startFrame,
                       const platform::ServerRect& targetFrame, const screens::Screen& screen, SizeWriter writeSize,
                       PositionWriter writePosition, std::function<void()> onFinish, std::function<void()> onCancel);
    ~SplitFrameAnimator();
    SplitFrameAnimator(const SplitFrameAnimator&) = delete;
    SplitFrameAnimator& operator=(const SplitFrameAnimator&) = delete;

    // Main thread: installs the display link and notes the start time.
    void start();
    // Ends the animation early and calls `onCancel`, unless it ended already. On `queue`.
    void cancel();
    // Main thread, once per refresh: enqueues one step unless a frame is in flight.
    void tick();
    // On `queue`: writes the frame of now, or ends the animation once its time is up.
    void step();
    // The eased value of progress t on the curve of `controls`: t ≤ 0 gives 0, t ≥ 1 gives 1. Unlike
    // TimingCurve::progress, a fixed search: at most 8 Newton steps, then 20 bisections.
    static double easedProgress(double t, const screens::TimingCurve& controls = kEaseControls);
    // Start + e × (target − start), per coordinate, unrounded.
    platform::ServerRect frame(double e) const;
    // Invalidates the display link and drops it with its target.
    void stopLink();

    const double duration = kDuration;
    const screens::TimingCurve easeControls = kEaseControls;
    const ax::Element window;
    const uint32_t windowID;
    const platform::ServerRect startFrame;
    const platform::ServerRect targetFrame;
    const screens::Screen screen;

    // What the state of an animation shows from outside (the scenario runner's dump); any thread.
    double startTime() const { return startUptime.load(); }
    bool isFinished() const { return finished.load(); }
    bool isFrameInFlight() const;
    int framesWritten() const { return writtenFrames.load(); }
    bool hasLink() const;
    const dispatch::Queue queue;

private:
    const SizeWriter writeSize;
    const PositionWriter writePosition;
    const std::function<void()> onFinish;
    const std::function<void()> onCancel;

    // Set on main by start(), dropped on `queue` by stopLink(); start always comes first.
    mutable std::mutex linkLock;
    std::unique_ptr<dispatch::DisplayLink> link;
    std::shared_ptr<SplitDisplayLinkTarget> linkTarget;

    std::atomic<double> startUptime{0};
    // Written on `queue` only (the step and the owner's synchronous cancel); read anywhere.
    std::atomic<bool> finished{false};
    mutable std::mutex inFlightLock;
    bool frameInFlight = false;
    std::atomic<int> writtenFrames{0};
};

} // namespace velmor
