#pragma once
// The switcher's capture part: the pictures of the open panel's cards and of the thumbnail cache.
// Who may capture a window now (+Ownership: at most one static and one live capture per window),
// the capture paths sized for the session's canvas (+Paths), the card pictures fitted to their
// canvas and the memo of fits (+Fits), the session's pictures in stages (+Session: cached, fast
// page, idle pages; +Upgrade: the chosen quality, the off-page preload, a page turn onto empty
// cards; +EarlyReads: the upgrade's first captures read ahead, together) and the cards
// that still lack a picture after a new window list (+Missing).
//
// It owns the capture tasks and their names in the capture trace, the early reads, the claims on
// windows and the captures waiting for them, the windows the off-page preload waits to capture,
// whether the live refresh waits for the visible page's chosen quality, and the memo of fitted
// pictures. It reads and
// writes the open session's cards and pictures through its Host, given when it is made; the
// switcher makes it, owns it and outlives it.
//
// Main thread. Capture work runs as tasks on the main queue; delayed steps and tasks hold the part
// weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher/SessionPictures.h"
#include "thumbnails/CaptureQuality.h"
#include "thumbnails/FittedThumbnailMemo.h"
#include "thumbnails/ImageFit.h"
#include "thumbnails/LiveThumbnailMode.h"
#include "thumbnails/ThumbnailCapturePaths.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class ThumbnailCapture {
public:
    using Images = std::vector<std::optional<QImage>>;

    // What the part asks of the switcher besides the open session's cards and pictures. Main thread.
    class Host : public SessionPictures {
    public:
        // Whether the panel has been ordered onto the screen.
        virtual bool isPanelOnScreen() const = 0;
        // --- The panel's redraw after pictures changed ---
        virtual void reloadSwitcherContent() = 0;
        // The panel's view takes the cards' pictures as they are now, and nothing else of the panel
        // moves (its dots and title stay as they are): for pictures a paint about to begin must show.
        virtual void showCardPicturesNow() = 0;
        // While close work runs, the close batch refreshes the pictures once it is over.
        virtual void deferThumbnailViewRefresh() = 0;
        // --- The live refresh ---
        virtual LiveThumbnailMode liveThumbnailMode() const = 0;
        virtual bool hasLiveFrame(uint32_t wid) const = 0;
        virtual void stopLiveThumbnails() = 0;
        virtual void startLiveThumbnailRefresh() = 0;
    };

    explicit ThumbnailCapture(Host& host);
    ~ThumbnailCapture();
    ThumbnailCapture(const ThumbnailCapture&) = delete;
    ThumbnailCapture& operator=(const ThumbnailCapture&) = delete;

    // --- Capture ownership (ThumbnailCapture+Ownership) ---
    // A static capture claims the window at once and waits while a live one holds it; the live
    // refresh never waits and skips a window anyone holds.
    enum class CaptureOwnerKind { staticCapture, live };
    // The static token, or none when the task is cancelled or the wait passed the limit.
    dispatch::Async<std::optional<QUuid>> acquireStaticCaptureOwnership(uint32_t wid);
    // All windows claimed together once none is owned, or none (nothing held).
    dispatch::Async<std::optional<std::vector<std::pair<uint32_t, QUuid>>>>
    acquireStaticCaptureOwnerships(std::vector<uint32_t> wids);
    std::optional<QUuid> tryAcquireLiveCaptureOwnership(uint32_t wid);
    // A stale token releases nothing.
    void releaseThumbnailCaptureOwnership(uint32_t wid, const QUuid& token, CaptureOwnerKind kind);
    bool isThumbnailCaptureOwned(uint32_t wid) const;
    // Returns after the next release of an owner of the window.
    dispatch::Async<void> waitForThumbnailCaptureOwnershipChange(uint32_t wid);
    // A capture that never returns would otherwise block its window's later captures for good.
    static constexpr dispatch::Seconds kCaptureOwnershipWaitLimit = 10.0;

    // --- Capture paths (ThumbnailCapture+Paths) ---
    // One picture per card, in card order, sized for the session's canvas. OS 26 and later capture
    // through screen capture, earlier ones through the window server.
    dispatch::Async<Images> captureThumbnails(std::vector<AXWindowInfo> cards, bool retryMissing, bool lightweight,
                                              std::optional<double> pixelScale, CaptureQuality quality);
    dispatch::Async<Images> captureThumbnailsViaSCK(std::vector<AXWindowInfo> cards, bool retryMissing,
                                                    bool lightweight, std::optional<double> pixelScale,
                                                    CaptureQuality quality);
    dispatch::Async<Images> captureThumbnailsViaPrivateAPI(std::vector<AXWindowInfo> cards, bool lightweight,
                                                           std::optional<double> pixelScale, CaptureQuality quality);
    static bool capturesThroughScreenCapture();
    // The screen-capture shareable content fetched early, at a hot-key press, so the panel's
    // pictures need not wait for it. Any thread.
    static void prefetchShareableContent(dispatch::QoS priority);

    // --- Card pictures (ThumbnailCapture+Fits) ---
    // A capture fitted to its card at the session's canvas (224 × the thumb height) and scale; the
    // capture unchanged when fitting gives nothing.
    QImage fitThumbnail(const QImage& image, const AXWindowInfo& card) const;
    Images fittedThumbnails(const std::vector<AXWindowInfo>& cards, const Images& images) const;
    // A cache hit or a PNG read back, fitted again from its own content.
    QImage fitCachedThumbnail(const QImage& image) const;
    // Each fitted to its card; the shorter list's length.
    Images fitCachedThumbnails(const std::vector<AXWindowInfo>& windows, const Images& images) const;
    // The pixel size a capture of a window of that many points asks for.
    PixelSize capturePixelSize(std::optional<double> pixelScale, double width, double height) const;
    // The scale cards are drawn at: the panel's screen's, else the main screen's, else the first
    // screen's, else 2.0.
    double thumbnailScale() const;
    // The cards of the page the panel opens on: [first, second).
    std::pair<size_t, size_t> openingPageRange(size_t count) const;
    // The cached pictures fitted to their cards: those fitted before from the same picture on the
    // same canvas at once, the opening page's now on worker queues (waited for); the indexes of the
    // other cards with a picture go to `fittedLater`, which fitThumbnailsAfterPanel fits on worker
    // queues, so the panel is drawn before that work and without it on the main thread.
    // Where `known` has a card's fitted picture already, that is its picture.
    Images fitOpeningPageThumbnails(const std::vector<AXWindowInfo>& windows, const Images& images,
                                    std::vector<size_t>& fittedLater, const Images& known);
    // Where the cache keeps its pictures on disk: the opening page's pictures fitted before, on the
    // canvas of now, from the picture the cache stores now for the window, so that an opening over
    // the same pictures reads and fits none of them again. Indexes as windows'.
    Images storedOpeningFits(const std::vector<AXWindowInfo>& windows);
    void fitThumbnailsAfterPanel(const std::vector<size_t>& indexes, int generation);
    // A picture the cache has just stored for a window an opening fitted before, fitted on a worker
    // queue as the next opening would fit it when it reads the stored picture, and kept for that
    // opening: the window's next session then neither reads nor fits it while the user waits.
    void fitStoredForNextOpening(const QImage& image, const AXWindowInfo& card);

    // --- Session capture (ThumbnailCapture+Session, +Upgrade, +Missing) ---
    // The panel's pictures in stages, each task tied to the session generation it was started for.
    // Who asked for a batch ("by" in the capture trace).
    enum class CaptureRequester {
        progressive, idle, onDemand, upgrade, preload, missingBatch, missingWindow, recapture, prewarm, newWindow, live,
        redrawn
    };
    static constexpr size_t kCaptureBatchSize = 8;
    static constexpr dispatch::Seconds kCaptureBatchPause = 0.016;
    // One fitted picture or none per window, in order: the cache's first, then one capture of the
    // rest under their static ownership; fresh captures are dropped when the task is cancelled.
    dispatch::Async<Images> captureImages(std::vector<AXWindowInfo> windows, std::optional<double> pixelScale,
                                          CaptureQuality quality, bool storeInCache, bool useCache, CaptureRequester by);
    // The windows before the page, then those after it, cut to the idle capture limit.
    std::vector<AXWindowInfo> offPageWindows(const std::vector<AXWindowInfo>& windows, int pageStart, int pageEnd) const;
    // True when a card changed; a window listed twice gets its first picture.
    bool applyCapturedImages(const std::vector<AXWindowInfo>& windows, const Images& images, bool overwrite);
    // The early reads asked for by the session of `keepingEarlyReadsOf` stay.
    void cancelAllCaptureTasks(std::optional<int> keepingEarlyReadsOf = std::nullopt);
    // A card action ends the page turn's capture waiting for its page.
    void cancelOnDemandCapture();
    // The opening page's cards that the upgrade will capture first (their stored picture was drawn on
    // since), for the session of `generation`; asked for before its panel is shown. A single such card
    // (most often the window that the hot key's own grab made redraw) is read at once, ahead of the
    // panel's map, which keeps the display busy for milliseconds, and fitted to its card once the map
    // is sent, right before the panel's first paint, which then shows the card's current picture: a
    // read after that paint put the card on the screen a second time, milliseconds after the rest.
    // Fitting one picture holds that paint back by less than a millisecond, while the display is
    // still busy with the map; several would hold it back each in turn, so those (and a window drawn
    // on after the first one was read) are read as soon as the map and the first paint are sent: the
    // display takes those first, and the reads are on their way before the rest of the opening and
    // the capture stages' first turn.
    void readDrawnOnCards(int generation);
    // At most this many drawn-on cards are read before the panel's first paint.
    static constexpr size_t kDrawnOnCardsReadBeforeFirstPaint = 1;
    // The early reads done by now go onto their cards where the window still shows what was read,
    // so that the panel's next paint shows them, and those still under way go onto theirs as each
    // is done; the upgrade still takes, stores and reports each at its turn. Called as the opening
    // ends, before the panel's settling paint.
    void showEarlyReadsDone(int generation);
    void startProgressiveCapture(const std::vector<AXWindowInfo>& windows, int generation);
    void startIdleCapture(const std::vector<AXWindowInfo>& windows, int generation);
    void startTargetQualityPreload(int index);
    void startQualityUpgrade(const std::vector<AXWindowInfo>& windows, int generation);
    void startOffPagePreload(int generation);
    // The live refresh of a new session waits until its visible page has the chosen quality.
    void setLiveThumbnailRefreshStartDeferred(bool deferred) { liveThumbnailRefreshStartDeferred = deferred; }
    bool isLiveThumbnailRefreshStartDeferred() const { return liveThumbnailRefreshStartDeferred; }
    // True while the cache keeps a valid picture of the window afterwards.
    dispatch::Async<bool> captureWindowThumbnail(AXWindowInfo window,
                                                 CaptureRequester by = CaptureRequester::missingWindow);
    // The windows whose cache entry is valid after their captures, one window at a time.
    dispatch::Async<int> captureWindowsSequentially(std::vector<AXWindowInfo> windows,
                                                    CaptureRequester by = CaptureRequester::missingWindow);
    // Starts capture tasks for the cards whose window is not among the known numbers.
    void captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs);
    // Captures those windows again unless live refresh shows them ("switcher.thumbnailRefresh").
    void recaptureThumbnails(const std::set<uint32_t>& windowIDs);
    // The capture trace's lines of every capture, the live refresh's too.
    static void traceBatch(CaptureRequester by, const std::vector<AXWindowInfo>& windows,
                           std::optional<double> pixelScale, CaptureQuality quality, bool storeInCache, bool useCache);
    // The system's prompt once per user; true when the permission is missing.
    static bool askForScreenRecordingIfMissing();

    // --- What the live refresh, the scenario runner's dump and the tests read (and tests set) ---
    struct TaskState {
        const dispatch::TaskHandle& progressive;
        const dispatch::TaskHandle& idle;
        const dispatch::TaskHandle& qualityUpgrade;
        const dispatch::TaskHandle& targetQualityPreload;
        const dispatch::TaskHandle& onDemand;
        const std::map<QUuid, dispatch::TaskHandle>& missing;
    };
    TaskState tasks() const
    {
        return {progressiveCaptureTask,   idleCaptureTask,     qualityUpgradeCaptureTask,
                targetQualityPreloadTask, onDemandCaptureTask, missingThumbnailCaptureTasks};
    }
    // The windows whose early read is under way or waits for the upgrade, by number.
    std::vector<uint32_t> earlyReadWindows() const;
    const std::vector<AXWindowInfo>& pendingPreloadWindows() const { return pendingTargetQualityPreloadWindows; }
    const std::map<uint32_t, QUuid>& staticOwners() const { return staticThumbnailCaptureOwners; }
    const std::map<uint32_t, QUuid>& liveOwners() const { return liveThumbnailCaptureOwners; }
    const std::map<uint32_t, std::vector<dispatch::Continuation<bool>>>& ownershipWaiters() const
    {
        return thumbnailCaptureOwnershipWaiters;
    }
    void setPendingPreloadWindowsForTesting(std::vector<AXWindowInfo> windows)
    {
        pendingTargetQualityPreloadWindows = std::move(windows);
    }

