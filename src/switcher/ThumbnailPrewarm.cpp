// The switcher's prewarm part: the start-up thumbnail and panel-view prewarms and the new-window
// prewarm, each giving way to a session's panel.

#include "switcher/ThumbnailPrewarm.h"

#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCards.h"

#include "platform/Diagnostics.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/Windowing.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher-views/WindowSwitcherView.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>
#include <memory>

namespace velmor {

using dispatch::Async;
using dispatch::TaskPriority;
using platform::Value;
using platform::ValueDict;
using Images = std::vector<std::optional<QImage>>;

namespace {

// The prewarms run behind everything a user waits for.
constexpr TaskPriority kPrewarmPriority = TaskPriority::low;

// The log lines of the coroutines below, built outside them.
void logStartupSkip(const char* reason)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 启动预热跳过：") + QString::fromUtf8(reason));
}

void logStartupYield(int cached)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 启动预热避让：切换器已唤出，已预热 %1 张，终止").arg(cached));
}

void logStartupDone(size_t candidates, int cached)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 启动预热完成：候选 %1 张，入缓存 %2 张").arg(candidates).arg(cached));
}

void logNewWindowCached(int32_t pid, uint32_t wid, int attempt)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 新窗预热入缓存 pid=%1 wid=%2 尝试=%3").arg(pid).arg(wid).arg(attempt));
}

void logNewWindowGivenUp(int32_t pid, uint32_t wid)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 新窗预热放弃（仍无内容）pid=%1 wid=%2").arg(pid).arg(wid));
}

// Counts the slots that hold a picture; a window whose capture or cache read gave nothing leaves
// an empty slot and isn't counted.
int countImages(const std::vector<std::optional<QImage>>& images)
{
    return int(std::count_if(images.begin(), images.end(), [](const auto& i) { return i.has_value(); }));
}

} // namespace

// The handler registered here may fire after the part has gone, so it holds a weak reference and
// does nothing then. Taking it from self in the body works because self has a member initializer,
// which runs before the body.
ThumbnailPrewarm::ThumbnailPrewarm(ThumbnailCapture& capture, Host& host)
    : capturePart(capture),
      host(host),
      newWindowPrewarmQueue(dispatch::queue(QStringLiteral("com.velmor.new-window-prewarm")))
{
    capture::setContentChangeHandler([weak = Weak(self)](uint32_t wid) {
        if (ThumbnailPrewarm* p = alive(weak)) p->windowRedrawn(wid);
    });
}

// Clearing the pointer comes first: self still exists until the members are destroyed, so a weak
// reference could still be locked during the cancels below, and alive() must give null by then.
// New-window prewarms have no handle to cancel here; they end at their next look at the weak
// reference.
ThumbnailPrewarm::~ThumbnailPrewarm()
{
    *self = nullptr;
    startupThumbnailTask.cancel();
    redrawnCaptureTask.cancel();
}

void ThumbnailPrewarm::scheduleStartupThumbnailPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupThumbnailPrewarm"));
    if (didScheduleThumbnailPrewarm) return;
    // Set when the delay starts, not when the prewarm runs, so a second call within those 3.0 s is
    // ignored too. Nothing resets it, even if the run is later skipped.
    didScheduleThumbnailPrewarm = true;
    const Weak weak = self;
    dispatch::main().asyncAfter(kStartupThumbnailPrewarmDelay, [weak] {
        if (ThumbnailPrewarm* p = alive(weak)) p->startStartupThumbnailPrewarm();
    });
}

void ThumbnailPrewarm::scheduleStartupUIPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupUIPrewarm"));
    if (didScheduleUIPrewarm) return;
    didScheduleUIPrewarm = true;
    const Weak weak = self;
    // The panel's windows at the first idle turn, so that even a first use right after the start
    // shows in windows that exist.
    dispatch::onNextIdle([weak] {
        // The part may have gone, or a session may have put its panel up, before the idle turn
        // came.
        ThumbnailPrewarm* p = alive(weak);
        if (p && !p->host.hasPanel()) p->host.preparePanelWindows(kMaxUIPrewarmCards);
    });
    // One second after the thumbnail prewarm's delay ends, so the view can already find some of
    // its pictures in the cache.
    dispatch::main().asyncAfter(kStartupUIPrewarmDelay, [weak] {
        if (!alive(weak)) return;
        dispatch::Task<void>::start(dispatch::main(), kPrewarmPriority, [weak]() -> Async<void> {
            // Looked up again, because the low-priority task may start well after the timer that
            // created it.
            if (ThumbnailPrewarm* p = alive(weak)) p->runStartupUIPrewarm();
            co_return;
        });
    });
}

