#pragma once
#include "platform/Geometry.h"
#include "platform/capture/WindowStream.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmor {

// The selected-card video stream's output and delegate. Each complete frame is converted, trimmed
// and fitted to the card's canvas on the stream's sample queue, so main only swaps pictures; the
// newest fitted frame waits in `latestImage` and at most one delivery to main is pending, so with a
// slow main thread intermediate frames are dropped. Made only by the session, with every field
// given; once the session lets go of it (`valid` false) nothing more is delivered.
class SelectedWindowVideoFrameOutput final : public capture::StreamOutput,
                                             public std::enable_shared_from_this<SelectedWindowVideoFrameOutput> {
public:
    using FrameHandler = std::function<void(const QImage&)>;
    using FailureHandler = std::function<void(const capture::CaptureError&)>;

    SelectedWindowVideoFrameOutput(FrameHandler onFrame, FailureHandler onFailure, QString imageFit, platform::Size canvasSize,
                                   QSizeF sourceLogicalSize, QSizeF canvasPixelSize);

    // Sample queue.
    void didOutputSampleBuffer(const capture::StreamSample& sample, capture::StreamOutputType type) override;
    // Any thread: the failure reaches the session on main while the output is still valid.
    void didStopWithError(const capture::CaptureError& error) override;

    // The session's release: nothing more is delivered and the waiting frame goes.
    void invalidate();
    // Main: hands the waiting frame on.
    void deliver();

    // A sample as a card picture: none for an invalid, incomplete or unconvertible frame, or one that
    // shows nothing. Any thread.
    std::optional<QImage> fittedFrame(const capture::StreamSample& sample) const;

    bool isDeliveryScheduled() const;
    bool isValid() const;

    const QString imageFit;
    const platform::Size canvasSize;     // points
    const QSizeF sourceLogicalSize;      // the window's frame when the stream was made, points
    const QSizeF canvasPixelSize;

private:
    const FrameHandler onFrame;
    const FailureHandler onFailure;
    mutable std::mutex lock; // guards the three below; never held while calling out
    std::optional<QImage> latestImage;
    bool deliveryScheduled = false;
    bool valid = true;
};

} // namespace velmor
