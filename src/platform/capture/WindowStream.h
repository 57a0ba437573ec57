#pragma once
// Screen capture's window stream: frames of one window at a rate, delivered to an output on a queue
// of the caller's choosing, until the stream is stopped or stops by itself with an error.

#include "platform/capture/ContentService.h"
#include "platform/dispatch/Dispatch.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmor::capture {

// The status a stream attaches to each frame; only complete frames carry new content.
enum class FrameStatus : int { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };

enum class StreamOutputType { screen, audio };

struct StreamConfiguration {
    int width = 0; // pixels; the frame fits inside, aspect kept unless told otherwise
    int height = 0;
    bool preservesAspectRatio = true;
    double minimumFrameInterval = 1.0 / 60; // seconds between frames at the most
    int queueDepth = 3;                      // frames the output may hold before the stream drops new ones
    uint32_t pixelFormat = kPixelFormatBGRA;
    bool scalesToFit = true;
    bool showsCursor = false;
    bool capturesAudio = false;
    bool operator==(const StreamConfiguration&) const = default;
};

// One sample as the stream hands it over: the pixel buffer (none when the sample came without one)
// and the attachments of its first sample, of which only the frame status is read here.
struct StreamSample {
    bool isValid = true;
    std::optional<QImage> imageBuffer;
    uint32_t pixelFormat = kPixelFormatBGRA;
    bool hasAttachments = true;
    std::optional<int> frameStatus; // raw FrameStatus; none when the attachments carry no status
};

// Receives a stream's samples on the queue given to addStreamOutput, and the stream's stop with an
// error on any thread. The stream holds its output and delegate weakly.
class StreamOutput {
public:
    virtual ~StreamOutput() = default;
    virtual void didOutputSampleBuffer(const StreamSample& sample, StreamOutputType type) = 0;
    virtual void didStopWithError(const CaptureError& error) = 0;
};

// A stream of one window, made stopped. Completions come on any thread, never inline.
class WindowStream {
public:
    virtual ~WindowStream() = default;
    // Adds the output for one kind of sample; an error when it cannot be added.
    virtual std::optional<CaptureError> addStreamOutput(std::weak_ptr<StreamOutput> output, StreamOutputType type,
                                                        dispatch::Queue sampleQueue) = 0;
    // None on success; a failed start leaves the stream stopped.
    virtual void startCapture(std::function<void(std::optional<CaptureError>)> completion) = 0;
    // None on success; after a failed stop no further frames come either.
    virtual void stopCapture(std::function<void(std::optional<CaptureError>)> completion) = 0;
};

} // namespace velmor::capture
