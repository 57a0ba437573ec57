#pragma once
#include "platform/capture/WindowStream.h"

#include <mutex>

namespace velmor::x11 {

class CaptureContentBackend;

// A window stream over X11: while started, the window's picture is taken at the asked rate on the
// sample queue. A picture that differs from the last one goes out complete; an unchanged one as
// idle, without a buffer; none (the window unmapped) as blank.
class PictureStream final : public capture::WindowStream, public std::enable_shared_from_this<PictureStream> {
public:
    PictureStream(CaptureContentBackend& content, uint32_t windowID, capture::StreamConfiguration configuration,
                  std::weak_ptr<capture::StreamOutput> delegate);
    ~PictureStream() override;

    std::optional<capture::CaptureError> addStreamOutput(std::weak_ptr<capture::StreamOutput> output,
                                                         capture::StreamOutputType type,
                                                         dispatch::Queue sampleQueue) override;
    void startCapture(std::function<void(std::optional<capture::CaptureError>)> completion) override;
    void stopCapture(std::function<void(std::optional<capture::CaptureError>)> completion) override;

private:
    void frame(); // on the sample queue
    void scheduleNext();

    CaptureContentBackend& content;
    const uint32_t windowID;
    const capture::StreamConfiguration configuration;
    std::weak_ptr<capture::StreamOutput> delegate;
    std::mutex mutex;
    std::weak_ptr<capture::StreamOutput> output;
    std::optional<dispatch::Queue> sampleQueue;
    bool running = false;
    uint64_t generation = 0; // a stop drops the frames scheduled before it
    QImage last;
};

} // namespace velmor::x11
