/*
 * Runs one window stream from the permission check to the final stop. start() is a coroutine on
 * main that can be overtaken at each await by stop() or by a stream failure, so after resuming it
 * compares captureState, stopRequestedDuringStart and the stream pointer with what it left behind.
 * Frames travel from the stream through the output to onFrame; failures after the stream is made
 * return through the output to handleStreamFailure(). A stream whose start is still under way is
 * not stopped directly: the request is noted, and start() carries it out.
 */
#include "thumbnails/SelectedWindowVideoSession.h"

#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Task.h"
#include "services/AppLog.h"
#include "thumbnails/ImageFit.h"

#include <algorithm>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using Error = std::optional<capture::CaptureError>;

namespace {

Async<capture::ShareableContentResult> fetchShareableContent()
{
    co_return co_await dispatch::withContinuation<capture::ShareableContentResult>(
        [](Continuation<capture::ShareableContentResult> c) {
            capture::getShareableContent(false, false, [c](capture::ShareableContentResult result) { c.resume(std::move(result)); });
        });
}

// The stream is taken by reference, so the caller must keep its pointer alive until the await
// ends; start() does so with a local.
Async<Error> awaitStart(const std::shared_ptr<capture::WindowStream>& stream)
{
    co_return co_await dispatch::withContinuation<Error>(
        [&stream](Continuation<Error> c) { stream->startCapture([c](Error error) { c.resume(std::move(error)); }); });
}

Async<Error> awaitStop(const std::shared_ptr<capture::WindowStream>& stream)
{
    co_return co_await dispatch::withContinuation<Error>(
        [&stream](Continuation<Error> c) { stream->stopCapture([c](Error error) { c.resume(std::move(error)); }); });
}

} // namespace

QString rawValue(SelectedWindowVideoSession::CaptureState state)
{
    using S = SelectedWindowVideoSession::CaptureState;
    switch (state) {
    case S::idle: return QStringLiteral("idle");
    case S::starting: return QStringLiteral("starting");
    case S::running: return QStringLiteral("running");
    case S::stopping: return QStringLiteral("stopping");
    case S::stopped: return QStringLiteral("stopped");
    }
    return QStringLiteral("idle");
}

capture::CaptureError SelectedWindowVideoSession::missingPermissionError()
{
    return {1, QStringLiteral("缺少屏幕录制权限")};
}

capture::CaptureError SelectedWindowVideoSession::windowNotShareableError()
{
    return {2, QStringLiteral("目标窗口暂未进入屏幕内容列表")};
}

SelectedWindowVideoSession::SelectedWindowVideoSession(SelectedWindowVideoRequest request, FrameHandler onFrame,
                                                       FailureHandler onFailure, dispatch::Queue sampleQueue)
    : request(std::move(request)), onFrame(std::move(onFrame)), onFailure(std::move(onFailure)), sampleQueue(std::move(sampleQueue))
{
}

capture::StreamConfiguration SelectedWindowVideoSession::streamConfiguration(const SelectedWindowVideoRequest& request,
                                                                             double sourceWidth, double sourceHeight)
{
    const double canvasWidth = request.canvasSize.width;
    const double canvasHeight = request.canvasSize.height;
    // Pixels per point, limited by the tighter side: 400 × 200 pixels for a 200 × 100 point canvas
    // give 2. The floor of 1.0 prevents a division by zero for an empty canvas.
    const double scale = std::min(request.maxPixelWidth / std::max(canvasWidth, 1.0),
                                  request.maxPixelHeight / std::max(canvasHeight, 1.0));
    const PixelSize pixels = fittedPixelSize(request.imageFit, std::max(sourceWidth, 1.0), std::max(sourceHeight, 1.0),
                                             canvasWidth, canvasHeight, scale);
    capture::StreamConfiguration configuration;
    configuration.width = pixels.width;
    configuration.height = pixels.height;
    configuration.preservesAspectRatio = true;
    // Seconds between frames: a rate of 20 gives 0.05, and a rate of 0 or less is treated as 1 and
    // gives 1.0.
    configuration.minimumFrameInterval = 1.0 / std::max(request.frameRate, 1);
    configuration.queueDepth = 3;
    configuration.pixelFormat = capture::kPixelFormatBGRA;
    configuration.scalesToFit = true;
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    return configuration;
}

