// Background work that makes the first panels fast: at start-up the front-most windows of every app
// go into the thumbnail cache and one grid view is built off screen; later each window the monitor
// sees created is captured into the cache half a second after it appeared. All of it gives way to a
// session: nothing starts while a panel is up, and the start-up capture stops for good at the first
// panel it sees between two batches. It only fills the cache; sessions read it as usual.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/ThumbnailCapture.h"

#include "platform/Diagnostics.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/Windowing.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/PanelWindows.h"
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

int countImages(const std::vector<std::optional<QImage>>& images)
{
    return int(std::count_if(images.begin(), images.end(), [](const auto& i) { return i.has_value(); }));
}

} // namespace

void AppWindowSwitcher::scheduleStartupThumbnailPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupThumbnailPrewarm"));
    if (didScheduleThumbnailPrewarm) return;
    didScheduleThumbnailPrewarm = true;
    auto weak = weakSelf();
    dispatch::main().asyncAfter(kStartupThumbnailPrewarmDelay, [weak] {
        if (AppWindowSwitcher* s = alive(weak)) s->startStartupThumbnailPrewarm();
    });
}

void AppWindowSwitcher::scheduleStartupUIPrewarm()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    traceEntry(QStringLiteral("scheduleStartupUIPrewarm"));
    if (didScheduleUIPrewarm) return;
    didScheduleUIPrewarm = true;
    auto weak = weakSelf();
    // The panel's windows at the first idle turn, so that even a first use right after the start
    // shows in windows that exist.
    dispatch::onNextIdle([weak] {
        AppWindowSwitcher* s = alive(weak);
        if (s && !s->switcherWindow()) s->panelWindows().prepareSwitcherPanelWindows(kMaxUIPrewarmCards);
    });
    dispatch::main().asyncAfter(kStartupUIPrewarmDelay, [weak] {
        if (!alive(weak)) return;
        dispatch::Task<void>::start(dispatch::main(), kPrewarmPriority, [weak]() -> Async<void> {
            if (AppWindowSwitcher* s = alive(weak)) s->runStartupUIPrewarm();
            co_return;
        });
    });
}

void AppWindowSwitcher::startStartupThumbnailPrewarm()
{
    thumbnailPrewarmTask.cancel();
    thumbnailPrewarmTask = dispatch::Task<void>::start(dispatch::main(), kPrewarmPriority,
                                                       [weak = weakSelf()] { return runStartupThumbnailPrewarm(weak); });
}

Async<void> AppWindowSwitcher::runStartupThumbnailPrewarm(std::weak_ptr<AppWindowSwitcher*> weak)
{
    if (!alive(weak)) co_return;
    if (!SwitcherSettings::startupThumbnailPrewarm()) {
        logStartupSkip("已关闭开机后台预热");
        co_return;
    }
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
    const std::vector<AXWindowInfo> candidates =
        startupPrewarmCandidates(std::min(cacheLimit, kMaxStartupPrewarmCandidates));
    if (candidates.empty()) {
        logStartupSkip("无在屏真窗");
        co_return;
    }

    // On disk every picture is a PNG write: one window at a time keeps the disk queue short.
    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    const size_t step = toDisk ? 1 : ThumbnailCapture::kCaptureBatchSize;
    int cached = 0;
    if (dispatch::isTaskCancelled()) co_return;
    for (size_t start = 0; start < candidates.size(); start += step) {
        AppWindowSwitcher* s = alive(weak);
        if (!s) co_return;
        if (start > 0 && dispatch::isTaskCancelled()) co_return;
        if (s->switcherWindow()) {
            logStartupYield(cached);
            co_return;
        }
        const std::vector<AXWindowInfo> batch(candidates.begin() + ptrdiff_t(start),
                                              candidates.begin() + ptrdiff_t(std::min(start + step, candidates.size())));
        if (toDisk) {
            cached += co_await s->thumbnailCapturePart->captureWindowsSequentially(batch, ThumbnailCapture::CaptureRequester::prewarm);
        } else {
            const Images images = co_await s->thumbnailCapturePart->captureImages(batch, std::nullopt, CaptureQuality::setting, true, true,
                                                            ThumbnailCapture::CaptureRequester::prewarm);
            cached += countImages(images);
        }
        co_await dispatch::taskSleep(kStartupPrewarmBatchPause);
    }
    logStartupDone(candidates.size(), cached);
}

