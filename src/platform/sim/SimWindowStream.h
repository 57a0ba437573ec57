#pragma once
#include "platform/capture/WindowStream.h"

#include <memory>
#include <mutex>
#include <optional>

namespace velmor::sim {

class CaptureContentBackend;
class Desktop;

// One simulated window stream: once started it hands the output a frame of the window every
// minimum frame interval of virtual time, drawn by the shared window renderer at the configured size
// with the window's scripted frame status (complete frames only carry a pixel buffer). Frames are
// dropped while the output still holds `queueDepth` of them. A closed window or a scripted
// "streamError" fault stops a running stream with an error, which the delegate hears. Calls are
// faulted and recorded as service "capture": addStreamOutput, startCapture and stopCapture (a
// status fails them; a failed start or stop leaves the stream stopped), streamError (taken at every
// frame). Stops record the number of frames delivered. Any thread.
class SimWindowStream final : public capture::WindowStream, public std::enable_shared_from_this<SimWindowStream> {
public:
    enum class Phase { made, starting, running, stopped };
    struct State {
        uint32_t wid = 0;
        double framesPerSecond = 0;
        int width = 0;
        int height = 0;
        Phase phase = Phase::made;
        int frames = 0;  // handed to the output
        int dropped = 0; // not made because the output held a full queue
        bool operator==(const State&) const = default;
    };

    SimWindowStream(Desktop& desktop, const CaptureContentBackend& backend, capture::ShareableWindow window,
                    capture::StreamConfiguration configuration, std::weak_ptr<capture::StreamOutput> delegate);

    std::optional<capture::CaptureError> addStreamOutput(std::weak_ptr<capture::StreamOutput> output,
                                                         capture::StreamOutputType type,
                                                         dispatch::Queue sampleQueue) override;
    void startCapture(std::function<void(std::optional<capture::CaptureError>)> completion) override;
    void stopCapture(std::function<void(std::optional<capture::CaptureError>)> completion) override;

    State state() const;

private:
    void scheduleFrame(uint64_t run);
    void emitFrame(uint64_t run);
    // A running stream ends and its delegate is told, on a later turn.
    void stopWithError(const capture::CaptureError& error);

    Desktop& desktop;
    const CaptureContentBackend& backend;
    const capture::ShareableWindow window;
    const capture::StreamConfiguration configuration;
    const std::weak_ptr<capture::StreamOutput> delegate;
    std::weak_ptr<Desktop*> desktopAlive;

    mutable std::mutex mutex;
    std::weak_ptr<capture::StreamOutput> output;
    std::optional<dispatch::Queue> sampleQueue;
    Phase phase = Phase::made;
    uint64_t run = 0; // a new one per start, so frames of an earlier run stop scheduling
    int inOutput = 0; // frames handed to the sample queue and not yet returned
    int frames = 0;
    int dropped = 0;
};

} // namespace velmor::sim