private:
    using Weak = std::weak_ptr<ThumbnailCapture*>;
    static ThumbnailCapture* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // Waits for the next release of the window, or until the deadline (uptime) passes: false then.
    dispatch::Async<bool> waitForCaptureOwnershipChange(uint32_t wid, std::optional<dispatch::Seconds> deadline);
    void logCaptureOwnershipTimeout(uint32_t wid);
    static dispatch::Async<Images> loadCachedImages(std::vector<AXWindowInfo> cards);
    static void traceCaptureTask(const QString& name, const QString& state, platform::ValueDict extra = {});
    static void traceApplied(CaptureRequester by, const std::vector<AXWindowInfo>& windows, bool overwrite,
                             const QString& refresh);
    static dispatch::TaskHandle startCaptureTask(const QString& name, std::optional<dispatch::TaskPriority> priority,
                                                 std::function<dispatch::Async<void>()> body);
    static void cancelCaptureTask(const QString& name, const dispatch::TaskHandle& task);
    // The panel is open, the session is the one of `generation` and the running task goes on.
    bool isSessionCurrent(int generation) const;
    // The refresh after captured pictures reached the cards: "reload", "deferred" (close work in
    // flight) or "none" (no panel).
    QString refreshAfterCapturedImages();
    void applyCapturedImagesAndRefresh(CaptureRequester by, const std::vector<AXWindowInfo>& windows,
                                       const Images& images, bool overwrite);
    void finishTargetQualityPreload(const std::vector<AXWindowInfo>& windows, const Images& images, int page,
                                    const SwitcherPageLayout& pages, int generation);
    bool applyUpgradedThumbnail(uint32_t wid, const QImage& image, int generation);
    void finishQualityUpgrade(int generation, const std::vector<AXWindowInfo>& upgraded);
    void startDeferredLiveThumbnailRefresh(int generation);

    // --- Early reads (ThumbnailCapture+EarlyReads) ---
    // One window's picture read ahead for the upgrade, fitted to its card.
    struct EarlyPicture {
        std::optional<QImage> fitted; // none when the read gave nothing
        QSize rawSize;
        std::optional<uint64_t> contentGeneration; // what the window showed at the read
    };
    // A read under way or done, and what it was asked for: the upgrade takes it only when it would
    // ask the same now.
    struct EarlyRead {
        int generation = 0;
        PixelSize size;
        CaptureQuality level = CaptureQuality::setting;
        double thumbHeight = 0;
        double scale = 0;
        QString fitMode;
        dispatch::Task<EarlyPicture> task;
    };
    // Starts the reads of the windows among these the upgrade will capture first thing: those
    // whose shown picture was drawn on since and that were not read for this session yet.
    void startEarlyReads(const std::vector<AXWindowInfo>& windows, int generation);
    // The reads asked from now on are for the session of `generation`: those of an earlier one go.
    void beginEarlyReads(int generation);
    // Those of the windows whose shown picture was drawn on since and that have no read yet.
    std::vector<AXWindowInfo> drawnOnCards(const std::vector<AXWindowInfo>& windows) const;
    // A read of the card asked now, as the upgrade would ask its capture; without its task.
    EarlyRead earlyReadAsked(const AXWindowInfo& card, int generation) const;
    // The window's picture as read, scaled and fitted to its card as asked; `before` is the
    // window's content generation asked ahead of the read. Any thread.
    static EarlyPicture fitEarlyRead(const QImage& read, const AXWindowInfo& card, const EarlyRead& asked,
                                     std::optional<uint64_t> before);
    // The single drawn-on card of the opening page read now and fitted as the panel's first paint is
    // about to begin, then on its card where its window still shows it; the upgrade takes the read at
    // its turn.
    void readDrawnOnCardBeforeFirstPaint(int generation);
    // The read taken and fitted now; true when its card shows it. `before` is the window's content
    // generation asked ahead of the read.
    bool takeReadBeforeFirstPaint(const AXWindowInfo& card, std::optional<uint64_t> before,
                                  const ThumbnailCapturePaths::AskedRead& read, int generation);
    void readDrawnOnCardsOnceMapped(int generation);
    // `then` at the map of the panel of the session of `generation`: right before its first paint,
    // or after its map. The windows shown ahead of the panel wait for it; a later session's map does
    // nothing for this one.
    enum class MapMoment { beforeFirstPaint, afterMap };
    void atPanelMap(MapMoment moment, int generation, std::function<void(ThumbnailCapture&)> then);
    // The window's read, which leaves the part; none when there is none.
    std::optional<EarlyRead> takeEarlyRead(uint32_t wid);
    // The read's picture, marked as a capture at the chosen quality, when the window still shows
    // what it read and the upgrade would capture it as the read was asked for; else none (logged).
    std::optional<QImage> acceptEarlyRead(const AXWindowInfo& card, const EarlyRead& read,
                                          const EarlyPicture& picture, int generation);
    // Why the read's picture is not what the upgrade would capture for the card now; null when it is.
    const char* earlyReadMismatch(const AXWindowInfo& card, const EarlyRead& read, const EarlyPicture& picture,
                                  int generation) const;
    // The read's picture marked as a capture at the chosen quality: the same picture every time
    // while that quality stays.
    static QImage markedEarlyPicture(const EarlyPicture& picture);
    // The read's picture on its card when it is done and its window still shows it; true when it is.
    bool showEarlyRead(uint32_t wid, const EarlyRead& read, int generation);
    bool showEarlyPicture(uint32_t wid, const EarlyRead& read, const EarlyPicture& picture, int generation);
    // Once the opening has ended, the read goes onto its card as soon as it is done (a repaint of
    // the cards it changed), unless the card already shows it.
    void showOnceDone(uint32_t wid, const EarlyRead& read);
    void showLateEarlyRead(uint32_t wid, const EarlyRead& read);
    void dropEarlyReads();
    // The opening page's cards.
    std::vector<AXWindowInfo> openingPageCards() const;

    Host& host;
    dispatch::TaskHandle progressiveCaptureTask;
    dispatch::TaskHandle idleCaptureTask;
    dispatch::TaskHandle qualityUpgradeCaptureTask;
    dispatch::TaskHandle targetQualityPreloadTask;
    dispatch::TaskHandle onDemandCaptureTask;
    std::map<QUuid, dispatch::TaskHandle> missingThumbnailCaptureTasks;
    std::vector<AXWindowInfo> pendingTargetQualityPreloadWindows;
    std::map<uint32_t, EarlyRead> earlyReads;
    dispatch::Task<Images> earlyBatch; // the one read the early reads take their pictures from
    std::optional<int> earlyReadsGeneration; // the session they were asked for, none or not
    std::optional<int> earlyReadsShownFor;    // the session whose opening has ended: reads shown as they come
    bool liveThumbnailRefreshStartDeferred = false;
    std::map<uint32_t, QUuid> liveThumbnailCaptureOwners;
    std::map<uint32_t, QUuid> staticThumbnailCaptureOwners;
    // Captures waiting for a window's capture ownership, each resumed once, in arrival order (true:
    // the window was released; false: the wait timed out).
    std::map<uint32_t, std::vector<dispatch::Continuation<bool>>> thumbnailCaptureOwnershipWaiters;
    // The cached pictures sessions fitted, taken again while picture, window size and canvas match.
    FittedThumbnailMemo fittedThumbnailMemo;
    // Delayed steps and tasks hold the part weakly through this.
    std::shared_ptr<ThumbnailCapture*> self = std::make_shared<ThumbnailCapture*>(this);
};

QString rawValue(ThumbnailCapture::CaptureRequester by);

} // namespace velmor
