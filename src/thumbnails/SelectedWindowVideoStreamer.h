#pragma once
#include "platform/dispatch/Dispatch.h"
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
// session that runs. One per switcher, created with no request, a fresh token and nothing running.
// Main thread.
//
// FIXME: the streamer's state; starting, retrying and stopping sessions come with the selected-card
// video.
class SelectedWindowVideoStreamer final : public SelectedWindowVideoStreaming {
public:
    std::optional<SelectedWindowVideoRequest> request;
    // Every stop and every new start draws a fresh one, so work started for an older one drops itself.
    QUuid requestToken = QUuid::createUuid();
    dispatch::WorkItemPtr startTask;
    std::shared_ptr<SelectedWindowVideoSession> session;
    std::function<void(const QImage&)> frameHandler;
    // Set once a session has started for the current request; frames are delivered only while it matches.
    std::optional<uint32_t> streamingWindowID;
};

} // namespace velmor
