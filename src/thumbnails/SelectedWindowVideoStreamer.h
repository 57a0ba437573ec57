#pragma once
#include "platform/capture/ContentService.h"
#include "platform/dispatch/Async.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "thumbnails/SelectedWindowVideoRequest.h"
#include "thumbnails/SelectedWindowVideoStreaming.h"

#include <QImage>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class SelectedWindowVideoSession;

// The live video of the selected card: the request it should stream, the start in flight and the
// session that runs. A request starts 0.3 s after it was made, so a selection travelling over the
// cards starts nothing; a failed start is tried again 0.3 s later, and after the third failure the
// request is dropped with one log line. Frames reach `frameHandler` only while the session of the
// current token streams the requested window. One per switcher, created with no request, a fresh
// token and nothing running. Main thread.
class SelectedWindowVideoStreamer final : public SelectedWindowVideoStreaming,
                                          public std::enable_shared_from_this<SelectedWindowVideoStreamer> {
public:
    static constexpr dispatch::Seconds kStartDelay = 0.3;
    static constexpr int kMaxStartAttempts = 3;

    std::optional<SelectedWindowVideoRequest> request;
    // Every stop and every new start draws a fresh one, so work started for an older one drops itself.
    QUuid requestToken = QUuid::createUuid();
    dispatch::TaskHandle startTask;
    std::shared_ptr<SelectedWindowVideoSession> session;
    FrameHandler frameHandler;
    // Set once a session has started for the current request; frames are delivered only while it matches.
    std::optional<uint32_t> streamingWindowID;

    std::optional<SelectedWindowVideoRequest> currentRequest() const override { return request; }
    std::optional<uint32_t> currentStreamingWindowID() const override { return streamingWindowID; }
    void setFrameHandler(FrameHandler handler) override { frameHandler = std::move(handler); }
    void stop(bool clearRequest) override;
    void scheduleStart(const SelectedWindowVideoRequest& request) override;

    // One start attempt of the request under the token; started only by the streamer's own tasks.
    dispatch::Async<void> start(SelectedWindowVideoRequest request, QUuid token, int attempt);

    // A delayed start is waiting or a start is under way.
    bool isStartPending() const;
    // The queue every stream's frames are processed on, made on first use.
    dispatch::Queue sampleQueue();

private:
    // The task that waits kStartDelay and then makes the attempt.
    dispatch::TaskHandle startLater(const SelectedWindowVideoRequest& request, const QUuid& token, int attempt);
    void reportFailure(const SelectedWindowVideoRequest& request, const QUuid& token, int attempt,
                       const capture::CaptureError& error);
    void routeFrame(const QUuid& token, uint32_t wid, const QImage& image);

    std::optional<dispatch::Queue> videoQueue;
};

} // namespace velmor
