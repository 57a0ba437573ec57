// The open panel's cards follow their windows live: the frame pacer ticks every 15, 30 or 60
// display frames, each tick captures a few eligible cards under their live ownership, frames that
// show no visible change against the card's picture are dropped off main, and the rest replace the
// card's picture and reach the card through its live frame box, without a reload.

#include "switcher/LiveThumbnails.h"

#include "switcher/OpenSessionState.h"
#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ScreenCapture.h"
#include "platform/dispatch/Task.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/LiveFrameComparison.h"
#include "thumbnails/SelectedWindowVideoStreamer.h"
#include "thumbnails/SwitcherCaptureTrace.h"

#include <algorithm>

namespace velmor {

using dispatch::Async;
using dispatch::TaskPriority;
using platform::Value;
using platform::ValueDict;
using Images = std::vector<std::optional<QImage>>;

namespace {

// The pixel scale of live frames: "高" and "中" 2.0, anything else 1.5.
double livePixelScale()
{
    // The setting is read again on each call, so a change of quality reaches the next batch of
    // live captures without a restart of the refresh.
    const QString quality = SwitcherSettings::screenshotQuality();
    return quality == u"高" || quality == u"中" ? 2.0 : 1.5;
}

void traceLiveFrame(uint32_t wid, const QString& result, const QString& reason = {})
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("liveFrame"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(wid)},
                         {QStringLiteral("result"), Value(result)},
                         {QStringLiteral("reason"), reason.isEmpty() ? Value() : Value(reason)}};
    });
}

} // namespace

LiveThumbnails::LiveThumbnails(Host& host, ThumbnailCapture& capture)
    : host(host),
      capture(capture),
      selectedWindowVideoStreamer(std::make_shared<SelectedWindowVideoStreamer>())
{
}

LiveThumbnails::~LiveThumbnails() = default;

// Hands the pairs held for this panel over to the caller exactly once: the entry is moved out and
// then erased, so a second call for the same panel gets nullopt. The pointer serves only as a key
// and is not dereferenced here.
std::optional<LiveThumbnails::FlushPairs> LiveThumbnails::takeFlushPairs(const SwitcherPanel* panel)
{
    const auto held = heldFlushPairs.find(panel);
    if (held == heldFlushPairs.end()) return std::nullopt;
    FlushPairs pairs = std::move(held->second);
    heldFlushPairs.erase(held);
    return pairs;
}

void LiveThumbnails::traceLiveState(const QString& state, LiveThumbnailMode mode, std::optional<int> interval)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("live"), [&] {
        return ValueDict{{QStringLiteral("state"), Value(state)},
                         {QStringLiteral("mode"), Value(rawValue(mode))},
                         {QStringLiteral("interval"), interval ? Value(*interval) : Value()}};
    });
}

LiveThumbnailMode LiveThumbnails::liveThumbnailMode() const
{
    return liveThumbnailModeFromRaw(SwitcherSettings::thumbnailRefresh());
}

// A refresh that is paused and waiting to resume does not count as active, and neither does a
// video that has a request but no streaming window yet.
bool LiveThumbnails::isLiveThumbnailActive() const
{
    return liveThumbnailPacer->isRunning() || selectedWindowVideoStreamer->currentStreamingWindowID().has_value();
}

// Ends the pacer, the video and a pending resume together. Captures already running are not
// cancelled: each still finishes in runLiveCaptureJob, which lowers the job count and gives its
// ownership back.
void LiveThumbnails::stopLiveThumbnails()
{
    traceEntry(QStringLiteral("stopLiveThumbnails"));
    ++liveThumbnailResumeGeneration; // a scheduled resume does nothing now
    liveThumbnailResumePending = false;
    liveThumbnailPacer->stop();
    selectedWindowVideoStreamer->stop(true);
    selectedWindowVideoStreamer->setFrameHandler(nullptr);
    liveSelectedWID.reset();
    liveSelectedSince = 0;
    liveThumbnailFrames->removeAll(); // the cards fall back to their static pictures
    traceLiveState(QStringLiteral("stopped"), liveThumbnailMode());
}

