// The switcher's capture of its cards' pictures through the path the running system supports,
// sized for the session's canvas.

#include "switcher/AppWindowSwitcher.h"

#include "platform/system/System.h"
#include "thumbnails/ThumbnailCapturePaths.h"

namespace velmor {

using Images = std::vector<std::optional<QImage>>;

// Chooses between two capture routes by the system version and leaves the capturing to
// ThumbnailCapturePaths. Callers enter through captureThumbnails, which asks for the version on
// each call and moves the cards into the one route it takes. Both routes hand over the same sizing
// callback, so a card's pixel size comes from capturePixelSize whichever route runs. The answer
// arrives asynchronously, and a picture in it may be empty.
bool AppWindowSwitcher::capturesThroughScreenCapture() { return system::osVersion().isAtLeast(26); }

dispatch::Async<Images> AppWindowSwitcher::captureThumbnails(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                             bool lightweight, std::optional<double> pixelScale,
                                                             CaptureQuality quality)
{
    if (capturesThroughScreenCapture())
        return captureThumbnailsViaSCK(std::move(cards), retryMissing, lightweight, pixelScale, quality);
    // This route has no parameter for retryMissing, so the flag is dropped here: a caller that
    // passes true on system version 15 gets the same request as one that passes false.
    return captureThumbnailsViaPrivateAPI(std::move(cards), lightweight, pixelScale, quality);
}

dispatch::Async<Images> AppWindowSwitcher::captureThumbnailsViaSCK(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                                   bool lightweight, std::optional<double> pixelScale,
                                                                   CaptureQuality quality)
{
    // The callback holds its own copy of pixelScale; an empty one is passed through to
    // capturePixelSize unchanged.
    return ThumbnailCapturePaths::captureThumbnailsViaSCK(
        std::move(cards), retryMissing, lightweight, quality,
        [this, pixelScale](double width, double height) { return capturePixelSize(pixelScale, width, height); });
}

dispatch::Async<Images> AppWindowSwitcher::captureThumbnailsViaPrivateAPI(std::vector<AXWindowInfo> cards,
                                                                          bool lightweight,
                                                                          std::optional<double> pixelScale,
                                                                          CaptureQuality quality)
{
    return ThumbnailCapturePaths::captureThumbnailsViaPrivateAPI(
        std::move(cards), lightweight, quality,
        [this, pixelScale](double width, double height) { return capturePixelSize(pixelScale, width, height); });
}

} // namespace velmor
