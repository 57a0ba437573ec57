#pragma once
// The two ways a list of cards becomes pictures, one optional picture per card in card order:
//
// - captureThumbnailsViaSCK: screen capture's single-frame screenshot of each window as the
//   shareable content lists it (looking again up to three times, 300 ms apart, for windows not
//   listed yet when asked to), falling back to the window server for a window whose listed frame
//   disagrees with its bounds by more than 4 points or whose screenshot is fully transparent;
// - captureThumbnailsViaPrivateAPI: the window server's capture of each window.
//
// Both run on main (their awaits release it) and start one child task per window, never more than
// eight unfinished at once; each child holds a slot of the capture limiter for its whole capture
// and gives it back, cancelled or not. The list is always complete: a skipped, failed or cancelled
// window keeps none. Pictures are raw captures at about the requested pixel size (point size =
// pixel size); screen-capture ones come without transparent borders.

#include "model/AXWindowInfo.h"
#include "platform/capture/ContentService.h"
#include "platform/dispatch/Task.h"
#include "thumbnails/CaptureQuality.h"
#include "thumbnails/ImageFit.h"

#include <QImage>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace velmor {

class ThumbnailCapturePaths {
public:
    ThumbnailCapturePaths() = delete;

    using Images = std::vector<std::optional<QImage>>;
    // The pixel size a capture of a window of that many points asks for (the caller's canvas and
    // pixel scale bound in). Called on main.
    using PixelSizeFor = std::function<PixelSize(double width, double height)>;

    static constexpr int kMaxUnfinishedChildren = 8;
    static constexpr int kMissingRetryRounds = 3;
    static constexpr dispatch::Seconds kMissingRetryDelay = 0.3;
    static constexpr double kFrameTolerance = 4.0; // points between the listed frame and the bounds

    static dispatch::Async<Images> captureThumbnailsViaSCK(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                           bool lightweight, CaptureQuality quality,
                                                           PixelSizeFor pixelSize);
    static dispatch::Async<Images> captureThumbnailsViaPrivateAPI(std::vector<AXWindowInfo> cards, bool lightweight,
                                                                  CaptureQuality quality, PixelSizeFor pixelSize);

    struct SCKImage {
        std::optional<QImage> image;
        bool needsFallback = false;
    };
    // One screenshot of the window fitted into width × height pixels (at least 2 × 2), aspect kept
    // unless exactSize. Main thread.
    static dispatch::Async<SCKImage> captureWindowImageViaSCK(capture::ShareableWindow window, int width, int height,
                                                               bool exactSize);
    // The sample's picture without its transparent borders; a fully transparent one asks for the
    // window-server fallback. A missing buffer or a failed conversion is logged and gives none.
    static SCKImage imageFromSampleBuffer(const capture::SampleBuffer& sample, const capture::ShareableWindow& window);

    // The window-server capture as a child makes it: on a global user-initiated queue, without the
    // caller's queue held meanwhile; none when nothing, or a blank picture, comes back.
    static dispatch::Async<std::optional<QImage>> captureViaWindowServer(uint32_t wid, PixelSize size,
                                                                          bool lightweight, CaptureQuality quality);
    // captureViaWindowServer holding a slot of the capture limiter, as a child of
    // captureThumbnailsViaPrivateAPI captures its window; none when cancelled before its slot.
    static dispatch::Async<std::optional<QImage>> captureInSlotViaWindowServer(uint32_t wid, PixelSize size,
                                                                                bool lightweight,
                                                                                CaptureQuality quality);
    // The windows' pictures as the window server reads them, unscaled, in order (none where a window
    // has none): their requests sent together, one entry of the window-server queue for every eight
    // windows, holding a slot of the capture limiter for each of them; none when cancelled before
    // its slots. Scaled with scaledRead, a picture is what captureViaWindowServer gives.
    static dispatch::Async<Images> readViaWindowServer(std::vector<uint32_t> wids, bool lightweight,
                                                       CaptureQuality quality);
    // The same read done on the caller's thread (the window-server queue's own work, or a caller that
    // waits for that queue); no limiter slot.
    static Images readNowViaWindowServer(const std::vector<uint32_t>& wids, bool lightweight, CaptureQuality quality);
    // The same read started now on the window-server queue, while the caller goes on, and taken later
    // with takeRead(), which waits until that queue is done with it: for the one picture a caller
    // needs soon and cannot go on without.
    struct AskedRead {
        std::shared_ptr<Images> images;
    };
    static AskedRead askReadViaWindowServer(std::vector<uint32_t> wids, bool lightweight, CaptureQuality quality);
    static Images takeRead(const AskedRead& read);
    // Any thread.
    static std::optional<QImage> scaledRead(const QImage& read, PixelSize size, CaptureQuality quality);
    // The capture trace's line of one window's capture: the path it took and the raw picture's size.
    static void traceCaptured(uint32_t wid, const char* path, bool fallback, std::optional<QSize> size);

    // The card's window-server "Width" and "Height" (each 0 when missing).
    static QSizeF boundsSize(const AXWindowInfo& card);
};

} // namespace velmor
