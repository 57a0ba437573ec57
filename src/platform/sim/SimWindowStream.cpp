/*
 * Plays a window capture stream with timers. startCapture waits out its scripted cost, checks the
 * window and begins a run; then scheduleFrame and emitFrame call each other in turn until the
 * phase leaves running or a newer run begins. Samples go to the output on its own queue, while a
 * stream that fails by itself tells the delegate. The mutex guards the phase, counters and output,
 * and is released before calls to the desktop, the backend or the output. Delayed work holds weak
 * references, so a pending timer does not keep the stream alive.
 */
#include "platform/sim/SimWindowStream.h"

#include "platform/sim/CaptureContentBackend.h"
#include "platform/sim/Desktop.h"

#include <algorithm>

namespace velmor::sim {

using platform::Value;
using platform::ValueDict;

namespace {

const QString kService = QStringLiteral("capture");
constexpr int kWindowGone = -3815;
constexpr int kNotRunning = -3808;

capture::CaptureError errorOf(int code, const QString& what)
{
    return {code, QStringLiteral("%1 (%2)").arg(what).arg(code)};
}

} // namespace

SimWindowStream::SimWindowStream(Desktop& desktop, const CaptureContentBackend& backend,
                                 capture::ShareableWindow window, capture::StreamConfiguration configuration,
                                 std::weak_ptr<capture::StreamOutput> delegate)
    : desktop(desktop),
      backend(backend),
      window(std::move(window)),
      configuration(configuration),
      delegate(std::move(delegate)),
      desktopAlive(desktop.aliveHandle())
{
}

SimWindowStream::State SimWindowStream::state() const
{
    std::lock_guard lock(mutex);
    const double interval = configuration.minimumFrameInterval;
    // The rate is derived: an interval of 0.05 s reads as 20 frames per second, and an interval of
    // zero or less as 0.
    return {window.windowID, interval > 0 ? 1.0 / interval : 0, configuration.width, configuration.height, phase,
            frames, dropped};
}

std::optional<capture::CaptureError> SimWindowStream::addStreamOutput(std::weak_ptr<capture::StreamOutput> newOutput,
                                                                      capture::StreamOutputType type,
                                                                      dispatch::Queue queue)
{
    const Desktop::Call call{kService, QStringLiteral("addStreamOutput"), {}, std::nullopt, window.windowID, false};
    std::optional<capture::CaptureError> error;
    // Only a status counts as a failure here; a none or value answer lets the output be added.
    if (const std::optional<FaultAnswer> answer = desktop.enter(call);
        answer && answer->kind == FaultAnswer::Kind::status) {
        error = errorOf(answer->status, QStringLiteral("adding the stream output failed"));
    } else if (type == capture::StreamOutputType::screen) {
        // Other output types report success but are not stored. Adding a second screen output
        // replaces the first.
        std::lock_guard lock(mutex);
        output = std::move(newOutput);
        sampleQueue = std::move(queue);
    }
    desktop.finish(call, [&] { return ValueDict{{QStringLiteral("wid"), Value(window.windowID)}}; },
                   Value(static_cast<long long>(error ? error->code : 0)));
    return error;
}

void SimWindowStream::startCapture(std::function<void(std::optional<capture::CaptureError>)> completion)
{
    // Taken when the call is made, so faults added during the delay do not count. The cost becomes
    // the delay of the timer below and does not hold up the caller.
    const Faults::Hit hit = desktop.faults().take(kService, QStringLiteral("startCapture"), {}, std::nullopt, window.windowID);
    {
        std::lock_guard lock(mutex);
        phase = Phase::starting;
    }
    std::weak_ptr<SimWindowStream> weak = weak_from_this();
    dispatch::global(dispatch::QoS::userInitiated).asyncAfter(hit.cost, [weak, hit, completion = std::move(completion)] {
        const std::shared_ptr<SimWindowStream> self = weak.lock();
        // With the stream or the desktop gone, nothing is reported and completion is not called.
        if (!self || self->desktopAlive.expired()) return;
        std::optional<capture::CaptureError> error;
        if (hit.answer && hit.answer->kind == FaultAnswer::Kind::status)
            error = errorOf(hit.answer->status, QStringLiteral("starting the capture failed"));
        else if (!self->backend.lookOf(self->window.windowID))
            error = errorOf(kWindowGone, QStringLiteral("the window is gone"));
        uint64_t started = 0;
        {
            std::lock_guard lock(self->mutex);
            // A stopCapture during the delay has already moved the phase on, and the start must
            // not bring the stream back to life.
            if (error || self->phase != Phase::starting) {
                self->phase = Phase::stopped;
            } else {
                self->phase = Phase::running;
                // Counts from 1, so started at 0 means that no run began.
                started = ++self->run;
            }
        }
        const Desktop::Call call{kService, QStringLiteral("startCapture"), {}, std::nullopt, self->window.windowID, false};
        // Must stay outside the lock: the argument lambda calls state(), which takes the same
        // mutex.
        self->desktop.finish(
            call,
            [&] {
                const State s = self->state();
                return ValueDict{{QStringLiteral("wid"), Value(s.wid)},
                                 {QStringLiteral("fps"), Value(s.framesPerSecond)},
                                 {QStringLiteral("width"), Value(s.width)},
                                 {QStringLiteral("height"), Value(s.height)}};
            },
            Value(static_cast<long long>(error ? error->code : 0)));
        if (started) self->scheduleFrame(started);
        completion(error);
    });
}

void SimWindowStream::stopCapture(std::function<void(std::optional<capture::CaptureError>)> completion)
{
    const Faults::Hit hit = desktop.faults().take(kService, QStringLiteral("stopCapture"), {}, std::nullopt, window.windowID);
    std::optional<capture::CaptureError> error;
    int delivered = 0;
    {
        std::lock_guard lock(mutex);
        // Checked before the scripted answer, so stopping a stream that is still starting gives
        // kNotRunning, even with a fault set.
        if (phase != Phase::running) error = errorOf(kNotRunning, QStringLiteral("the stream is not running"));
        else if (hit.answer && hit.answer->kind == FaultAnswer::Kind::status)
            error = errorOf(hit.answer->status, QStringLiteral("stopping the capture failed"));
        phase = Phase::stopped; // a failed stop ends the frames all the same
        delivered = frames;
    }
    const Desktop::Call call{kService, QStringLiteral("stopCapture"), {}, std::nullopt, window.windowID, false};
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("wid"), Value(window.windowID)}, {QStringLiteral("frames"), Value(delivered)}};
        },
        Value(static_cast<long long>(error ? error->code : 0)));
    // Guards on the desktop alone: completion is still called if the stream object is released
    // before the delay ends.
    std::weak_ptr<Desktop*> alive = desktopAlive;
    dispatch::global(dispatch::QoS::userInitiated).asyncAfter(hit.cost, [alive, error, completion = std::move(completion)] {
        if (!alive.expired()) completion(error);
    });
}

