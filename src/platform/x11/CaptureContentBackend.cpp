#include "platform/x11/CaptureContentBackend.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/x11/PictureStream.h"
#include "platform/x11/WindowPictures.h"
#include "platform/x11/WindowServerBackend.h"
#include "platform/x11/WindowTable.h"

#include <algorithm>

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
    dispatch::global().async([completion = std::move(completion), content = std::move(content)] {
        completion({content, std::nullopt});
    });
}

QImage CaptureContentBackend::picture(uint32_t windowID, int width, int height, bool preservesAspectRatio)
{
    // A window off screen (minimized, another desktop) has none.
    const auto window = table.window(windowID);
    if (!window || !window->viewable) return {};
    WindowPictures& pictures = windowServer.windowPictures();
    const Fit fit{width, height, preservesAspectRatio};
    if (const std::optional<uint64_t> now = pictures.contentGeneration(window->xid)) {
        std::lock_guard lock(keptMutex);
        if (const auto sizes = kept.find(windowID); sizes != kept.end())
            for (const Kept& k : sizes->second)
                if (k.fit == fit && k.xid == window->xid && k.generation == *now) return k.picture;
    }
    std::vector<uint64_t> generations;
    std::vector<QImage> images = pictures.capture({*window}, &generations);
    QImage full = std::move(images.front());
    if (full.isNull()) return {};
    QImage fitted = width < 1 || height < 1 || (full.width() <= width && full.height() <= height && preservesAspectRatio)
                        ? std::move(full)
                        : full.scaled(width, height, preservesAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    // The layout every reader of a capture works in: an opaque picture's pixels already are, so it
    // is only named so here, once, instead of copied by each reader.
    fitted.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (generations.front() == 0) return fitted;
    fitted.setText(QString::fromLatin1(capture::kContentGenerationKey), QString::number(generations.front()));
    std::lock_guard lock(keptMutex);
    keep(windowID, Kept{window->xid, fit, generations.front(), fitted});
    return fitted;
}

void CaptureContentBackend::keep(uint32_t windowID, Kept picture)
{
    auto drop = [this](std::vector<Kept>& sizes, auto first, auto last) {
        for (auto it = first; it != last; ++it) keptBytes -= it->picture.sizeInBytes();
        sizes.erase(first, last);
    };
    std::vector<Kept>& sizes = kept[windowID];
    // One per size, all of what the window shows now (a number reused by another window drops them).
    drop(sizes, std::remove_if(sizes.begin(), sizes.end(),
                               [&](const Kept& k) {
                                   return k.fit == picture.fit || k.xid != picture.xid ||
                                          k.generation != picture.generation;
                               }),
         sizes.end());
    if (sizes.size() >= kFitsKept) drop(sizes, sizes.begin() + long(kFitsKept - 1), sizes.end());
    // The pictures of windows gone are let go whenever the windows kept have doubled since the last look.
    if (kept.size() >= 2 * keptAtLastSweep + 16) {
        for (auto it = kept.begin(); it != kept.end();) {
            if (table.window(it->first)) {
                ++it;
                continue;
            }
            for (const Kept& k : it->second) keptBytes -= k.picture.sizeInBytes();
            it = kept.erase(it);
        }
        keptAtLastSweep = kept.size();
    }
    if (keptBytes + picture.picture.sizeInBytes() > kKeptBytes) return;
    keptBytes += picture.picture.sizeInBytes();
    kept[windowID].insert(kept[windowID].begin(), std::move(picture));
}

std::optional<uint64_t> CaptureContentBackend::contentGeneration(uint32_t windowID)
{
    const auto window = table.window(windowID);
    if (!window) return std::nullopt;
    return windowServer.windowPictures().contentGeneration(window->xid);
}

void CaptureContentBackend::captureSampleBuffer(const ShareableWindow& window, const ScreenshotConfiguration& configuration,
                                                std::function<void(ScreenshotResult)> completion)
{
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
