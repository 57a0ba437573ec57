#pragma once
#include "platform/capture/ContentService.h"
#include "platform/sim/Fault.h"

#include <optional>

namespace velmor::sim {

class Desktop;

// The simulated screen capture: shareable content derived from the world's windows (every Space,
// minimized ones too) as each window's capture look says (missing for some queries or always, a
// frame of its own, listed twice), refused without the screen-recording permission; screenshots
// from the shared window renderer at the requested size, the picture fitted inside it with its
// aspect kept and transparent padding around it. A call's scripted cost is its latency: it answers
// that much later on a global queue without holding any thread meanwhile, as the system's own
// capture service does; it is recorded when it answers ("capture"/"getShareableContent",
// "capture"/"captureImage"), just before its completion runs.
class CaptureContentBackend final : public capture::ContentService {
public:
    explicit CaptureContentBackend(Desktop& desktop) : desktop(desktop) {}

    void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                             std::function<void(capture::ShareableContentResult)> completion) override;
    void captureSampleBuffer(const capture::ShareableWindow& window,
                             const capture::ScreenshotConfiguration& configuration,
                             std::function<void(capture::ScreenshotResult)> completion) override;

private:
    // The answers themselves, with the scripted fault answer if any.
    capture::ShareableContentResult shareableContentNow(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                                        const std::optional<FaultAnswer>& answer);
    capture::ScreenshotResult screenshotNow(const capture::ShareableWindow& window,
                                            const capture::ScreenshotConfiguration& configuration,
                                            const std::optional<FaultAnswer>& answer);

    Desktop& desktop;
};

} // namespace velmor::sim
