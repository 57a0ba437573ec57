// The upgrade's first captures read ahead, side by side. A card that opens with a stored picture
// its window drew on since is captured again at the chosen quality first thing in the upgrade, which
// takes one window after the other, each behind a turn of the main thread. Those windows are known
// when the session's capture stages take their first turn, so their reads start then, all at once
// on the workers, each fitted to its card there too; not sooner, while the panel is first drawn,
// whose drawing they would slow down. The upgrade keeps its order, its claims and its trace: at its
// turn for a window it takes the read waiting for it instead of capturing, provided the window
// still shows what was read and the read was asked for as the upgrade would ask now (the canvas,
// scale, fit, quality and pixel size); otherwise it captures as it always did. A read stores
// nothing itself: only the upgrade stores, under its claim on the window.

#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ContentService.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "thumbnails/ThumbnailCapturePaths.h"

namespace velmor {

using dispatch::Async;
using dispatch::TaskPriority;

void ThumbnailCapture::startEarlyReads(const std::vector<AXWindowInfo>& windows, int generation)
{
    dropEarlyReads();
    // Screen capture's path looks windows up in the shareable content first: no early read there.
    if (capturesThroughScreenCapture() || !capture::preflightScreenCaptureAccess()) return;
    const double height = host.thumbHeight();
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    const CaptureQuality level = resolvedCaptureQuality(CaptureQuality::setting);
    for (const AXWindowInfo& w : windows) {
        if (earlyReads.contains(w.windowID)) continue;
        if (!SwitcherThumbnailCache::hasShowableThumbnail(w) || SwitcherThumbnailCache::hasValidThumbnail(w)) continue;
        const QSizeF bounds = ThumbnailCapturePaths::boundsSize(w);
        const PixelSize size = capturePixelSize(std::nullopt, bounds.width(), bounds.height());
        // Read ahead of the capture, as every capture does: a drawing in between moves it.
        const std::optional<uint64_t> before = capture::windowContentGeneration(w.windowID);
        auto read = [w, size, level, height, scale, fitMode, before]() -> Async<EarlyPicture> {
            EarlyPicture out{std::nullopt, {}, before};
            const std::optional<QImage> raw =
                co_await ThumbnailCapturePaths::captureInSlotViaWindowServer(w.windowID, size, false, level);
            if (!raw) co_return out;
            if (const std::optional<uint64_t> marked = capture::markedContentGeneration(*raw))
                out.contentGeneration = marked;
            out.rawSize = raw->size();
            out.fitted = velmor::fitThumbnail(*raw, w, height, scale, fitMode);
            co_return out;
        };
        earlyReads.insert_or_assign(w.windowID, EarlyRead{generation, size, level, height, scale, fitMode,
                                                          dispatch::Task<EarlyPicture>::detached(TaskPriority::high, read)});
    }
}

std::optional<ThumbnailCapture::EarlyRead> ThumbnailCapture::takeEarlyRead(uint32_t wid)
{
    const auto found = earlyReads.find(wid);
    if (found == earlyReads.end()) return std::nullopt;
    EarlyRead read = std::move(found->second);
    earlyReads.erase(found);
    return read;
}

std::optional<QImage> ThumbnailCapture::acceptEarlyRead(const AXWindowInfo& card, const EarlyRead& read,
                                                        const EarlyPicture& picture, int generation)
{
    if (!picture.fitted) return std::nullopt; // the capture tries again, as it would have
    auto dropped = [&card](const char* why) {
        appLog(QStringLiteral("[AppWindowSwitcher] early picture dropped wid=%1: %2")
                   .arg(card.windowID)
                   .arg(QString::fromLatin1(why)));
        return std::nullopt;
    };
    const QSizeF bounds = ThumbnailCapturePaths::boundsSize(card);
    if (read.generation != generation || read.thumbHeight != host.thumbHeight() || read.scale != thumbnailScale() ||
        read.fitMode != SwitcherSettings::imageFit() || read.level != resolvedCaptureQuality(CaptureQuality::setting) ||
        read.size != capturePixelSize(std::nullopt, bounds.width(), bounds.height()))
        return dropped("the capture asks otherwise now");
    // Without a generation nothing tells a picture that still shows the window from one that does not.
    const std::optional<uint64_t> now = capture::windowContentGeneration(card.windowID);
    if (!picture.contentGeneration || !now || *now != *picture.contentGeneration)
        return dropped("changed since its read");
    ThumbnailCapturePaths::traceCaptured(card.windowID, "server", false, picture.rawSize);
    QImage image = *picture.fitted;
    SwitcherThumbnailCache::markCapturedQuality(image, CaptureQuality::setting);
    SwitcherThumbnailCache::markContentGeneration(image, picture.contentGeneration);
    return image;
}

void ThumbnailCapture::dropEarlyReads()
{
    for (const auto& [wid, read] : earlyReads) read.task.cancel();
    earlyReads.clear();
}

} // namespace velmor
