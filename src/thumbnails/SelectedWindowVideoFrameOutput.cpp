/*
 * Turns stream samples into card pictures and passes them from the sample queue to main. The
 * costly conversion, trimming and fitting run before the lock is taken; the lock covers just the
 * exchange of the finished picture and the flags. A new picture overwrites one still waiting, and
 * deliver() empties the slot on main. invalidate() closes that path for samples still being fitted
 * as well as for a delivery already posted.
 */
#include "thumbnails/SelectedWindowVideoFrameOutput.h"

#include "platform/dispatch/Dispatch.h"
#include "thumbnails/ImageConversionContext.h"
#include "thumbnails/ImageFit.h"

#include <algorithm>

namespace velmor {

SelectedWindowVideoFrameOutput::SelectedWindowVideoFrameOutput(FrameHandler onFrame, FailureHandler onFailure,
                                                               QString imageFit, platform::Size canvasSize,
                                                               QSizeF sourceLogicalSize, QSizeF canvasPixelSize)
    : imageFit(std::move(imageFit)),
      canvasSize(canvasSize),
      sourceLogicalSize(sourceLogicalSize),
      canvasPixelSize(canvasPixelSize),
      onFrame(std::move(onFrame)),
      onFailure(std::move(onFailure))
{
}

std::optional<QImage> SelectedWindowVideoFrameOutput::fittedFrame(const capture::StreamSample& sample) const
{
    if (!sample.isValid || !sample.hasAttachments) return std::nullopt;
    if (sample.frameStatus != int(capture::FrameStatus::complete)) return std::nullopt;
    if (!sample.imageBuffer) return std::nullopt;
    const std::optional<QImage> bitmap = ImageConversionContext::shared().render(*sample.imageBuffer, sample.pixelFormat);
    if (!bitmap) return std::nullopt;
    const std::optional<QImage> trimmed = trimTransparentBorders(*bitmap);
    if (!trimmed) return std::nullopt;
    // The smaller ratio keeps the result inside both pixel limits: a 200 × 100 point canvas with
    // 400 × 150 pixels gives min(2, 1.5) = 1.5.
    const double scale = std::min(canvasPixelSize.width() / std::max(canvasSize.width, 1.0),
                                  canvasPixelSize.height() / std::max(canvasSize.height, 1.0));
    return fitImage(*trimmed, imageFit, sourceLogicalSize.width(), sourceLogicalSize.height(), canvasSize.width,
                    canvasSize.height, scale);
}

void SelectedWindowVideoFrameOutput::didOutputSampleBuffer(const capture::StreamSample& sample,
                                                           capture::StreamOutputType type)
{
    if (type != capture::StreamOutputType::screen) return;
    std::optional<QImage> image = fittedFrame(sample);
    if (!image) return;
    bool schedule = false;
    {
        std::lock_guard held(lock);
        if (!valid) return;
        latestImage = std::move(image);
        // If three frames arrive before main runs, the first posts the delivery, the next two
        // replace the picture, and main receives the third.
        if (!deliveryScheduled) {
            deliveryScheduled = true;
            schedule = true;
        }
    }
    if (!schedule) return;
    dispatch::main().async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->deliver();
    });
}

void SelectedWindowVideoFrameOutput::deliver()
{
    std::optional<QImage> image;
    {
        std::lock_guard held(lock);
        // Cleared under the same lock that takes the picture, so a frame arriving afterwards posts
        // its own delivery instead of waiting for one that has already run.
        deliveryScheduled = false;
        if (valid) image = std::move(latestImage);
        // A moved-from optional still holds a value, so it has to be reset explicitly.
        latestImage.reset();
    }
    if (image && onFrame) onFrame(*image);
}

void SelectedWindowVideoFrameOutput::didStopWithError(const capture::CaptureError& error)
{
    {
        std::lock_guard held(lock);
        if (!valid) return;
    }
    dispatch::main().async([weak = weak_from_this(), error] {
        // The locked pointer keeps this output alive while the handler runs, since the session
        // drops its own pointer to it there.
        if (const auto self = weak.lock(); self && self->onFailure) self->onFailure(error);
    });
}

void SelectedWindowVideoFrameOutput::invalidate()
{
    std::lock_guard held(lock);
    valid = false;
    latestImage.reset();
}

bool SelectedWindowVideoFrameOutput::isDeliveryScheduled() const
{
    std::lock_guard held(lock);
    return deliveryScheduled;
}

bool SelectedWindowVideoFrameOutput::isValid() const
{
    std::lock_guard held(lock);
    return valid;
}

} // namespace velmor
