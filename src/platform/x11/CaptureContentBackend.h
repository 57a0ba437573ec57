#pragma once
#include "platform/capture/ContentService.h"

#include <xcb/xcb.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace velmor::x11 {

class WindowTable;
class WindowServerBackend;

// Screen capture over X11: the shareable content is the window table (every desktop, minimized
// windows included), and a screenshot or a stream frame is the window's Composite picture, scaled to
// fit the asked size. A window the window manager has unmapped (minimized, another desktop) has no
// picture: its screenshot fails, and its stream's frames are blank. Completions on a global queue.
// A picture is marked with its window's content generation; the last fitted pictures of each window
// (card-sized, not the window's full pixels) are kept while that generation holds, so a window not
// drawn on since is answered without a round trip or a resample.
class CaptureContentBackend final : public capture::ContentService {
public:
    CaptureContentBackend(WindowTable& table, WindowServerBackend& windowServer);

    void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                             std::function<void(capture::ShareableContentResult)> completion) override;
    void captureSampleBuffer(const capture::ShareableWindow& window, const capture::ScreenshotConfiguration& configuration,
                             std::function<void(capture::ScreenshotResult)> completion) override;
    std::shared_ptr<capture::WindowStream> makeStream(const capture::ShareableWindow& window,
                                                      const capture::StreamConfiguration& configuration,
                                                      std::weak_ptr<capture::StreamOutput> delegate) override;

    // The window's picture now, fitted into width × height (aspect kept unless told otherwise);
    // null when it has none. Any thread.
    QImage picture(uint32_t windowID, int width, int height, bool preservesAspectRatio);
    std::optional<uint64_t> contentGeneration(uint32_t windowID) override;

    // Pixels kept at most in fitted pictures; past it a picture is fitted again each time.
    static constexpr qsizetype kKeptBytes = qsizetype(8) << 20;
    static constexpr size_t kFitsKept = 2; // a session asks a fast small picture and one at its quality

private:
    struct Fit {
        int width = 0;
        int height = 0;
        bool preservesAspectRatio = true;
        bool operator==(const Fit&) const = default;
    };
    struct Kept {
        xcb_window_t xid = XCB_NONE;
        Fit fit;
        uint64_t generation = 0;
        QImage picture;
    };
    void keep(uint32_t windowID, Kept picture); // keptMutex held

    WindowTable& table;
    WindowServerBackend& windowServer;
    std::mutex keptMutex;
    std::unordered_map<uint32_t, std::vector<Kept>> kept; // by window number, the latest first
    qsizetype keptBytes = 0;
    size_t keptAtLastSweep = 0;
};

} // namespace velmor::x11
