// The switcher's capture of its cards' pictures through the path the running system supports,
// sized for the session's canvas.

#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ScreenCapture.h"
#include "platform/system/System.h"
#include "services/EntryTrace.h"
#include "thumbnails/ShareableContentCache.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "thumbnails/ThumbnailCapturePaths.h"

#include <mutex>

namespace velmor {

using Images = ThumbnailCapture::Images;

bool ThumbnailCapture::capturesThroughScreenCapture()
{
    return system::supports(system::Capability::shareableContentCapture);
}

void ThumbnailCapture::prefetchShareableContent(dispatch::QoS priority)
{
    traceEntry(QStringLiteral("prefetchShareableContent"), [&] {
        static const char* const names[] = {"userInteractive", "userInitiated", "default", "utility", "background"};
        return platform::ValueDict{
            {QStringLiteral("priority"), platform::Value(QString::fromLatin1(names[static_cast<int>(priority)]))}};
    });
    // The fetch itself starts on a later turn of main, so holding the lock here cannot deadlock
    // with its completion.
    ShareableContentCache& cache = ShareableContentCache::shared();
    std::lock_guard held(cache.cacheLock());
    cache.prefetchShareableContent();
}

dispatch::Async<Images> ThumbnailCapture::captureThumbnails(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                             bool lightweight, std::optional<double> pixelScale,
                                                             CaptureQuality quality)
{
    // Read ahead of the capture: a drawing in between moves the generation and leaves the picture
    // stale, never a stale picture passing for a fresh one.
    std::vector<std::optional<uint64_t>> generations;
    generations.reserve(cards.size());
    for (const AXWindowInfo& card : cards) generations.push_back(capture::windowContentGeneration(card.windowID));
    Images raw;
    if (capturesThroughScreenCapture()) {
        raw = co_await captureThumbnailsViaSCK(cards, retryMissing, lightweight, pixelScale, quality);
    } else {
        const CaptureQuality level = resolvedCaptureQuality(quality);
        raw = co_await captureThumbnailsViaPrivateAPI(cards, lightweight, pixelScale, level);
    }
    Images fitted = fittedThumbnails(cards, raw);
    // A fast pass's picture must not pass for one at the chosen quality once it reaches the cache.
    for (size_t i = 0; i < fitted.size(); ++i) {
        if (!fitted[i]) continue;
        SwitcherThumbnailCache::markCapturedQuality(*fitted[i], quality);
        // The capture's own mark, where it made one, is the generation it read at.
        std::optional<uint64_t> generation = i < generations.size() ? generations[i] : std::nullopt;
        if (i < raw.size() && raw[i])
            if (const std::optional<uint64_t> read = capture::markedContentGeneration(*raw[i])) generation = read;
        SwitcherThumbnailCache::markContentGeneration(*fitted[i], generation);
    }
    co_return fitted;
}

dispatch::Async<Images> ThumbnailCapture::captureThumbnailsViaSCK(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                                   bool lightweight, std::optional<double> pixelScale,
                                                                   CaptureQuality quality)
{
    return ThumbnailCapturePaths::captureThumbnailsViaSCK(
        std::move(cards), retryMissing, lightweight, quality,
        [this, pixelScale](double width, double height) { return capturePixelSize(pixelScale, width, height); });
}

dispatch::Async<Images> ThumbnailCapture::captureThumbnailsViaPrivateAPI(std::vector<AXWindowInfo> cards,
                                                                          bool lightweight,
                                                                          std::optional<double> pixelScale,
                                                                          CaptureQuality quality)
{
    return ThumbnailCapturePaths::captureThumbnailsViaPrivateAPI(
        std::move(cards), lightweight, quality,
        [this, pixelScale](double width, double height) { return capturePixelSize(pixelScale, width, height); });
}

} // namespace velmor
