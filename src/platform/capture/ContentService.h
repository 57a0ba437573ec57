#pragma once
// Screen capture's window content: the list of capturable windows (shareable content), a
// single-frame screenshot of one window and a stream of one window's frames. The queries answer
// through a completion on a queue of the backend's choosing (never inline); a query has no time
// limit of its own.

#include "platform/Geometry.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor::capture {

// The screen-capture error of a refused query (no permission).
inline constexpr int kUserDeclinedError = -3801;
// The image text a backend that follows window content marks its pictures with: the window's
// content generation the picture shows (see ContentService::contentGeneration), in decimal. It
// means something only in the process that took the picture.
inline constexpr char kContentGenerationKey[] = "velmor.captureGeneration";
inline std::optional<uint64_t> markedContentGeneration(const QImage& picture)
{
    bool ok = false;
    const uint64_t generation = picture.text(QString::fromLatin1(kContentGenerationKey)).toULongLong(&ok);
    return ok ? std::optional(generation) : std::nullopt;
}
// Pixel formats of sample buffers: 'BGRA' is the one the conversion to an image reads.
inline constexpr uint32_t kPixelFormatBGRA = 0x42475241;

class WindowStream;
class StreamOutput;
struct StreamConfiguration;

struct CaptureError {
    int code = 0;
    QString description;
    bool operator==(const CaptureError&) const = default;
};

// One capturable window as screen capture lists it; its frame in points, server coordinates.
struct ShareableWindow {
    uint32_t windowID = 0;
    int32_t pid = 0;
    QString title;
    platform::ServerRect frame;
    bool isOnScreen = false;
    bool operator==(const ShareableWindow&) const = default;
};

struct ShareableContent {
    std::vector<ShareableWindow> windows;
    bool operator==(const ShareableContent&) const = default;
};

// Exactly one of the two is set.
struct ShareableContentResult {
    std::optional<ShareableContent> content;
    std::optional<CaptureError> error;
};

// How a screenshot is taken: the largest pixel size (the picture fits inside it, aspect kept unless
// told otherwise), the pixel format, scaling and the cursor.
struct ScreenshotConfiguration {
    int width = 0;
    int height = 0;
    bool preservesAspectRatio = true;
    uint32_t pixelFormat = kPixelFormatBGRA;
    bool scalesToFit = true;
    bool showsCursor = false;
    bool operator==(const ScreenshotConfiguration&) const = default;
};

// A captured frame: its pixel buffer (none when the sample came without one) in its pixel format.
struct SampleBuffer {
    std::optional<QImage> imageBuffer;
    uint32_t pixelFormat = kPixelFormatBGRA;
};

// A sample, or an error, or (against the contract) neither.
struct ScreenshotResult {
    std::optional<SampleBuffer> sample;
    std::optional<CaptureError> error;
};

class ContentService {
public:
    virtual ~ContentService() = default;
    // Every window of every Space (minimized ones too) unless told otherwise.
    virtual void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                     std::function<void(ShareableContentResult)> completion) = 0;
    // One frame of the window alone (independent of what covers it).
    virtual void captureSampleBuffer(const ShareableWindow& window, const ScreenshotConfiguration& configuration,
                                     std::function<void(ScreenshotResult)> completion) = 0;
    // A stopped stream of the window alone; the delegate hears of a stop with an error.
    virtual std::shared_ptr<WindowStream> makeStream(const ShareableWindow& window,
                                                     const StreamConfiguration& configuration,
                                                     std::weak_ptr<StreamOutput> delegate) = 0;
    // What the window shows, as a number that moves whenever its pixels may have changed since
    // (drawn on, resized, unmapped or mapped again, moved into another frame): a picture taken while
    // it read N still shows the window while it reads N. None where the backend does not follow the
    // window's content; two reads of none tell nothing either way.
    virtual std::optional<uint64_t> contentGeneration(uint32_t /*windowID*/) { return std::nullopt; }
    // Tells `handler`, on main after the change, of a window whose content generation moved: at least
    // once after each change, and where the backend can tell, once until the window's next picture
    // (the drawings in between tell nothing new). One handler; a new one replaces it, an empty one
    // stops the telling. Never where the backend does not follow content.
    virtual void setContentChangeHandler(std::function<void(uint32_t windowID)> /*handler*/) {}
};

} // namespace velmor::capture
