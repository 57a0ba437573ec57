#pragma once
#include "platform/capture/ContentService.h"

namespace velmor::x11 {

class WindowTable;
class WindowServerBackend;

// Screen capture over X11: the shareable content is the window table (every desktop, minimized
// windows included), and a screenshot or a stream frame is the window's Composite picture, scaled to
// fit the asked size. A window the window manager has unmapped (minimized, another desktop) has no
// picture: its screenshot fails, and its stream's frames are blank. Completions on a global queue.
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
    // Told as the window pictures see a change (main), for the windows the table lists.
    void setContentChangeHandler(std::function<void(uint32_t windowID)> handler) override;

private:
    WindowTable& table;
    WindowServerBackend& windowServer;
};

} // namespace velmor::x11