Async<Error> SelectedWindowVideoSession::start()
{
    const std::shared_ptr<SelectedWindowVideoSession> self = shared_from_this(); // alive across the awaits
    captureState = CaptureState::starting;
    if (!capture::preflightScreenCaptureAccess()) co_return missingPermissionError();

    const capture::ShareableContentResult content = co_await fetchShareableContent();
    // The made-up error with code -1 is used when the query returns neither content nor an error,
    // so the caller still sees a failure.
    if (!content.content) co_return content.error.value_or(capture::CaptureError{-1, QStringLiteral("no shareable content")});
    const auto& windows = content.content->windows;
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const capture::ShareableWindow& w) { return w.windowID == request.windowID; });
    if (found == windows.end()) co_return windowNotShareableError();
    // Both are tested because a stop() made before start() sets the flag, but its stopped state
    // has since been overwritten with starting.
    if (captureState != CaptureState::starting || stopRequestedDuringStart) co_return std::nullopt;

    const double sourceWidth = std::max(found->frame.width, 1.0);
    const double sourceHeight = std::max(found->frame.height, 1.0);
    const capture::StreamConfiguration configuration = streamConfiguration(request, sourceWidth, sourceHeight);
    std::weak_ptr<SelectedWindowVideoSession> weak = self;
    // The failure callback holds the session weakly, because the session owns the output and a
    // strong pointer would keep both alive in a cycle.
    auto madeOutput = std::make_shared<SelectedWindowVideoFrameOutput>(
        onFrame,
        [weak](const capture::CaptureError& error) {
            // The lock also keeps the session alive through the callback, in which the owner may
            // drop its last pointer to it.
            if (const auto session = weak.lock()) session->handleStreamFailure(error);
        },
        request.imageFit, request.canvasSize, QSizeF(sourceWidth, sourceHeight),
        QSizeF(request.maxPixelWidth, request.maxPixelHeight));
    std::shared_ptr<capture::WindowStream> madeStream = capture::makeStream(*found, configuration, madeOutput);
    // The members are not set yet at this point, so releaseOutput() would find nothing and the
    // local output is invalidated directly.
    if (const Error added = madeStream->addStreamOutput(madeOutput, capture::StreamOutputType::screen, sampleQueue)) {
        madeOutput->invalidate();
        co_return added;
    }
    // Published before the await so that stop() and handleStreamFailure() can reach the stream
    // while its capture is still starting.
    output = madeOutput;
    stream = madeStream;

    const Error started = co_await awaitStart(madeStream);
    if (started) {
        // A different or empty pointer means a failure was handled during the await; the state was
        // then already settled and must not be overwritten.
        if (stream == madeStream) {
            stream.reset();
            releaseOutput();
            captureState = CaptureState::stopped;
        }
        co_return started;
    }
    if (stream == madeStream) {
        // The state must become running before the noted stop is carried out, because
        // stopRunningStream() does nothing in any other state.
        captureState = CaptureState::running;
        if (stopRequestedDuringStart) {
            stopRequestedDuringStart = false;
            stopRunningStream();
        }
    }
    co_return std::nullopt;
}

void SelectedWindowVideoSession::releaseOutput()
{
    if (!output) return;
    output->invalidate();
    output.reset();
}

// Releases the output first, so frames end at once even when the stream itself has to run on until
// its start completes. Without a stream there is nothing to end, and the flag tells a start()
// still waiting for the window list, or not yet begun, to give up. A second call finds no output
// and changes nothing further.
void SelectedWindowVideoSession::stop()
{
    releaseOutput();
    if (!stream) {
        if (captureState == CaptureState::idle || captureState == CaptureState::starting) stopRequestedDuringStart = true;
        captureState = CaptureState::stopped;
        return;
    }
    switch (captureState) {
    case CaptureState::starting: stopRequestedDuringStart = true; return;
    case CaptureState::running: stopRunningStream(); return;
    case CaptureState::idle:
    case CaptureState::stopping:
    case CaptureState::stopped: return;
    }
}

void SelectedWindowVideoSession::stopRunningStream()
{
    if (captureState != CaptureState::running || !stream) return;
    captureState = CaptureState::stopping;
    // The task takes over the stream and keeps it alive until the stop completes, even if the
    // session is destroyed meanwhile. With the member empty, a repeated stop() cannot stop the
    // same stream twice.
    std::shared_ptr<capture::WindowStream> stopping = std::move(stream);
    stream.reset();
    std::weak_ptr<SelectedWindowVideoSession> weak = weak_from_this();
    const uint32_t wid = request.windowID;
    dispatch::Task<void>::start(dispatch::main(), std::nullopt, [weak, stopping, wid]() -> Async<void> {
        const Error failed = co_await awaitStop(stopping);
        if (failed)
            appLog(QStringLiteral("[SelectedWindowVideoSession] [窗口 WindowSwitcher,SCStream停止-20261105-01] "
                                  "停止视频流失败 wid=%1 error=%2")
                       .arg(wid)
                       .arg(failed->description));
        if (const auto session = weak.lock()) session->captureState = CaptureState::stopped;
    });
}

// Settles the session before reporting: onFailure may call stop(), which then finds no stream, and
// a second failure is ignored because the state is already stopped. A start() still awaiting its
// capture sees the cleared pointer and leaves the state alone.
void SelectedWindowVideoSession::handleStreamFailure(const capture::CaptureError& error)
{
    if (captureState == CaptureState::stopped) return;
    stream.reset();
    releaseOutput();
    captureState = CaptureState::stopped;
    if (onFailure) onFailure(error);
}

} // namespace velmor