// Runs on main. The coroutine is static and takes the weak reference as a parameter, which is
// copied into its frame, so nothing in it relies on a this pointer that could go stale while it is
// suspended.
void ThumbnailPrewarm::startStartupThumbnailPrewarm()
{
    startupThumbnailTask.cancel();
    startupThumbnailTask = dispatch::Task<void>::start(dispatch::main(), kPrewarmPriority,
                                                       [weak = Weak(self)] { return runStartupThumbnailPrewarm(weak); });
}

Async<void> ThumbnailPrewarm::runStartupThumbnailPrewarm(Weak weak)
{
    ThumbnailPrewarm* prewarm = alive(weak);
    if (!prewarm) co_return;
    if (!SwitcherSettings::startupThumbnailPrewarm()) {
        logStartupSkip("已关闭开机后台预热");
        co_return;
    }
    // A limit below 1 means that no thumbnails are kept, so captures would have nowhere to go.
    const int cacheLimit = SwitcherSettings::thumbnailCacheLimit();
    if (cacheLimit < 1) {
        logStartupSkip("缩略图常驻缓存已关闭");
        co_return;
    }
    // Only asks: a prompt at start-up would come out of nowhere for the user.
    if (!capture::preflightScreenCaptureAccess()) {
        logStartupSkip("未授予屏幕录制权限");
        co_return;
    }
    // Takes the smaller of the two limits: a cache limit of 20 asks for 20 windows, one of 200
    // asks for 60.
    const std::vector<AXWindowInfo> candidates =
        WindowCards::startupPrewarmCandidates(std::min(cacheLimit, kMaxStartupPrewarmCandidates));
    if (candidates.empty()) {
        logStartupSkip("无在屏真窗");
        co_return;
    }

    // On disk every picture is a PNG write: one window at a time keeps the disk queue short.
    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    const size_t step = toDisk ? 1 : ThumbnailCapture::kCaptureBatchSize;
    int cached = 0;
    if (dispatch::isTaskCancelled()) co_return;
    // Each round looks up the part, the cancellation and the panel afresh, since all three can
    // change while the previous round was suspended. With 10 candidates and a step of 4 the
    // batches would be 0 to 3, 4 to 7 and 8 to 9; the min below keeps the last one inside the
    // list.
    for (size_t start = 0; start < candidates.size(); start += step) {
        ThumbnailPrewarm* p = alive(weak);
        if (!p) co_return;
        if (start > 0 && dispatch::isTaskCancelled()) co_return;
        if (p->host.hasPanel()) {
            logStartupYield(cached);
            co_return;
        }
        const std::vector<AXWindowInfo> batch(candidates.begin() + ptrdiff_t(start),
                                              candidates.begin() + ptrdiff_t(std::min(start + step, candidates.size())));
        if (toDisk) {
            cached +=
                co_await p->capturePart.captureWindowsSequentially(batch, ThumbnailCapture::CaptureRequester::prewarm);
        } else {
            const Images images = co_await p->capturePart.captureImages(batch, std::nullopt, CaptureQuality::setting, true,
                                                                    true, ThumbnailCapture::CaptureRequester::prewarm);
            cached += countImages(images);
        }
        // Leaves main free for other work between batches.
        co_await dispatch::taskSleep(kStartupPrewarmBatchPause);
    }
    logStartupDone(candidates.size(), cached);
}

// Has no suspension point, unlike the thumbnail prewarm, so one look at the panel before the
// costly part is enough.
void ThumbnailPrewarm::runStartupUIPrewarm()
{
    std::vector<AXWindowInfo> cards = WindowCards::startupPrewarmCandidates(kMaxUIPrewarmCards);
    if (cards.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动UI预热跳过：无在屏真窗"));
        return;
    }
    if (host.hasPanel()) return;

    // With the disk cache on, every picture would be a PNG read on main: the cards stay empty.
    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    // One slot per card at the same index; a slot left empty means a card without a picture.
    Images thumbnails(cards.size());
    if (!toDisk) {
        for (size_t i = 0; i < cards.size(); ++i)
            if (std::optional<QImage> image = SwitcherThumbnailCache::loadDiskThumbnails(cards[i]))
                thumbnails[i] = capturePart.fitCachedThumbnail(*image);
    }
    // Both counts are taken now because the cards and thumbnails are moved into the view below,
    // while the log line still needs the numbers.
    const int withImage = countImages(thumbnails);
    const int count = int(cards.size());

    {
        // The view gets the frame a real panel of this many cards would take, is laid out off
        // screen and is destroyed at the end of this block. Only what building it leaves behind is
        // wanted.
        const platform::ScreenRect frame = host.panelFrame(count);
        WindowSwitcherHostingView hosting(host.prewarmView(std::move(cards), std::move(thumbnails)));
        hosting.setGeometry(0, 0, int(frame.width), int(frame.height));
        hosting.layoutNow();
        // Where the platform shows our windows, the first panel paints on the screen: drawn once
        // here, what its drawing makes on first use (glyphs, shadows, glass) is there already.
        if (screens::windowing().showsContent()) {
            QImage drawn(hosting.size(), QImage::Format_ARGB32_Premultiplied);
            // A QImage made from a size starts with undefined pixels, so it is cleared before the
            // view is drawn over it.
            drawn.fill(Qt::transparent);
            hosting.render(&drawn);
        }
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 启动UI预热完成 卡数=%1 带图=%2 硬盘模式=%3")
               .arg(count)
               .arg(withImage)
               .arg(toDisk ? QStringLiteral("true") : QStringLiteral("false")));
}

