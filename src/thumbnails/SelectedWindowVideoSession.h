#pragma once
#include "platform/capture/WindowStream.h"
#include "platform/dispatch/Async.h"
#include "platform/dispatch/Dispatch.h"
#include "thumbnails/SelectedWindowVideoFrameOutput.h"
#include "thumbnails/SelectedWindowVideoRequest.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

// One stream of the selected card's window, made for one request and never reused. start() finds
// the window among the shareable windows and starts a stream fitted to the card's canvas; stop()
// ends it from any state, also while the start is still under way (the start then ends quietly or
// stops the stream as soon as capture began). Main thread; frames are processed on the sample queue
// by the output.
class SelectedWindowVideoSession : public std::enable_shared_from_this<SelectedWindowVideoSession> {
public:
    enum class CaptureState { idle, starting, running, stopping, stopped };
    using FrameHandler = std::function<void(const QImage&)>;
    using FailureHandler = std::function<void(const capture::CaptureError&)>;

    // The errors the session makes itself; platform errors pass through unchanged.
    static capture::CaptureError missingPermissionError();
    static capture::CaptureError windowNotShareableError();

    SelectedWindowVideoSession(SelectedWindowVideoRequest request, FrameHandler onFrame, FailureHandler onFailure,
                               dispatch::Queue sampleQueue);
    SelectedWindowVideoSession(const SelectedWindowVideoSession&) = delete;
    SelectedWindowVideoSession& operator=(const SelectedWindowVideoSession&) = delete;

    // None when capture runs, or when a stop ended the start quietly; else why it failed.
    dispatch::Async<std::optional<capture::CaptureError>> start();
    void stop();

    const SelectedWindowVideoRequest request;
    std::shared_ptr<capture::WindowStream> stream; // from the start of capture until it stops
    std::shared_ptr<SelectedWindowVideoFrameOutput> output;
    CaptureState captureState = CaptureState::idle;
    bool stopRequestedDuringStart = false;

    // How the stream is configured for the request and the window's size in points.
    static capture::StreamConfiguration streamConfiguration(const SelectedWindowVideoRequest& request,
                                                            double sourceWidth, double sourceHeight);

private:
    void releaseOutput();
    void stopRunningStream();
    void handleStreamFailure(const capture::CaptureError& error);

    const FrameHandler onFrame;
    const FailureHandler onFailure;
    const dispatch::Queue sampleQueue;
};

QString rawValue(SelectedWindowVideoSession::CaptureState state);

} // namespace velmor
