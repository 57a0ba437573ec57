#pragma once
#include "platform/capture/ContentService.h"
#include "platform/sim/Fault.h"
#include "platform/sim/SimWindowStream.h"
#include "platform/sim/WorldTypes.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmor::sim {

class Desktop;

// The simulated screen capture: shareable content derived from the world's windows (every Space,
// minimized ones too) as each window's capture look says (missing for some queries or always, a
// frame of its own, listed twice), refused without the screen-recording permission; screenshots
// from the shared window renderer at the requested size, the picture fitted inside it with its
// aspect kept and transparent padding around it. A call's scripted cost is its latency: it answers
// that much later on a global queue without holding any thread meanwhile, as the system's own
// capture service does; it is recorded when it answers ("capture"/"getShareableContent",
// "capture"/"captureImage"), just before its completion runs. Window streams are SimWindowStreams.
class CaptureContentBackend final : public capture::ContentService {
public:
    explicit CaptureContentBackend(Desktop& desktop) : desktop(desktop) {}

    void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                             std::function<void(capture::ShareableContentResult)> completion) override;
    void captureSampleBuffer(const capture::ShareableWindow& window,
                             const capture::ScreenshotConfiguration& configuration,
                             std::function<void(capture::ScreenshotResult)> completion) override;
    std::shared_ptr<capture::WindowStream> makeStream(const capture::ShareableWindow& window,
                                                      const capture::StreamConfiguration& configuration,
                                                      std::weak_ptr<capture::StreamOutput> delegate) override;
    // The generation the tests' drawings gave the window; none before its first drawing or once it
    // is gone. Not recorded: it is a look at state, as cheap as a property.
    std::optional<uint64_t> contentGeneration(uint32_t windowID) override;
    // Told of every drawing (Desktop::drawOn), later on main.
    void setContentChangeHandler(std::function<void(uint32_t windowID)> handler) override;
    // A drawing the tests made: the handler hears of it on main.
    void contentChanged(uint32_t windowID);

    // The streams made so far that still exist, in the order they were made.
    std::vector<SimWindowStream::State> streams() const;

    // The window's capture look; none when it is gone.
    std::optional<CaptureLook> lookOf(uint32_t wid) const;
    // The window's picture as screen capture delivers it: fitted inside the canvas (aspect kept when
    // asked) on transparent padding; none when the window is gone.
    std::optional<QImage> windowFrame(uint32_t wid, QSize canvas, bool preservesAspectRatio) const;

private:
    // The answers themselves, with the scripted fault answer if any.
    capture::ShareableContentResult shareableContentNow(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                                        const std::optional<FaultAnswer>& answer);
    capture::ScreenshotResult screenshotNow(const capture::ShareableWindow& window,
                                            const capture::ScreenshotConfiguration& configuration,
                                            const std::optional<FaultAnswer>& answer);

    Desktop& desktop;
    // Shared with the tellings on their way, which may run after a new handler replaced it.
    std::shared_ptr<const std::function<void(uint32_t)>> changeHandler;
    mutable std::mutex streamsMutex;
    std::vector<std::weak_ptr<SimWindowStream>> madeStreams;
};

} // namespace velmor::sim
