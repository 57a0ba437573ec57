/*
 * Delivers a window's pictures through a chain of delayed tasks: scheduleNext() queues one, which
 * takes a frame and then queues its successor. startCapture() begins the chain, and stopCapture()
 * breaks it by changing the state that a task checks on waking. The mutex guards the output, the
 * queue, the run state and the last picture. An output must be added before the start, since its
 * queue carries the frames.
 */
#include "platform/x11/PictureStream.h"

#include "platform/x11/CaptureContentBackend.h"

namespace velmor::x11 {

using namespace capture;

PictureStream::PictureStream(CaptureContentBackend& content, uint32_t windowID, StreamConfiguration configuration,
                             std::weak_ptr<StreamOutput> delegate)
    : content(content), windowID(windowID), configuration(std::move(configuration)), delegate(std::move(delegate))
{
}

PictureStream::~PictureStream() = default;

std::optional<CaptureError> PictureStream::addStreamOutput(std::weak_ptr<StreamOutput> out, StreamOutputType type,
                                                           dispatch::Queue queue)
{
    if (type != StreamOutputType::screen) return CaptureError{-3802, QStringLiteral("this stream has no audio")};
    std::lock_guard lock(mutex);
    output = std::move(out);
    sampleQueue = std::move(queue);
    return std::nullopt;
}

void PictureStream::startCapture(std::function<void(std::optional<CaptureError>)> completion)
{
    bool start = false;
    {
        std::lock_guard lock(mutex);
        if (!sampleQueue) {
            dispatch::global().async([completion] { completion(CaptureError{-3805, QStringLiteral("no stream output")}); });
            return;
        }
        start = !running;
        running = true;
        ++generation;
        // With no last picture to match, the first one taken after a start goes out complete even
        // if the window looks as it did before.
        last = QImage();
    }
    dispatch::global().async([completion] { completion(std::nullopt); });
    // Outside the lock's scope, because scheduleNext() takes the same non-recursive mutex.
    if (start) scheduleNext();
}

void PictureStream::stopCapture(std::function<void(std::optional<CaptureError>)> completion)
{
    {
        std::lock_guard lock(mutex);
        running = false;
        ++generation;
    }
    dispatch::global().async([completion] { completion(std::nullopt); });
}

void PictureStream::scheduleNext()
{
    std::optional<dispatch::Queue> queue;
    uint64_t due = 0;
    {
        std::lock_guard lock(mutex);
        if (!running || !sampleQueue) return;
        queue = sampleQueue;
        due = generation;
    }
    const double interval = configuration.minimumFrameInterval > 0 ? configuration.minimumFrameInterval : 1.0 / 60;
    std::weak_ptr<PictureStream> weak = weak_from_this();
    // The task holds only a weak reference, so a queued frame does not keep a dropped stream
    // alive.
    queue->asyncAfter(interval, [weak, due] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex);
            if (!self->running || self->generation != due) return;
        }
        self->frame();
        self->scheduleNext();
    });
}

void PictureStream::frame()
{
    const QImage image = content.picture(windowID, configuration.width, configuration.height,
                                         configuration.preservesAspectRatio);
    StreamSample sample;
    std::shared_ptr<StreamOutput> out;
    {
        std::lock_guard lock(mutex);
        out = output.lock();
        // Tested before the comparison: after a start `last` is null too, and two null images
        // compare equal, which would report idle instead of blank.
        if (image.isNull()) {
            sample.frameStatus = int(FrameStatus::blank);
        } else if (image == last) {
            sample.frameStatus = int(FrameStatus::idle);
        } else {
            sample.frameStatus = int(FrameStatus::complete);
            sample.imageBuffer = image;
            last = image;
        }
    }
    // Called with the mutex released, so the output may stop the stream from inside the callback
    // without a deadlock.
    if (out) out->didOutputSampleBuffer(sample, StreamOutputType::screen);
}

} // namespace velmor::x11
