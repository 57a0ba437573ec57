/*
 * Captures window pictures for a list of cards, and reads batches of windows straight from the
 * window server. The two list captures each size their result to the cards first, start children
 * in a task group on main, and let place() put each child's picture at its card's index, so the
 * order in which children finish does not matter. Children and batch reads go through
 * withCaptureSlots(), which takes limiter slots before the capture and gives them back after it.
 * askReadViaWindowServer() and takeRead() take no slots and rely on the window-server queue
 * running the read before the take.
 */
#include "thumbnails/ThumbnailCapturePaths.h"

#include "inventory/SkyLight.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/dispatch/TaskGroup.h"
#include "services/AppLog.h"
#include "thumbnails/ImageConversionContext.h"
#include "thumbnails/ShareableContentCache.h"
#include "thumbnails/SwitcherCaptureLimiter.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using platform::Value;
using platform::ValueDict;
using Images = ThumbnailCapturePaths::Images;

namespace {

using ChildResult = std::pair<int, std::optional<QImage>>;

// The first listing of a window wins when the content lists it twice.
std::map<uint32_t, capture::ShareableWindow> indexWindows(const ShareableContentBox& box)
{
    std::map<uint32_t, capture::ShareableWindow> index;
    for (const capture::ShareableWindow& w : box.content.windows)
        index.emplace(w.windowID, w);
    return index;
}

std::set<uint32_t> missingWindows(const std::vector<AXWindowInfo>& cards,
                                  const std::map<uint32_t, capture::ShareableWindow>& index)
{
    std::set<uint32_t> missing;
    for (const AXWindowInfo& card : cards) {
        if (!index.contains(card.windowID)) missing.insert(card.windowID);
    }
    return missing;
}

// Stores a finished child's picture at its card's position.
void place(Images& images, const std::optional<ChildResult>& result)
{
    if (result && result->first >= 0 && result->first < int(images.size())) images[result->first] = result->second;
}

// Holds one limiter slot per window around the capture of that many windows; a capture cancelled
// before or while waiting gets none and holds nothing.
template <class Result, class Capture>
Async<Result> withCaptureSlots(size_t windows, Capture capture)
{
    SwitcherCaptureLimiter& limiter = SwitcherCaptureLimiter::shared();
    size_t held = 0;
    // Gives back exactly the slots counted in held and leaves it at zero: if the third of eight
    // acquires is refused, held is 2 and two are released.
    auto release = [&limiter, &held] {
        for (; held > 0; --held) limiter.release();
    };
    for (; held < windows; ++held) {
        if (!co_await limiter.acquire(dispatch::currentTaskPriority())) {
            release();
            co_return Result{};
        }
    }
    // A cancel may also come after the last slot was granted, so it is looked for once more before
    // the capture begins.
    if (dispatch::isTaskCancelled()) {
        release();
        co_return Result{};
    }
    Result result = co_await capture();
    release();
    co_return result;
}

template <class Capture>
Async<std::optional<QImage>> withCaptureSlot(Capture capture)
{
    co_return co_await withCaptureSlots<std::optional<QImage>>(1, std::move(capture));
}

} // namespace

// The captures here pass fallback as true only for a window whose screenshot was tried and came
// out fully transparent; one sent to the window server because its bounds disagree has the path
// "server" and fallback false. Without a picture the size is an empty Value.
void ThumbnailCapturePaths::traceCaptured(uint32_t wid, const char* path, bool fallback, std::optional<QSize> size)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("captured"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(wid)},
                         {QStringLiteral("path"), Value(QString::fromLatin1(path))},
                         {QStringLiteral("fallback"), Value(fallback)},
                         {QStringLiteral("size"), size ? Value(platform::ValueArray{Value(size->width()),
                                                                                     Value(size->height())})
                                                       : Value()}};
    });
}

// Each side is read by itself, so a missing or non-numeric Width gives 0 beside a valid Height.
// captureThumbnailsViaSCK() takes a zero side as no bounds to compare, while
// captureThumbnailsViaPrivateAPI() passes it on to pixelSize.
QSizeF ThumbnailCapturePaths::boundsSize(const AXWindowInfo& card)
{
    if (!card.cgWindowInfo) return {0, 0};
    const auto it = card.cgWindowInfo->find(windowserver::kCGWindowBounds);
    const ValueDict* bounds = it == card.cgWindowInfo->end() ? nullptr : it->second.asDict();
    if (!bounds) return {0, 0};
    auto side = [bounds](const char* key) {
        const auto found = bounds->find(QString::fromLatin1(key));
        return found == bounds->end() ? 0.0 : found->second.asDouble().value_or(0.0);
    };
    return {side("Width"), side("Height")};
}