void AppWindowSwitcher::runStartupUIPrewarm()
{
    std::vector<AXWindowInfo> cards = startupPrewarmCandidates(kMaxUIPrewarmCards);
    if (cards.empty()) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动UI预热跳过：无在屏真窗"));
        return;
    }
    if (switcherWindow()) return;

    // With the disk cache on, every picture would be a PNG read on main: the cards stay empty.
    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    Images thumbnails(cards.size());
    if (!toDisk) {
        for (size_t i = 0; i < cards.size(); ++i)
            if (std::optional<QImage> image = SwitcherThumbnailCache::loadDiskThumbnails(cards[i]))
                thumbnails[i] = thumbnailCapturePart->fitCachedThumbnail(*image);
    }
    const int withImage = countImages(thumbnails);
    const int count = int(cards.size());

    {
        const platform::ScreenRect frame = panelWindows().switcherPanelFrame(count, currentThumbHeight);
        WindowSwitcherHostingView hosting(makeSwitcherView(false, std::move(cards), std::move(thumbnails)));
        hosting.setGeometry(0, 0, int(frame.width), int(frame.height));
        hosting.layoutNow();
        // Where the platform shows our windows, the first panel paints on the screen: drawn once
        // here, what its drawing makes on first use (glyphs, shadows, glass) is there already.
        if (screens::windowing().showsContent()) {
            QImage drawn(hosting.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            hosting.render(&drawn);
        }
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 启动UI预热完成 卡数=%1 带图=%2 硬盘模式=%3")
               .arg(count)
               .arg(withImage)
               .arg(toDisk ? QStringLiteral("true") : QStringLiteral("false")));
}

void AppWindowSwitcher::prewarmNewWindow(const AppWindowChange& change, int32_t pid)
{
    traceEntry(QStringLiteral("prewarmNewWindow"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(pid)}, {QStringLiteral("wid"), Value(int64_t(change.windowID))}};
    });
    const uint32_t wid = change.windowID;
    const dispatch::Queue queue = newWindowPrewarmQueue;
    const std::shared_ptr<std::set<uint32_t>> inFlight = newWindowPrewarmIDs;
    // Off main the switcher is never touched; only whether it still exists is asked.
    std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
    queue.async([weak, wid, pid, queue, inFlight] {
        if (weak.expired()) return;
        if (!SwitcherSettings::startupThumbnailPrewarm() || SwitcherSettings::thumbnailCacheLimit() < 1 ||
            !capture::preflightScreenCaptureAccess())
            return;
        if (!inFlight->insert(wid).second) return;
        dispatch::Task<void>::detached(kPrewarmPriority, [weak, wid, pid, queue, inFlight]() -> Async<void> {
            if (!weak.expired()) co_await runNewWindowPrewarm(weak, wid, pid);
            queue.async([inFlight, wid] { inFlight->erase(wid); });
        });
    });
}

Async<void> AppWindowSwitcher::runNewWindowPrewarm(std::weak_ptr<AppWindowSwitcher*> weak, uint32_t wid, int32_t pid)
{
    // The window's first frames are often still empty.
    co_await dispatch::taskSleep(kNewWindowPrewarmDelay);
    if (dispatch::isTaskCancelled()) co_return;
    co_await dispatch::switchTo(dispatch::main());
    for (int attempt = 0;; ++attempt) {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->switcherWindow()) co_return;
        const std::optional<AXWindowInfo> card = newWindowInfo(wid, pid);
        if (!card || SwitcherThumbnailCache::hasValidThumbnail(*card)) co_return;
        const std::vector<AXWindowInfo> one{*card};
        bool captured = false;
        if (SwitcherSettings::thumbnailCacheToDisk()) {
            captured = co_await s->thumbnailCapturePart->captureWindowsSequentially(one, ThumbnailCapture::CaptureRequester::newWindow) >= 1;
        } else {
            const Images images = co_await s->thumbnailCapturePart->captureImages(one, std::nullopt, CaptureQuality::setting, true, true,
                                                            ThumbnailCapture::CaptureRequester::newWindow);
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

std::set<uint32_t> AppWindowSwitcher::newWindowPrewarmsInFlight() const
{
    std::set<uint32_t> ids;
    newWindowPrewarmQueue.sync([&] { ids = *newWindowPrewarmIDs; });
    return ids;
}

} // namespace velmor