void LiveThumbnails::startLiveThumbnailRefresh()
{
    traceEntry(QStringLiteral("startLiveThumbnailRefresh"));
    const LiveThumbnailMode mode = liveThumbnailMode();
    if (mode == LiveThumbnailMode::off) return;
    if (host.isCloseWorkInFlight()) {
        // The close path starts the refresh again once its batch is over.
        liveThumbnailPacer->stop();
        selectedWindowVideoStreamer->stop(true);
        selectedWindowVideoStreamer->setFrameHandler(nullptr);
        // The pending flag is what lets resumeAfterCloseBatch start the refresh later. A pause
        // timer that fires during the close work clears the flag in resumeLiveThumbnailRefresh,
        // comes through here and sets it again, so the restart is not lost.
        liveThumbnailResumePending = true;
        traceLiveState(QStringLiteral("heldBack"), mode);
        return;
    }
    // Clearing the flag makes a resume still scheduled by an earlier pause return early, so the
    // pacer is not started a second time.
    liveThumbnailResumePending = false;
    const int interval = SwitcherSettings::thumbnailRefreshFrames();
    // In the selected mode the rest time counts from this start, so the card is first captured
    // once kLiveSelectedDwell has passed. The other modes take the whole page and ignore both
    // values.
    liveSelectedWID = mode == LiveThumbnailMode::selected ? host.selectedWindowID() : std::nullopt;
    liveSelectedSince = dispatch::uptime();
    liveThumbnailPacer->start(interval, [weak = Weak(self)] {
        if (LiveThumbnails* s = alive(weak)) s->liveThumbnailTick();
    });
    traceLiveState(QStringLiteral("started"), mode, interval);
    updateSelectedWindowVideo();
}

// Narrows the cards in steps and starts a capture job for what is left. The mode is read on every
// tick, so switching it in the settings takes effect while the pacer runs.
void LiveThumbnails::liveThumbnailTick()
{
    const LiveThumbnailMode mode = liveThumbnailMode();
    if (mode == LiveThumbnailMode::off || !host.hasPanel()) return;
    const std::set<uint32_t> skip = host.closingOrQueuedWindowIDs();

    // 1. The candidates: the rested selected card, or the cards of the selection's page.
    std::vector<const AXWindowInfo*> candidates;
    if (mode == LiveThumbnailMode::selected) {
        if (host.selectedIndex() < 0 || host.selectedIndex() >= int(host.cards().size())) return;
        const AXWindowInfo& selected = host.cards()[size_t(host.selectedIndex())];
        const double now = dispatch::uptime();
        // The rest time runs from the tick that notices the new selection, not from the move
        // itself. Stepping quickly through the cards restarts it each time, so cards merely passed
        // over are not captured.
        if (liveSelectedWID != selected.windowID) {
            liveSelectedWID = selected.windowID;
            liveSelectedSince = now;
            return;
        }
        if (now - liveSelectedSince < kLiveSelectedDwell) return;
        if (!skip.contains(selected.windowID)) candidates.push_back(&selected);
    } else {
        const SwitcherPageLayout pages = host.pageLayout();
        const size_t count = host.cards().size();
        // The page is clamped to the cards that exist. With 10 cards, 4 per page and page 2, start
        // is 8 and end is min(10, 12) = 10, so cards 8 and 9 are taken; page 5 gives 10 and 10, an
        // empty range. A negative product becomes 0 before the cast, which would otherwise turn it
        // into a huge index.
        const size_t start = std::min(count, size_t(std::max(0, pages.currentPage * pages.cardsPerPage)));
        const size_t end = std::min(count, start + size_t(std::max(0, pages.cardsPerPage)));
        for (size_t i = start; i < end; ++i)
            if (!skip.contains(host.cards()[i].windowID)) candidates.push_back(&host.cards()[i]);
    }

    // 2. Only cards that show a static picture, are visible, not streamed and not being captured.
    const std::optional<SelectedWindowVideoRequest> video = selectedWindowVideoStreamer->currentRequest();
    // The pictures can be fewer than the cards, so the index is checked against both. A card
    // without a picture is passed over, because live frames only replace one.
    const auto hasThumbnail = [this](uint32_t wid) {
        const std::optional<size_t> index = host.cardIndex(wid);
        return index && *index < host.thumbnails().size() && host.thumbnails()[*index].has_value();
    };
    std::erase_if(candidates, [&](const AXWindowInfo* card) {
        return !hasThumbnail(card->windowID) || card->isMinimized || card->isAppHidden ||
               (video && video->windowID == card->windowID) || capture.staticOwners().contains(card->windowID);
    });
    // Leaving here when the limit is reached also keeps the subtraction for the free room from
    // going below zero.
    if (capture.liveOwners().size() >= kMaxLiveCaptures) return;
    std::erase_if(candidates, [&](const AXWindowInfo* card) { return capture.liveOwners().contains(card->windowID); });
    const size_t room = kMaxLiveCaptures - capture.liveOwners().size();
    // The front of the list is kept, so cards earlier on the page go first when there is not room
    // for all.
    if (candidates.size() > room) candidates.resize(room);
    if (candidates.empty()) return;

    // 3. One capture job per card, under the window's live ownership.
    const double pixelScale = livePixelScale();
    const LiveFrameSensitivity sensitivity = LiveFrameSensitivity::fromSetting(SwitcherSettings::thumbnailRefreshSensitivity());
    const int generation = host.sessionGeneration();
    for (const AXWindowInfo* candidate : candidates) {
        const std::optional<size_t> index = host.cardIndex(candidate->windowID);
        if (!index || *index >= host.thumbnails().size()) continue;
        std::optional<QImage> baseline;
        // Without a baseline the job skips both the content check and the pixel comparison, so
        // every frame it captures goes on to applyLiveFrame.
        if (!sensitivity.takesAll) baseline = host.thumbnails()[*index];
        // Ownership is taken before the job starts, so the next tick already sees the window as
        // busy. The token travels with the job and is needed to release it.
        const std::optional<QUuid> token = capture.tryAcquireLiveCaptureOwnership(candidate->windowID);
        if (!token) continue;
        // The job gets its own copy, since the session's cards may be replaced while the capture
        // is under way.
        const AXWindowInfo card = *candidate;
        ThumbnailCapture::traceBatch(ThumbnailCapture::CaptureRequester::live, {card}, pixelScale,
                                     CaptureQuality::setting, false, false);
        ++liveCaptureJobsInFlight;
        dispatch::Task<void>::start(dispatch::main(), TaskPriority::low, [weak = Weak(self), card, pixelScale, sensitivity,
                                                                           baseline, liveToken = *token, generation] {
            return runLiveCaptureJob(weak, card, pixelScale, sensitivity, baseline, liveToken, generation);
        });
    }
}

