/*
 * Serves window lists, screenshots and streams from the window table and the window server's
 * captures. A screenshot goes through picture, which reads one window and fits it to the asked
 * size; a stream is built over this same object. Content changes arrive by X window id and are
 * turned into window numbers before the handler hears of them. Queued screenshots and the change
 * handler hold a plain pointer to this object, so it must outlive them.
 */
#include "platform/x11/CaptureContentBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/x11/PictureStream.h"
#include "platform/x11/WindowPictures.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

namespace velmor::x11 {

using namespace capture;

CaptureContentBackend::CaptureContentBackend(WindowTable& table, WindowServerBackend& windowServer)
    : table(table), windowServer(windowServer)
{
}

void CaptureContentBackend::getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                                std::function<void(ShareableContentResult)> completion)
{
    ShareableContent content;
    for (const ClientWindow& w : table.frontToBack()) {
        if (onScreenWindowsOnly && !w.viewable) continue;
        if (excludeDesktopWindows && w.layer < 0) continue;
        content.windows.push_back({w.number, w.pid, w.title, w.frame, w.viewable});
    }
    // The table is read on the calling thread; only the finished copy goes to the queue.
    dispatch::global().async([completion = std::move(completion), content = std::move(content)] {
        completion({content, std::nullopt});
    });
}

QImage CaptureContentBackend::picture(uint32_t windowID, int width, int height, bool preservesAspectRatio)
{
    const auto images = windowServer.hwCaptureWindowList(1, {windowID}, 0);
    if (!images || images->empty() || images->front().isNull()) return {};
    const QImage& full = images->front();
    // Keeping the aspect never enlarges: a 400 × 300 window asked for at 800 × 600 stays as it is,
    // while 1600 × 900 into 800 × 800 gives 800 × 450. Without it the picture is stretched to the
    // exact size. A width or height below 1 means no fitting.
    if (width < 1 || height < 1 || (full.width() <= width && full.height() <= height && preservesAspectRatio))
        return full;
    QImage fitted = full.scaled(width, height, preservesAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    // The fitted picture shows what the read did: it keeps the read's content generation.
    const QString key = QString::fromLatin1(capture::kContentGenerationKey);
    if (const QString generation = full.text(key); !generation.isEmpty()) fitted.setText(key, generation);
    return fitted;
}

std::optional<uint64_t> CaptureContentBackend::contentGeneration(uint32_t windowID)
{
    const auto window = table.window(windowID);
    if (!window) return std::nullopt;
    return windowServer.windowPictures().contentGeneration(window->xid);
}

void CaptureContentBackend::setContentChangeHandler(std::function<void(uint32_t windowID)> handler)
{
    // Null has to be passed on as null: wrapped in the lambda below it would look like a set
    // handler and throw when called.
    if (!handler) return windowServer.windowPictures().setChangeHandler(nullptr);
    windowServer.windowPictures().setChangeHandler([this, handler = std::move(handler)](xcb_window_t xid) {
        if (const auto number = table.numberOf(xid)) handler(*number);
    });
}

void CaptureContentBackend::captureSampleBuffer(const ShareableWindow& window, const ScreenshotConfiguration& configuration,
                                                std::function<void(ScreenshotResult)> completion)
{
    // Takes the window's id rather than the reference, which may be gone by the time the queue
    // runs this.
    dispatch::global().async([this, id = window.windowID, configuration, completion = std::move(completion)] {
        const QImage image = picture(id, configuration.width, configuration.height, configuration.preservesAspectRatio);
        if (image.isNull()) {
            completion({std::nullopt, CaptureError{-3811, QStringLiteral("the window has no picture (not on screen)")}});
            return;
        }
        completion({SampleBuffer{image, kPixelFormatBGRA}, std::nullopt});
    });
}

std::shared_ptr<WindowStream> CaptureContentBackend::makeStream(const ShareableWindow& window,
                                                                const StreamConfiguration& configuration,
                                                                std::weak_ptr<StreamOutput> delegate)
{
    return std::make_shared<PictureStream>(*this, window.windowID, configuration, std::move(delegate));
}

} // namespace velmor::x11
