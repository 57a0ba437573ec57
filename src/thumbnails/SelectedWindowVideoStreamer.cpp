/*
 * Keeps one video request alive through delayed starts, retries and replacement. scheduleStart()
 * ends what runs, stores the request and launches a task that sleeps and then calls start(), which
 * creates a session and awaits it. Each attempt carries the token it was launched with, and
 * results, failures and frames are dropped once requestToken has moved on. A failure, whether
 * while starting or later while streaming, goes through reportFailure(), which launches the next
 * attempt or gives up.
 */
#include "thumbnails/SelectedWindowVideoStreamer.h"

#include "services/AppLog.h"
#include "thumbnails/SelectedWindowVideoSession.h"
#include "thumbnails/SwitcherCaptureTrace.h"

namespace velmor {

using dispatch::Async;
using platform::Value;
using platform::ValueDict;

namespace {

void traceVideo(const QString& state, std::optional<SelectedWindowVideoRequest> request, std::optional<int> attempt = std::nullopt)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("video"), [&] {
        ValueDict fields{{QStringLiteral("state"), Value(state)},
                         {QStringLiteral("wid"), request ? Value(request->windowID) : Value()},
                         {QStringLiteral("fps"), request ? Value(request->frameRate) : Value()}};
        if (attempt) fields.emplace(QStringLiteral("attempt"), Value(*attempt));
        return fields;
    });
}

} // namespace

dispatch::Queue SelectedWindowVideoStreamer::sampleQueue()
{
    if (!videoQueue)
        videoQueue = dispatch::queue(QStringLiteral("com.velmor.window-switcher.selected-video"), dispatch::QoS::userInteractive);
    return *videoQueue;
}

bool SelectedWindowVideoStreamer::isStartPending() const
{
    return startTask && !startTask.isFinished() && !startTask.isCancelled();
}

// Draws the new token before stopping the session, so callbacks from the old one no longer match.
// With clearRequest false the request stays, which scheduleStart() uses just before replacing it.
void SelectedWindowVideoStreamer::stop(bool clearRequest)
{
    // Read before the fields are cleared, so that a call with nothing running and no request to
    // clear leaves no "stopped" trace.
    const bool wasActive = startTask || session || streamingWindowID;
    requestToken = QUuid::createUuid();
    startTask.cancel();
    startTask = dispatch::TaskHandle();
    if (session) session->stop();
    session.reset();
    streamingWindowID.reset();
    if (wasActive || (clearRequest && request)) traceVideo(QStringLiteral("stopped"), request);
    if (clearRequest) request.reset();
}

void SelectedWindowVideoStreamer::scheduleStart(const SelectedWindowVideoRequest& newRequest)
{
    stop(false);
    request = newRequest;
    requestToken = QUuid::createUuid();
    traceVideo(QStringLiteral("requested"), request);
    startTask = startLater(newRequest, requestToken, 1);
}

dispatch::TaskHandle SelectedWindowVideoStreamer::startLater(const SelectedWindowVideoRequest& forRequest,
                                                             const QUuid& token, int attempt)
{
    std::weak_ptr<SelectedWindowVideoStreamer> weak = weak_from_this();
    return dispatch::Task<void>::start(dispatch::main(), std::nullopt, [weak, forRequest, token, attempt]() -> Async<void> {
        // A false result ends the attempt before any session is made.
        if (!co_await dispatch::taskSleep(kStartDelay)) co_return;
        if (dispatch::isTaskCancelled()) co_return;
        const auto self = weak.lock();
        if (!self) co_return;
        co_await self->start(forRequest, token, attempt);
    });
}

// The arguments are taken by value because the coroutine uses them again after its await, when the
// caller's originals could be gone.
Async<void> SelectedWindowVideoStreamer::start(SelectedWindowVideoRequest forRequest, QUuid token, int attempt)
{
    const std::weak_ptr<SelectedWindowVideoStreamer> weak = weak_from_this();
    const uint32_t wid = forRequest.windowID;
    auto made = std::make_shared<SelectedWindowVideoSession>(
        forRequest,
        [weak, token, wid](const QImage& image) {
            if (const auto self = weak.lock()) self->routeFrame(token, wid, image);
        },
        [weak, forRequest, token, attempt](const capture::CaptureError& error) {
            if (const auto self = weak.lock()) self->reportFailure(forRequest, token, attempt, error);
        },
        sampleQueue());
    // Stored before the await so that stop() can reach the session while it is still starting.
    session = made;
    traceVideo(QStringLiteral("starting"), forRequest, attempt);

    const std::optional<capture::CaptureError> failed = co_await made->start();
    const auto self = weak.lock();
    if (!self) {
        made->stop();
        co_return;
    }
    if (failed) {
        self->reportFailure(forRequest, token, attempt, *failed);
        co_return;
    }
    // A stop, a newer request or a failure during the await has changed the token, so a session
    // that started too late is stopped below instead of being adopted.
    if (self->requestToken == token && self->request == forRequest && !dispatch::isTaskCancelled() &&
        self->session == made) {
        // Opens the way for frames: routeFrame() drops those that reach main before this is set.
        self->streamingWindowID = wid;
        self->startTask = dispatch::TaskHandle();
        traceVideo(QStringLiteral("streaming"), forRequest, attempt);
        co_return;
    }
    made->stop();
}

void SelectedWindowVideoStreamer::reportFailure(const SelectedWindowVideoRequest& forRequest, const QUuid& token,
                                                int attempt, const capture::CaptureError& error)
{
    if (requestToken != token || request != forRequest) return; // another start has taken over
    if (session) session->stop();
    // forRequest and token may belong to a callback stored in this session, so callers hold their
    // own pointer to it while this method runs.
    session.reset();
    startTask = dispatch::TaskHandle();
    streamingWindowID.reset();
    traceVideo(QStringLiteral("failed"), forRequest, attempt);
    // Attempts 1 and 2 lead to another start, and attempt 3 drops the request. The number is fixed
    // per session and not reset by a successful start, so a stream that breaks on attempt 2 has
    // one more try.
    if (attempt >= kMaxStartAttempts) {
        request.reset();
        appLog(QStringLiteral("[SelectedWindowVideoStreamer] [窗口 WindowSwitcher,选中视频刷新-20261105-01] "
                              "视频流启动或运行失败 wid=%1 fps=%2 error=%3")
                   .arg(forRequest.windowID)
                   .arg(forRequest.frameRate)
                   .arg(error.description));
        return;
    }
    requestToken = QUuid::createUuid();
    startTask = startLater(forRequest, requestToken, attempt + 1);
}

void SelectedWindowVideoStreamer::routeFrame(const QUuid& token, uint32_t wid, const QImage& image)
{
    // The token rejects frames of a replaced session, and the window test rejects those of a
    // session not yet adopted.
    if (requestToken != token || streamingWindowID != wid) return;
    if (frameHandler) frameHandler(image);
}

} // namespace velmor