Async<std::optional<QImage>> ThumbnailCapturePaths::captureViaWindowServer(uint32_t wid, PixelSize size,
                                                                          bool lightweight, CaptureQuality quality)
{
    std::optional<QImage> image = co_await dispatch::runOn(
        dispatch::global(dispatch::QoS::userInitiated), [wid, size, lightweight, quality] {
            return SkyLight::captureWindowImage(wid, size.width, size.height, lightweight, false, rawValue(quality));
        });
    if (!image || image->isNull() || SwitcherThumbnailCache::isBlankImage(*image)) co_return std::nullopt;
    co_return image;
}

Async<std::optional<QImage>> ThumbnailCapturePaths::captureInSlotViaWindowServer(uint32_t wid, PixelSize size,
                                                                                bool lightweight,
                                                                                CaptureQuality quality)
{
    co_return co_await withCaptureSlot([&]() { return captureViaWindowServer(wid, size, lightweight, quality); });
}

Async<Images> ThumbnailCapturePaths::readViaWindowServer(std::vector<uint32_t> wids, bool lightweight,
                                                         CaptureQuality quality)
{
    Images out;
    out.reserve(wids.size());
    // Windows go in chunks of eight: 20 wids make reads of 8, 8 and 4, and each chunk takes and
    // gives back its slots before the next one starts.
    for (size_t next = 0; next < wids.size(); next += kMaxUnfinishedChildren) {
        const std::vector<uint32_t> chunk(wids.begin() + long(next),
                                          wids.begin() + long(std::min(wids.size(), next + kMaxUnfinishedChildren)));
        Images read = co_await withCaptureSlots<Images>(chunk.size(), [&]() -> Async<Images> {
            co_return co_await dispatch::runOn(dispatch::global(dispatch::QoS::userInitiated), [&chunk, lightweight, quality] {
                return readNowViaWindowServer(chunk, lightweight, quality);
            });
        });
        // A cancelled chunk comes back empty; padding it with none keeps out at one entry per wid,
        // so that later chunks stay at their own positions.
        read.resize(chunk.size());
        for (std::optional<QImage>& image : read) out.push_back(std::move(image));
    }
    co_return out;
}

Images ThumbnailCapturePaths::readNowViaWindowServer(const std::vector<uint32_t>& wids, bool lightweight,
                                                     CaptureQuality quality)
{
    return SkyLight::captureWindowImages(wids, lightweight, rawValue(quality));
}

ThumbnailCapturePaths::AskedRead ThumbnailCapturePaths::askReadViaWindowServer(std::vector<uint32_t> wids,
                                                                               bool lightweight, CaptureQuality quality)
{
    // The job holds its own reference to the list, so the result has somewhere to go even when the
    // caller drops asked without taking it. The list must not be read before takeRead(): the job
    // writes it on the queue without a lock.
    AskedRead asked{std::make_shared<Images>()};
    SkyLight::cgsQueue().async([images = asked.images, wids = std::move(wids), lightweight, quality] {
        *images = readNowViaWindowServer(wids, lightweight, quality);
    });
    return asked;
}

// Moves the pictures out and leaves an empty list, so a second take of the same read gives no
// entries at all.
Images ThumbnailCapturePaths::takeRead(const AskedRead& read)
{
    // Behind the read on its serial queue: it is done by then.
    return SkyLight::onCGSQueue([&read] { return std::exchange(*read.images, Images{}); });
}

std::optional<QImage> ThumbnailCapturePaths::scaledRead(const QImage& read, PixelSize size, CaptureQuality quality)
{
    std::optional<QImage> image = SkyLight::scaledWindowImage(read, size.width, size.height, false, rawValue(quality));
    if (!image || image->isNull() || SwitcherThumbnailCache::isBlankImage(*image)) return std::nullopt;
    return image;
}

