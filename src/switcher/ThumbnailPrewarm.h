#pragma once
// The switcher's prewarm part: background work that makes the first panels fast. At start-up the
// front-most windows of every app go into the thumbnail cache and one grid view is built off screen;
// later each window the monitor sees created is captured into the cache half a second after it
// appeared, and each window whose stored picture its app drew on since is captured again shortly
// after, so that the next panel opens on pictures that are current and has none to read again while
// the user waits. All of it gives way to a session: nothing starts while a panel is up, and the
// start-up capture stops for good at the first panel it sees between two batches. It only fills the
// cache; sessions read it as usual.
//
// It owns the once-per-process flags of the two start-up prewarms, the running start-up thumbnail
// prewarm, and the windows whose new-window prewarm runs now with the queue they are kept on. It
// captures through the capture part and asks the rest of the switcher through its Host, both given
// when it is made; the switcher makes it, owns it and outlives it.
//
// Main thread, apart from prewarmNewWindow (any thread) and the set of windows in flight, which only
// the new-window queue touches. Delayed steps and tasks hold the part weakly: none runs after it went.

#include "inventory/AppWindowChange.h"
#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/dispatch/Continuation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Task.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class ThumbnailCapture;
struct WindowSwitcherView;

class ThumbnailPrewarm {
public:
    // What the part asks of the switcher. Main thread.
    class Host {
    public:
        virtual ~Host() = default;
        // Whether a session's panel is up: every prewarm gives way to it.
        virtual bool hasPanel() const = 0;
        // The session panel's native windows, made ahead for that many cards.
        virtual void preparePanelWindows(int cardCount) = 0;
        // The frame a panel of that many cards takes now, and the panel's view value over the cards.
        virtual platform::ScreenRect panelFrame(int cardCount) const = 0;
        virtual WindowSwitcherView prewarmView(std::vector<AXWindowInfo> cards,
                                               std::vector<std::optional<QImage>> thumbnails) = 0;
    };

    ThumbnailPrewarm(ThumbnailCapture& capture, Host& host);
    ~ThumbnailPrewarm();
    ThumbnailPrewarm(const ThumbnailPrewarm&) = delete;
    ThumbnailPrewarm& operator=(const ThumbnailPrewarm&) = delete;

    // Once per process: the thumbnail prewarm 3.0 s later, the panel-view prewarm 4.0 s later.
    void scheduleStartupThumbnailPrewarm();
    void scheduleStartupUIPrewarm();
    // A window the monitor saw created (any thread): its thumbnail goes into the cache 0.5 s later,
    // unless a panel is up by then.
    void prewarmNewWindow(const AppWindowChange& change, int32_t pid);
    // A window whose content changed (main; screen capture tells of it): when the cache stores a
    // picture of it taken before, it is captured again kRedrawnCaptureDelay later, once however often
    // it was drawn on meanwhile; a panel up by then is waited for (looked at again every
    // kRedrawnPanelRecheckInterval), and a picture a session stored meanwhile is kept. A window
    // drawn on again within kRedrawnBusyInterval of such a capture keeps drawing: its next capture
    // waits twice as long as the last wait, from kRedrawnBusyInterval up to kRedrawnMaxWait, so a
    // window that never stops costs ever fewer captures; one that paused for longer starts over.
    void windowRedrawn(uint32_t wid);

    bool thumbnailPrewarmScheduled() const { return didScheduleThumbnailPrewarm; }
    bool uiPrewarmScheduled() const { return didScheduleUIPrewarm; }
    // The running start-up thumbnail prewarm; a newer one cancels it.
    const dispatch::TaskHandle& thumbnailPrewarmTask() const { return startupThumbnailTask; }
    // The windows whose new-window prewarm runs now; read on the prewarm queue.
    std::set<uint32_t> newWindowPrewarmsInFlight() const;

    static constexpr dispatch::Seconds kStartupThumbnailPrewarmDelay = 3.0;
    static constexpr dispatch::Seconds kStartupUIPrewarmDelay = 4.0;
    static constexpr int kMaxStartupPrewarmCandidates = 60;
    static constexpr int kMaxUIPrewarmCards = 32;
    static constexpr dispatch::Seconds kStartupPrewarmBatchPause = 0.016;
    static constexpr dispatch::Seconds kNewWindowPrewarmDelay = 0.5;
    static constexpr dispatch::Seconds kNewWindowPrewarmRetryPause = 0.4;
    static constexpr dispatch::Seconds kRedrawnCaptureDelay = 0.05;
    static constexpr dispatch::Seconds kRedrawnBusyInterval = 1.0;
    static constexpr dispatch::Seconds kRedrawnMaxWait = 64.0;
    static constexpr dispatch::Seconds kRedrawnPanelRecheckInterval = 0.25;
    // Windows remembered past this many are forgotten at once (most are long closed).
    static constexpr size_t kMaxRedrawnWindows = 1024;

private:
    using Weak = std::weak_ptr<ThumbnailPrewarm*>;
    static ThumbnailPrewarm* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    void startStartupThumbnailPrewarm();
    static dispatch::Async<void> runStartupThumbnailPrewarm(Weak weak);
    void runStartupUIPrewarm();
    static dispatch::Async<void> runNewWindowPrewarm(Weak weak, uint32_t wid, int32_t pid);
    void scheduleRedrawnCapture(uint32_t wid, dispatch::Seconds delay); // into redrawnDue, then the run
    static dispatch::Async<void> runRedrawnCaptures(Weak weak);

    ThumbnailCapture& capturePart;
    Host& host;
    // The once-per-process flags live with the single instance (one per composition root in tests).
    bool didScheduleThumbnailPrewarm = false;
    bool didScheduleUIPrewarm = false;
    dispatch::TaskHandle startupThumbnailTask;
    dispatch::Queue newWindowPrewarmQueue;
    // Touched only on newWindowPrewarmQueue; shared with the work queued there.
    const std::shared_ptr<std::set<uint32_t>> newWindowPrewarmIDs = std::make_shared<std::set<uint32_t>>();
    // The windows drawn on since their stored picture: when each was last captured for that and how
    // long its last wait was, whether its capture is due (waiting for its time, or for the run).
    struct Redrawn {
        std::optional<dispatch::Seconds> capturedAt; // uptime
        dispatch::Seconds wait = 0;
        bool pending = false;
    };
    std::map<uint32_t, Redrawn> redrawnWindows;
    std::vector<uint32_t> redrawnDue; // in the order they came due
    dispatch::TaskHandle redrawnCaptureTask; // the run over redrawnDue, while it goes on
    // Delayed steps, tasks and queued work hold the part weakly through this.
    std::shared_ptr<ThumbnailPrewarm*> self = std::make_shared<ThumbnailPrewarm*>(this);
};

} // namespace velmor
