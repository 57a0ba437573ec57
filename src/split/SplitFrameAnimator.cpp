/*
 * Control runs from the display link through its target to tick, which queues step; step turns
 * elapsed time into eased progress, that into a frame, and the frame into one size and one
 * position write. The callbacks hold the animator weakly, so a shared_ptr must own it before
 * start, and a late refresh does nothing once it is gone. The finished flag is tested and set in
 * separate operations, so step and cancel must share the serial queue for only one of them to end
 * the run.
 */
#include "split/SplitFrameAnimator.h"

#include "split/SplitDisplayLinkTarget.h"
#include "split/SplitTrace.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::Value;
using platform::ValueDict;

using screens::TimingCurve;

SplitFrameAnimator::SplitFrameAnimator(ax::Element window, uint32_t windowID, const platform::ServerRect& startFrame,
                                       const platform::ServerRect& targetFrame, const screens::Screen& screen,
                                       SizeWriter writeSize, PositionWriter writePosition,
                                       std::function<void()> onFinish, std::function<void()> onCancel)
    : window(std::move(window)),
      windowID(windowID),
      startFrame(startFrame),
      targetFrame(targetFrame),
      screen(screen),
      queue(dispatch::queue(QStringLiteral("com.vorn.splitFrameAnimator"))),
      writeSize(std::move(writeSize)),
      writePosition(std::move(writePosition)),
      onFinish(std::move(onFinish)),
      onCancel(std::move(onCancel))
{
}

SplitFrameAnimator::~SplitFrameAnimator() = default;

void SplitFrameAnimator::start()
{
    std::weak_ptr<SplitFrameAnimator> weak = weak_from_this();
    auto target = std::make_shared<SplitDisplayLinkTarget>([weak] {
        if (auto self = weak.lock()) self->tick();
    });
    {
        std::lock_guard guard(linkLock);
        linkTarget = target;
        link = std::make_unique<dispatch::DisplayLink>(screen.maximumFramesPerSecond,
                                                       [target](dispatch::Seconds) { target->fire(); });
    }
    startUptime = dispatch::uptime();
}

void SplitFrameAnimator::tick()
{
    {
        std::lock_guard guard(inFlightLock);
        // Queueing every refresh would pile up outdated frames behind a slow write; the next
        // accepted step takes its place from the clock anyway.
        if (frameInFlight) return;
        frameInFlight = true;
    }
    std::weak_ptr<SplitFrameAnimator> weak = weak_from_this();
    queue.async([weak] {
        // The strong reference lasts until the block ends, so the animator outlives step even if
        // onFinish makes the owner release it.
        auto self = weak.lock();
        if (!self) return;
        self->step();
        std::lock_guard guard(self->inFlightLock);
        self->frameInFlight = false;
    });
}

void SplitFrameAnimator::step()
{
    // A step that was queued before a cancel arrives here afterwards and must not move the window
    // again.
    if (finished) return;
    // The fixed factor is 1 / duration: progress comes from the clock, so dropped refreshes never
    // stretch the animation.
    const double t = std::min((dispatch::uptime() - startUptime.load()) * 4.0, 1.0);
    // The ending step writes no frame; it sets the flag and drops the link before calling
    // onFinish.
    if (t >= 1) {
        finished = true;
        stopLink();
        onFinish();
        return;
    }
    const platform::ServerRect f = frame(easedProgress(t, easeControls));
    writeSize(f.size());
    writePosition(f.origin());
    ++writtenFrames;
    SplitTrace::shared().trace(QStringLiteral("animatorFrame"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(windowID))},
                         {QStringLiteral("t"), Value(t)},
                         {QStringLiteral("frame"), Value(f)}};
    });
}

double SplitFrameAnimator::easedProgress(double t, const TimingCurve& c)
{
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The curve gives both x and y from a parameter s, while t is an x. So s is first solved from
    // x(s) = t, starting at s = t, and the result is y(s).
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double slope = TimingCurve::slope(s, c.x1, c.x2);
        // Dividing by a nearly flat slope would throw the next guess far off, so the search falls
        // through to bisection.
        if (std::abs(slope) < 1e-6) break;
        const double next = s - (TimingCurve::coordinate(s, c.x1, c.x2) - t) / slope;
        if (std::abs(next - s) < 1e-6) return TimingCurve::coordinate(next, c.y1, c.y2);
        s = next;
    }
    // Bisection relies on x rising with s; 20 halvings narrow the interval to about one millionth.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 20; ++i) {
        const double m = (low + high) / 2;
        if (TimingCurve::coordinate(m, c.x1, c.x2) < t) {
            low = m;
        } else {
            high = m;
        }
    }
    return TimingCurve::coordinate((low + high) / 2, c.y1, c.y2);
}

platform::ServerRect SplitFrameAnimator::frame(double e) const
{
    const auto lerp = [e](double from, double to) { return from + e * (to - from); };
    return {lerp(startFrame.x, targetFrame.x), lerp(startFrame.y, targetFrame.y),
            lerp(startFrame.width, targetFrame.width), lerp(startFrame.height, targetFrame.height)};
}

void SplitFrameAnimator::cancel()
{
    // Once step has finished the run this returns early, so onCancel cannot follow onFinish.
    if (finished) return;
    finished = true;
    stopLink();
    onCancel();
}

void SplitFrameAnimator::stopLink()
{
    // Both are moved out under the lock but invalidated and released after it, so teardown does
    // not run while linkLock is held. A second call finds them null and does nothing.
    std::unique_ptr<dispatch::DisplayLink> stopped;
    std::shared_ptr<SplitDisplayLinkTarget> target;
    {
        std::lock_guard guard(linkLock);
        stopped = std::move(link);
        target = std::move(linkTarget);
    }
    if (stopped) stopped->invalidate();
}

bool SplitFrameAnimator::isFrameInFlight() const
{
    std::lock_guard guard(inFlightLock);
    return frameInFlight;
}

bool SplitFrameAnimator::hasLink() const
{
    std::lock_guard guard(linkLock);
    return link != nullptr;
}

} // namespace velmor