// Only a fully transparent frame sets needsFallback. A missing buffer or a failed conversion
// returns the default, so the child in captureThumbnailsViaSCK() ends with no picture rather than
// asking the window server.
ThumbnailCapturePaths::SCKImage ThumbnailCapturePaths::imageFromSampleBuffer(const capture::SampleBuffer& sample,
                                                                             const capture::ShareableWindow& window)
{
    if (!sample.imageBuffer) {
        appLog(QStringLiteral("[AppWindowSwitcher] captureSampleBuffer 无 imageBuffer wid=%1").arg(window.windowID));
        return {};
    }
    const std::optional<QImage> frame = ImageConversionContext::shared().render(*sample.imageBuffer, sample.pixelFormat);
    if (!frame) {
        appLog(QStringLiteral("[AppWindowSwitcher] pixelBuffer 转 CGImage 失败 wid=%1").arg(window.windowID));
        return {};
    }
    std::optional<QImage> trimmed = trimTransparentBorders(*frame);
    if (!trimmed) return {std::nullopt, true}; // fully transparent: the window server may still see it
    trimmed->setDevicePixelRatio(1.0);
    return {std::move(trimmed), false};
}

Async<ThumbnailCapturePaths::SCKImage> ThumbnailCapturePaths::captureWindowImageViaSCK(capture::ShareableWindow window,
                                                                                      int width, int height,
                                                                                      bool exactSize)
{
    capture::ScreenshotConfiguration configuration;
    configuration.width = std::max(width, 2);
    configuration.height = std::max(height, 2);
    configuration.preservesAspectRatio = !exactSize;
    configuration.pixelFormat = capture::kPixelFormatBGRA;
    configuration.scalesToFit = true;
    configuration.showsCursor = false;
    // Suspends until the completion callback resumes it; the callback holds its own copy of c, as
    // the lambda passed here may have returned by then.
    capture::ScreenshotResult result = co_await dispatch::withContinuation<capture::ScreenshotResult>(
        [&](Continuation<capture::ScreenshotResult> c) {
            capture::captureSampleBuffer(window, configuration,
                                         [c](capture::ScreenshotResult r) { c.resume(std::move(r)); });
        });
    if (result.error) {
        appLog(QStringLiteral("[AppWindowSwitcher] captureSampleBuffer 失败 wid=%1 error=%2")
                   .arg(window.windowID)
                   .arg(result.error->description));
        co_return SCKImage{};
    }
    // Neither a frame nor an error: nothing to go on with.
    if (!result.sample) co_return SCKImage{};
    co_return imageFromSampleBuffer(*result.sample, window);
}