// Static, with its arguments by value, because it outlives the call that started it: after each
// suspension only its own copies and the weak handle can be relied on.
Async<void> LiveThumbnails::runLiveCaptureJob(Weak weak, AXWindowInfo card, double pixelScale,
                                              LiveFrameSensitivity sensitivity, std::optional<QImage> baseline,
                                              QUuid token, int generation)
{
    LiveThumbnails* s = alive(weak);
    if (!s) co_return;
    // A window not drawn on since the picture its card shows was taken would only give that picture
    // again: nothing is captured or compared.
    if (const std::optional<uint64_t> shown = baseline ? SwitcherThumbnailCache::contentGeneration(*baseline) : std::nullopt;
        shown && shown == capture::windowContentGeneration(card.windowID)) {
        traceLiveFrame(card.windowID, QStringLiteral("unchanged"));
        --s->liveCaptureJobsInFlight;
        // No image is passed, so this call only releases the ownership; without it the window
        // would stay out of later ticks.
        s->applyLiveFrame(card.windowID, token, generation, std::nullopt);
        co_return;
    }
    std::vector<AXWindowInfo> cards(1, card);
    const Images images =
        co_await s->capture.captureThumbnails(std::move(cards), false, true, pixelScale, CaptureQuality::setting);
    std::optional<QImage> frame = images.empty() ? std::nullopt : images.front();
    if (!frame) traceLiveFrame(card.windowID, QStringLiteral("dropped"), QStringLiteral("noImage"));
    if (frame && baseline) {
        // The comparison runs on a utility queue to keep the main thread free, and the job waits
        // for its answer. Both pictures are captured by value for that queue.
        const bool changed = co_await dispatch::withContinuation<bool>([&](dispatch::Continuation<bool> c) {
            dispatch::global(dispatch::QoS::utility).async([c, before = *baseline, after = *frame, sensitivity] {
                c.resume(liveFrameChanged(before, after, sensitivity.pixelThreshold, sensitivity.percent));
            });
        });
        if (!changed) {
            traceLiveFrame(card.windowID, QStringLiteral("unchanged"));
            frame.reset();
        }
    }
    // The part may have gone while the capture or the comparison was awaited, so the earlier
    // pointer must not be used again.
    s = alive(weak);
    if (!s) co_return;
    --s->liveCaptureJobsInFlight;
    s->applyLiveFrame(card.windowID, token, generation, std::move(frame));
}

