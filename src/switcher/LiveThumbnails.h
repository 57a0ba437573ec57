#pragma once
// The switcher's live-thumbnail part: while the panel is open the frame pacer's tick captures the
// cards of the selection's page (or the rested selected card) and applies frames that show a visible
// change (LiveThumbnails.cpp); the selected card may stream as video instead (+SelectedVideo); around
// a window's change of state the refresh and the video pause for a moment, and the cards keep their
// last good picture (+Pause).
//
// It owns the frame pacer, the live frames by window number, the selected card's video streamer,
// the pause's resume, the selected card's dwell, the capture jobs in flight, and the live pictures of
// each panel still fading out, which go into the cache when its fade ends. It captures through
// the capture part (ThumbnailCapture) and asks the rest of the switcher through its Host (the open
// session's cards and pictures, the close work it keeps away from), both given when it is made; the
// switcher makes it, owns it and outlives it.
//
// Main thread. The frames' store carries its own lock. Delayed steps and capture jobs hold the part
// weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"
#include "platform/screens/Screen.h"
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherFramePacer.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher/SessionPictures.h"
#include "thumbnails/LiveFrameSensitivity.h"
#include "thumbnails/LiveThumbnailMode.h"
#include "thumbnails/SelectedWindowVideoStreaming.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class SwitcherPanel;
class ThumbnailCapture;

class LiveThumbnails {
public:
    // What the part asks of the switcher besides the open session's cards and pictures. Main thread.
    class Host : public SessionPictures {
    public:
        // Renewed at each opening; the video's frames carry it.
        virtual QUuid sessionOwnershipToken() const = 0;
        virtual std::optional<uint32_t> selectedWindowID() const = 0;
        // The uptime the window's full-screen change began, while the session counts it; the end
        // forgets it.
        virtual std::optional<double> fullscreenTransitionStart(uint32_t wid) const = 0;
        virtual void endFullscreenTransition(uint32_t wid) = 0;
        // --- The close work the live refresh keeps away from ---
        // The windows busy closing and those queued in the close batch.
        virtual std::set<uint32_t> closingOrQueuedWindowIDs() const = 0;
        // A close awaits the window's death, or the close batch queued it.
        virtual bool isClosePendingOrQueued(uint32_t wid) const = 0;
    };

    LiveThumbnails(Host& host, ThumbnailCapture& capture);
    ~LiveThumbnails();
    LiveThumbnails(const LiveThumbnails&) = delete;
    LiveThumbnails& operator=(const LiveThumbnails&) = delete;

    // --- The live refresh (LiveThumbnails.cpp) ---
    LiveThumbnailMode liveThumbnailMode() const;
    void startLiveThumbnailRefresh();
    void stopLiveThumbnails();
    void liveThumbnailTick();
    // One live capture's result (none: nothing captured or no visible change); always gives the
    // window's live ownership back first.
    void applyLiveFrame(uint32_t wid, const QUuid& token, int generation, std::optional<QImage> image);
    // The pacer has a display link or the video streams: reloads and window actions keep the video
    // on the selection then.
    bool isLiveThumbnailActive() const;
    // The refresh held back for a close batch starts again once no close work is left.
    void resumeAfterCloseBatch();
    // The capture trace's "live" line: the live refresh started, held back, paused, resumed or stopped.
    static void traceLiveState(const QString& state, LiveThumbnailMode mode, std::optional<int> interval = std::nullopt);
    static constexpr dispatch::Seconds kLiveSelectedDwell = 0.3;
    static constexpr size_t kMaxLiveCaptures = 8;

    // --- Pause around a window's change of state (LiveThumbnails+Pause) ---
    // Stops the live refresh and the video for kLivePauseDuration around a window's change of state.
    void pauseLiveThumbnailRefresh();
    void resumeLiveThumbnailRefresh(int resumeGeneration, int generation);
    // Each listed card keeps its live frame, else its thumbnail, as its picture, frozen with the reason.
    void freezeLastFrames(const std::set<uint32_t>& windowIDs, SwitcherThumbnailCache::FrozenReason reason);
    static constexpr dispatch::Seconds kLivePauseDuration = 0.55;

    // --- The selected card's video (LiveThumbnails+SelectedVideo) ---
    // Decides whether the selected card streams as video, and for what.
    void updateSelectedWindowVideo();
    void applySelectedVideoFrame(const QImage& image, const QUuid& ownershipToken, uint32_t wid);

    // --- The live pictures of a panel fading out ---
    // The cards whose picture was a live frame when the session ended, with that picture: held per
    // panel until its fade ends (or the next session cuts it short), then stored in the cache.
    using FlushPairs = std::vector<std::pair<AXWindowInfo, QImage>>;
    void holdFlushPairs(const SwitcherPanel* panel, FlushPairs pairs) { heldFlushPairs[panel] = std::move(pairs); }
    // The panel's held pictures, no longer held; none when it holds none.
    std::optional<FlushPairs> takeFlushPairs(const SwitcherPanel* panel);
    const std::map<const SwitcherPanel*, FlushPairs>& heldFlushPairsForTesting() const { return heldFlushPairs; }

    // --- What the panel, the scenario runner's dump and the tests read ---
    // The live frames by window number, which the panel's cards observe.
    const std::shared_ptr<LiveThumbnailFrameStore>& frames() const { return liveThumbnailFrames; }
    const std::shared_ptr<SwitcherFramePacer>& pacer() const { return liveThumbnailPacer; }
    const std::shared_ptr<SelectedWindowVideoStreaming>& videoStreamer() const { return selectedWindowVideoStreamer; }
    std::optional<uint32_t> selectedWID() const { return liveSelectedWID; }
    double selectedSince() const { return liveSelectedSince; }
    bool isResumePending() const { return liveThumbnailResumePending; }
    int resumeGeneration() const { return liveThumbnailResumeGeneration; }
    int captureJobsInFlight() const { return liveCaptureJobsInFlight; }

private:
    using Weak = std::weak_ptr<LiveThumbnails*>;
    static LiveThumbnails* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }
    // One live capture: the window captured alone, the frame kept only when it differs visibly from
    // the baseline (tested off main), and the result handed to applyLiveFrame in every case, so the
    // live ownership taken by the tick is always given back.
    static dispatch::Async<void> runLiveCaptureJob(Weak weak, AXWindowInfo card, double pixelScale,
                                                   LiveFrameSensitivity sensitivity, std::optional<QImage> baseline,
                                                   QUuid token, int generation);

    Host& host;
    ThumbnailCapture& capture;
    const std::shared_ptr<SwitcherFramePacer> liveThumbnailPacer = std::make_shared<SwitcherFramePacer>();
    const std::shared_ptr<LiveThumbnailFrameStore> liveThumbnailFrames = std::make_shared<LiveThumbnailFrameStore>();
    const std::shared_ptr<SelectedWindowVideoStreaming> selectedWindowVideoStreamer;
    int liveThumbnailResumeGeneration = 0;
    bool liveThumbnailResumePending = false;
    std::optional<uint32_t> liveSelectedWID;
    double liveSelectedSince = 0;
    int liveCaptureJobsInFlight = 0; // started by a tick and not yet applied
    std::map<const SwitcherPanel*, FlushPairs> heldFlushPairs;
    // Delayed steps and capture jobs hold the part weakly through this.
    std::shared_ptr<LiveThumbnails*> self = std::make_shared<LiveThumbnails*>(this);
};

} // namespace velmor