Async<Images> ThumbnailCapturePaths::captureThumbnailsViaSCK(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                             bool lightweight, CaptureQuality quality,
                                                             PixelSizeFor pixelSize)
{
    if (cards.empty()) co_return Images{};
    auto onMainThread = [cards = std::move(cards), retryMissing, lightweight, quality,
                         pixelSize = std::move(pixelSize)]() -> Async<Images> {
        // Sized up front, so the early return without content still gives one empty entry per
        // card.
        Images images(cards.size());
        ShareableContentCache& cache = ShareableContentCache::shared();
        const ShareableContentCache::Box box = co_await cache.currentShareableContent();
        if (!box) co_return images;

        // 1. Windows the content does not list yet may be new: look again a few times.
        std::map<uint32_t, capture::ShareableWindow> index = indexWindows(*box);
        std::set<uint32_t> missing = missingWindows(cards, index);
        if (retryMissing) {
            // At most three waits of 0.3 s, so about 0.9 s plus the refreshes. The loop ends early
            // once every card is listed, and a refresh that gives nothing keeps the last index.
            for (int round = 0; round < kMissingRetryRounds && !missing.empty(); ++round) {
                co_await dispatch::taskSleep(kMissingRetryDelay); // a cancel ends the wait, not the round
                const ShareableContentCache::Box again = co_await cache.refreshShareableContentThrottled();
                if (!again) break;
                // The index is replaced, not merged, so a window that has gone from the newer
                // content becomes missing again and is skipped below.
                index = indexWindows(*again);
                missing = missingWindows(cards, index);
            }
        }

        // 2. One child per listed window, at most eight unfinished.
        const CaptureQuality level = resolvedCaptureQuality(quality);
        dispatch::TaskGroup<ChildResult> group;
        for (int i = 0; i < int(cards.size()); ++i) {
            const auto listed = index.find(cards[i].windowID);
            if (listed == index.end()) continue;
            // From the ninth card on, one finished child is taken before another is added: at i =
            // 8 at most eight are unfinished, the wait leaves at most seven, and the new one makes
            // eight again. The isEmpty() test covers a list whose earlier cards were all skipped.
            if (i >= kMaxUnfinishedChildren && !group.isEmpty()) place(images, co_await group.next());

            const capture::ShareableWindow window = listed->second;
            const PixelSize frameSize = pixelSize(window.frame.width, window.frame.height);
            const QSizeF bounds = boundsSize(cards[i]);
            // Both bounds must be known, and a difference of exactly 4 points still agrees. With
            // bounds of 800 × 600, a window listed at 800 × 604 gets a screenshot, while one
            // listed at 800 × 605 goes to the window server at the size pixelSize gives for 800 ×
            // 600.
            const bool boundsDisagree = bounds.width() > 0 && bounds.height() > 0 &&
                                        (std::abs(bounds.width() - window.frame.width) > kFrameTolerance ||
                                         std::abs(bounds.height() - window.frame.height) > kFrameTolerance);
            const PixelSize size = boundsDisagree ? pixelSize(bounds.width(), bounds.height()) : frameSize;
            // Everything is captured by value because the child outlives this turn of the loop; i
            // travels with the result so place() can find the card again.
            group.addTask([i, window, size, boundsDisagree, lightweight, level]() -> Async<ChildResult> {
                bool fellBack = boundsDisagree;
                // One slot covers the screenshot and the fallback after it, so the fallback does
                // not queue again. That is why captureViaWindowServer() is called below and not
                // captureInSlotViaWindowServer(), which would wait for a second slot while holding
                // the first.
                std::optional<QImage> image = co_await withCaptureSlot([&]() -> Async<std::optional<QImage>> {
                    if (!boundsDisagree) {
                        const SCKImage shot = co_await dispatch::onMain([&] {
                            return captureWindowImageViaSCK(window, size.width, size.height, false);
                        });
                        // A picture, or a failure that asks for no fallback, ends the capture
                        // here; only a fully transparent screenshot goes on.
                        if (shot.image || !shot.needsFallback) co_return shot.image;
                        fellBack = true;
                    }
                    co_return co_await captureViaWindowServer(window.windowID, size, lightweight, level);
                });
                traceCaptured(window.windowID, fellBack ? "server" : "sck", fellBack && !boundsDisagree,
                              image ? std::optional<QSize>(image->size()) : std::nullopt);
                co_return ChildResult{i, std::move(image)};
            });
        }
        while (!group.isEmpty())
            place(images, co_await group.next());
        co_return images;
    };
    co_return co_await dispatch::onMain(std::move(onMainThread));
}

// Makes one child for each card without consulting the shareable content, so there is no listing
// to wait for or retry; the requested size comes from the card's own bounds alone.
Async<Images> ThumbnailCapturePaths::captureThumbnailsViaPrivateAPI(std::vector<AXWindowInfo> cards, bool lightweight,
                                                                    CaptureQuality quality, PixelSizeFor pixelSize)
{
    if (cards.empty()) co_return Images{};
    auto onMainThread = [cards = std::move(cards), lightweight, quality,
                         pixelSize = std::move(pixelSize)]() -> Async<Images> {
        Images images(cards.size());
        const CaptureQuality level = resolvedCaptureQuality(quality);
        dispatch::TaskGroup<ChildResult> group;
        for (int i = 0; i < int(cards.size()); ++i) {
            // Same bound as in the other path; here no card is skipped, so i is also the number of
            // children started so far.
            if (i >= kMaxUnfinishedChildren && !group.isEmpty()) place(images, co_await group.next());
            const QSizeF bounds = boundsSize(cards[i]);
            const PixelSize size = pixelSize(bounds.width(), bounds.height());
            const uint32_t wid = cards[i].windowID;
            group.addTask([i, wid, size, lightweight, level]() -> Async<ChildResult> {
                std::optional<QImage> image = co_await captureInSlotViaWindowServer(wid, size, lightweight, level);
                traceCaptured(wid, "server", false, image ? std::optional<QSize>(image->size()) : std::nullopt);
                co_return ChildResult{i, std::move(image)};
            });
        }
        while (!group.isEmpty())
            place(images, co_await group.next());
        co_return images;
    };
    co_return co_await dispatch::onMain(std::move(onMainThread));
}

} // namespace velmor