void LiveThumbnails::applyLiveFrame(uint32_t wid, const QUuid& token, int generation, std::optional<QImage> image)
{
    // Released before any check, so the window can be captured again whichever way the frame is
    // dropped. The checks below repeat conditions of the tick because the session, the selection
    // or the window may have changed during the capture.
    capture.releaseThumbnailCaptureOwnership(wid, token, ThumbnailCapture::CaptureOwnerKind::live);
    if (!image) return;
    const auto drop = [wid](const char* reason) { traceLiveFrame(wid, QStringLiteral("dropped"), QString::fromLatin1(reason)); };
    if (!host.hasPanel()) return drop("panelClosed");
    if (host.sessionGeneration() != generation) return drop("staleSession");
    if (const std::optional<SelectedWindowVideoRequest> video = selectedWindowVideoStreamer->currentRequest();
        video && video->windowID == wid)
        return drop("video");

    // A window the switcher just toggled in or out of full screen keeps its old shape for a moment.
    if (const std::optional<double> began = host.fullscreenTransitionStart(wid);
        began && dispatch::uptime() - *began < OpenSessionState::kFullscreenTransitionWindow) {
        const std::optional<size_t> index = host.cardIndex(wid);
        const std::optional<QImage> old =
            index && *index < host.thumbnails().size() ? host.thumbnails()[*index] : std::optional<QImage>();
        // A frame shaped like the card's picture is taken to show the old state: 400x300 against
        // 800x600 is dropped. A clearly different one, such as 1600x500, shows the new shape, so
        // the transition ends early and the frame goes on. With no old picture it ends too.
        if (old && aspectRatiosMatch(image->width(), image->height(), old->width(), old->height(), 0.1))
            return drop("fullscreenSettling");
        host.endFullscreenTransition(wid);
    }

    if (host.isClosePendingOrQueued(wid)) return drop("closing");
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index) return drop("noCard");
    const AXWindowInfo& card = host.cards()[*index];
    if (card.isMinimized || card.isAppHidden) return drop(card.isMinimized ? "minimized" : "hidden");
    if (*index >= host.thumbnails().size()) return drop("noThumbnail");
    // The session's picture is set first because the next line moves the image away. It is also
    // the baseline that the next capture of this window is compared with.
    host.setThumbnail(*index, *image);
    liveThumbnailFrames->box(wid)->setImage(std::move(image));
    traceLiveFrame(wid, QStringLiteral("applied"));
}

void LiveThumbnails::resumeLiveThumbnailRefresh(int resumeGeneration, int generation)
{
    // Only the latest pause may resume. If two pauses raise the count to 5 and then 6, the first
    // timer arrives with 5 and does nothing, and the second resumes. A timer from an earlier
    // session fails the last test.
    if (!liveThumbnailResumePending || liveThumbnailResumeGeneration != resumeGeneration || !host.hasPanel() ||
        host.sessionGeneration() != generation)
        return;
    liveThumbnailResumePending = false;
    traceLiveState(QStringLiteral("resumed"), liveThumbnailMode());
    startLiveThumbnailRefresh();
}

void LiveThumbnails::resumeAfterCloseBatch()
{
    // While close work goes on the flag stays set, so a later call can still resume.
    if (!liveThumbnailResumePending || !host.hasPanel() || host.isCloseWorkInFlight()) return;
    // Raising the count outdates the timer of an earlier pause, since the refresh starts right
    // here instead of waiting for it.
    ++liveThumbnailResumeGeneration;
    liveThumbnailResumePending = false;
    startLiveThumbnailRefresh();
}

} // namespace velmor