void SimWindowStream::scheduleFrame(uint64_t forRun)
{
    // An interval of zero would make the frames spin; with this floor there are at most about 1000
    // ticks per second.
    const double interval = std::max(configuration.minimumFrameInterval, 1.0 / 1000);
    std::weak_ptr<SimWindowStream> weak = weak_from_this();
    dispatch::global(dispatch::QoS::userInteractive).asyncAfter(interval, [weak, forRun] {
        if (const std::shared_ptr<SimWindowStream> self = weak.lock(); self && !self->desktopAlive.expired())
            self->emitFrame(forRun);
    });
}

void SimWindowStream::emitFrame(uint64_t forRun)
{
    {
        std::lock_guard lock(mutex);
        // After a stop and a quick restart, the timer of run 1 finds run at 2 and ends here;
        // otherwise two chains would tick side by side.
        if (phase != Phase::running || run != forRun) return;
    }
    const Faults::Hit fault = desktop.faults().take(kService, QStringLiteral("streamError"), {}, std::nullopt, window.windowID);
    if (fault.answer && fault.answer->kind == FaultAnswer::Kind::status)
        return stopWithError(errorOf(fault.answer->status, QStringLiteral("the stream stopped")));
    const std::optional<CaptureLook> look = backend.lookOf(window.windowID);
    if (!look) return stopWithError(errorOf(kWindowGone, QStringLiteral("the window is gone")));

    std::weak_ptr<capture::StreamOutput> target;
    std::optional<dispatch::Queue> queue;
    {
        std::lock_guard lock(mutex);
        target = output;
        queue = sampleQueue;
        // Samples queued or being handled count against queueDepth. At a depth of 3, a fourth tick
        // with none finished raises dropped, sends nothing and leaves frames alone. Without an
        // output neither counter moves, but the ticks go on.
        if (queue && inOutput >= std::max(1, configuration.queueDepth)) {
            ++dropped;
            queue.reset();
        } else if (queue) {
            ++inOutput;
            ++frames;
        }
    }
    if (queue) {
        capture::StreamSample sample;
        sample.frameStatus = look->streamStatus;
        sample.pixelFormat = configuration.pixelFormat;
        if (look->streamStatus == int(capture::FrameStatus::complete))
            sample.imageBuffer = backend.windowFrame(window.windowID, QSize(configuration.width, configuration.height),
                                                     configuration.preservesAspectRatio);
        std::weak_ptr<SimWindowStream> weak = weak_from_this();
        queue->async([weak, target, sample = std::move(sample)] {
            if (const std::shared_ptr<capture::StreamOutput> out = target.lock())
                out->didOutputSampleBuffer(sample, capture::StreamOutputType::screen);
            // Runs even when the output is gone, or inOutput would stay up and later frames would
            // be dropped.
            if (const std::shared_ptr<SimWindowStream> self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                --self->inOutput;
            }
        });
    }
    // Set after this frame's work, so the real spacing is the interval plus that work.
    scheduleFrame(forRun);
}

void SimWindowStream::stopWithError(const capture::CaptureError& error)
{
    int delivered = 0;
    {
        std::lock_guard lock(mutex);
        // A stopCapture that came in since emitFrame's check wins, and the delegate is not told.
        if (phase != Phase::running) return;
        phase = Phase::stopped;
        delivered = frames;
    }
    const Desktop::Call call{kService, QStringLiteral("streamError"), {}, std::nullopt, window.windowID, false};
    desktop.finish(
        call,
        [&] {
            return ValueDict{{QStringLiteral("wid"), Value(window.windowID)}, {QStringLiteral("frames"), Value(delivered)}};
        },
        Value(static_cast<long long>(error.code)));
    std::weak_ptr<capture::StreamOutput> target = delegate;
    dispatch::global(dispatch::QoS::userInitiated).async([target, error] {
        if (const std::shared_ptr<capture::StreamOutput> d = target.lock()) d->didStopWithError(error);
    });
}

} // namespace velmor::sim