// Callable from any thread, so it only copies what the later work needs: the window id, the pid,
// the queue and the shared set. The queued work holds the last two itself and can therefore finish
// its bookkeeping after the part has gone.
void ThumbnailPrewarm::prewarmNewWindow(const AppWindowChange& change, int32_t pid)
{
    traceEntry(QStringLiteral("prewarmNewWindow"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(change.windowID))}};
    });
    const uint32_t wid = change.windowID;
    const dispatch::Queue queue = newWindowPrewarmQueue;
    const std::shared_ptr<std::set<uint32_t>> inFlight = newWindowPrewarmIDs;
    // Off main the part is never touched; only whether it still exists is asked.
    const Weak weak = self;
    queue.async([weak, wid, pid, queue, inFlight] {
        if (weak.expired()) return;
        if (!SwitcherSettings::startupThumbnailPrewarm() || SwitcherSettings::thumbnailCacheLimit() < 1 ||
            !capture::preflightScreenCaptureAccess())
            return;
        // A second notice for a window whose prewarm still runs fails to insert and is dropped.
        // Once the id is erased, a new notice can start another prewarm.
        if (!inFlight->insert(wid).second) return;
        dispatch::Task<void>::detached(kPrewarmPriority, [weak, wid, pid, queue, inFlight]() -> Async<void> {
            if (!weak.expired()) co_await runNewWindowPrewarm(weak, wid, pid);
            // Goes back to the queue because the set is touched only there. It runs after every
            // normal end of the prewarm, including the early returns, so an id doesn't stay behind
            // and block later ones.
            queue.async([inFlight, wid] { inFlight->erase(wid); });
        });
    });
}

Async<void> ThumbnailPrewarm::runNewWindowPrewarm(Weak weak, uint32_t wid, int32_t pid)
{
    // The window's first frames are often still empty.
    co_await dispatch::taskSleep(kNewWindowPrewarmDelay);
    if (dispatch::isTaskCancelled()) co_return;
    // The delay is spent off main; the part, its host and the capture part may only be used on
    // main.
    co_await dispatch::switchTo(dispatch::main());
    // Makes at most two captures: attempt 0 fails, pauses 0.4 s and goes round again; if attempt 1
    // fails as well, the window is given up. The log shows them as 1 and 2.
    for (int attempt = 0;; ++attempt) {
        ThumbnailPrewarm* p = alive(weak);
        if (!p || p->host.hasPanel()) co_return;
        // Read afresh for each attempt, since the window may have changed or closed during the
        // pause. A valid picture stored by someone else meanwhile also ends the work.
        const std::optional<AXWindowInfo> card = WindowCards::newWindowInfo(wid, pid);
        if (!card || SwitcherThumbnailCache::hasValidThumbnail(*card)) co_return;
        const std::vector<AXWindowInfo> one{*card};
        bool captured = false;
        if (SwitcherSettings::thumbnailCacheToDisk()) {
            captured = co_await p->capturePart.captureWindowsSequentially(
                           one, ThumbnailCapture::CaptureRequester::newWindow) >= 1;
        } else {
            const Images images = co_await p->capturePart.captureImages(one, std::nullopt, CaptureQuality::setting, true,
                                                                    true, ThumbnailCapture::CaptureRequester::newWindow);
            captured = !images.empty() && images[0].has_value();
        }
        if (captured) {
            logNewWindowCached(pid, wid, attempt + 1);
            co_return;
        }
        co_await dispatch::taskSleep(kNewWindowPrewarmRetryPause);
        if (attempt >= 1) {
            logNewWindowGivenUp(pid, wid);
            co_return;
        }
    }
}

