#pragma once
#include "thumbnails/SelectedWindowVideoRequest.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmor {

// What the switcher holds its selected-card video through; SelectedWindowVideoStreamer is the one
// implementation. Main thread.
class SelectedWindowVideoStreaming {
public:
    using FrameHandler = std::function<void(const QImage&)>;

    virtual ~SelectedWindowVideoStreaming() = default;

    // What should be streamed now; the live refresh leaves that window's card alone.
    virtual std::optional<SelectedWindowVideoRequest> currentRequest() const = 0;
    // Set once a stream has started for the current request; the video counts as running then.
    virtual std::optional<uint32_t> currentStreamingWindowID() const = 0;
    // Where frames go; none drops them.
    virtual void setFrameHandler(FrameHandler handler) = 0;
    // Ends the start in flight and the stream; with clearRequest nothing is owed afterwards.
    virtual void stop(bool clearRequest) = 0;
    // Stops what runs and streams the request from 0.3 s on (the selection may move on meanwhile).
    virtual void scheduleStart(const SelectedWindowVideoRequest& request) = 0;
};

} // namespace velmor