// Decides when a redrawn window is captured again, and leaves the capture to
// scheduleRedrawnCapture and runRedrawnCaptures. Windows without a stored picture are ignored, as
// there is nothing out of date to replace.
void ThumbnailPrewarm::windowRedrawn(uint32_t wid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (!SwitcherSettings::startupThumbnailPrewarm() || SwitcherSettings::thumbnailCacheLimit() < 1 ||
        !SwitcherThumbnailCache::storedOwner(wid) || !capture::preflightScreenCaptureAccess())
        return;
    // Keeps the map bounded. When a new window meets a full map, all entries without a pending
    // capture go at once, and those windows start over with the short delay. If every entry is
    // pending, the new window is dropped; pending entries must stay, because the run still relies
    // on them.
    if (redrawnWindows.size() >= kMaxRedrawnWindows && !redrawnWindows.contains(wid)) {
        std::erase_if(redrawnWindows, [](const auto& entry) { return !entry.second.pending; });
        if (redrawnWindows.size() >= kMaxRedrawnWindows) return;
    }
    Redrawn& window = redrawnWindows[wid];
    if (window.pending) return; // its capture, due or waiting, shows this drawing too
    const dispatch::Seconds now = dispatch::uptime();
    const bool busy = window.capturedAt && now - *window.capturedAt < kRedrawnBusyInterval;
    // For a window that keeps drawing, the waits go 0.05, 1, 2, 4 and on up to 64 s; the clamp
    // lifts the doubled 0.1 to 1.
    window.wait = busy ? std::clamp(2 * window.wait, kRedrawnBusyInterval, kRedrawnMaxWait) : kRedrawnCaptureDelay;
    // A busy window's wait counts from its last capture, not from this drawing. Captured at 10.0
    // and drawn on at 10.3 with a wait of 1 s, it is due at 11.0, so the delay is 0.7 s.
    const dispatch::Seconds due = busy ? *window.capturedAt + window.wait : now + kRedrawnCaptureDelay;
    window.pending = true;
    scheduleRedrawnCapture(wid, std::max(due - now, 0.0));
}

// Puts the window on the due list once the delay is over and starts a run if none is going. A
// single run works through the list, so these captures follow one another instead of overlapping.
void ThumbnailPrewarm::scheduleRedrawnCapture(uint32_t wid, dispatch::Seconds delay)
{
    dispatch::main().asyncAfter(delay, [weak = Weak(self), wid] {
        ThumbnailPrewarm* p = alive(weak);
        if (!p) return;
        p->redrawnDue.push_back(wid);
        if (p->redrawnCaptureTask && !p->redrawnCaptureTask.isFinished()) return; // the run under way takes it
        p->redrawnCaptureTask = dispatch::Task<void>::start(dispatch::main(), kPrewarmPriority,
                                                            [weak] { return runRedrawnCaptures(weak); });
    });
}

Async<void> ThumbnailPrewarm::runRedrawnCaptures(Weak weak)
{
    for (;;) {
        // Looked up again each round, because the part may have been destroyed during the capture
        // awaited in the round before.
        ThumbnailPrewarm* p = alive(weak);
        if (!p || dispatch::isTaskCancelled() || p->redrawnDue.empty()) co_return;
        const uint32_t wid = p->redrawnDue.front();
        p->redrawnDue.erase(p->redrawnDue.begin());
        // Under a panel the window waits for it to go: the session reads what its cards show, but a
        // drawing it did not see (after its read, on another page) would be told of no more.
        if (p->host.hasPanel()) {
            // The entry stays pending, so further drawings under the panel don't start a second
            // timer for the same window.
            p->scheduleRedrawnCapture(wid, kRedrawnPanelRecheckInterval);
            continue;
        }
        Redrawn& window = p->redrawnWindows[wid];
        // Cleared before the capture, so that a drawing made while it runs schedules another one
        // instead of being taken as covered by this picture.
        window.pending = false;
        // The cache is asked again, since it may have dropped the picture or a session may have
        // stored a current one during the wait. In either case the window is skipped and its
        // capture time stays as it was.
        const std::optional<int32_t> pid = SwitcherThumbnailCache::storedOwner(wid);
        const std::optional<AXWindowInfo> card = pid ? WindowCards::newWindowInfo(wid, *pid) : std::nullopt;
        if (!card || !SwitcherThumbnailCache::hasShowableThumbnail(*card) ||
            SwitcherThumbnailCache::hasValidThumbnail(*card))
            continue;
        // Set before the wait for the capture, so a drawing that arrives while it runs already
        // finds the window busy and gets the longer wait.
        window.capturedAt = dispatch::uptime();
        (void)co_await p->capturePart.captureWindowThumbnail(*card, ThumbnailCapture::CaptureRequester::redrawn);
    }
}

// Returns a copy made on the prewarm queue, so the caller can read it on its own thread while the
// set goes on changing. The call blocks until the queue has run it.
std::set<uint32_t> ThumbnailPrewarm::newWindowPrewarmsInFlight() const
{
    std::set<uint32_t> ids;
    newWindowPrewarmQueue.sync([&] { ids = *newWindowPrewarmIDs; });
    return ids;
}

} // namespace velmor
