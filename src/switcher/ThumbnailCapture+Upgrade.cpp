// The visible page brought to the chosen quality after its fast pass, the other pages brought into
// the cache behind it, and a page turn onto empty cards that starts the stages again around the new
// page. The live refresh starts only once the visible page is at the chosen quality.

#include "switcher/ThumbnailCapture.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>
#include <set>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using dispatch::TaskPriority;
using platform::Value;
using platform::ValueDict;
using Images = ThumbnailCapture::Images;

namespace {

// Both ends are clamped to the list, so a page past the last card gives an empty list, not an
// invalid range. With 10 cards and 4 per page, page 2 gives cards 8 and 9, and page 3 gives none.
std::vector<AXWindowInfo> cardsOfPage(const std::vector<AXWindowInfo>& cards, int page, int cardsPerPage)
{
    const int count = int(cards.size());
    const int start = std::clamp(page * cardsPerPage, 0, count);
    const int end = std::clamp(start + cardsPerPage, start, count);
    return {cards.begin() + start, cards.begin() + end};
}

// Turns the cache's completion callback into something a coroutine can await: the caller stays
// suspended until the callback resumes the continuation.
Async<void> diskWritesDone()
{
    auto wait = [](Continuation<void> c) { SwitcherThumbnailCache::waitForDiskWritesAsync([c] { c.resume(); }); };
    co_await dispatch::withContinuation<void>(wait);
}

} // namespace

// Captures the page of `index` fast and low first. finishTargetQualityPreload then puts the
// pictures on the cards and hands over to startQualityUpgrade, whose end releases the off-page
// preload and the live refresh. An index outside the cards, a missing panel or an empty page
// changes nothing, because the checks come before any task is cancelled.
void ThumbnailCapture::startTargetQualityPreload(int index)
{
    traceEntry(QStringLiteral("startTargetQualityPreload"),
               [&] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
    if (!host.hasPanel() || index < 0 || index >= int(host.cards().size())) return;
    const int generation = host.sessionGeneration();
    const SwitcherPageLayout pages = host.pageLayout();
    if (pages.cardsPerPage <= 0) return;
    // Integer division finds the page: index 9 with 4 cards per page is page 2, whose cards start
    // at 8.
    const int page = index / pages.cardsPerPage;
    const std::vector<AXWindowInfo> windows = cardsOfPage(host.cards(), page, pages.cardsPerPage);
    if (windows.empty()) return;

    host.stopLiveThumbnails();
    // Stays set until startDeferredLiveThumbnailRefresh clears it, which happens after the upgrade
    // or when the page needs none.
    liveThumbnailRefreshStartDeferred = true;
    // Every stage still running for the earlier page is cancelled, an earlier on-demand capture
    // included, so that none of them goes on beside the new sequence.
    cancelCaptureTask(QStringLiteral("progressiveCaptureTask"), progressiveCaptureTask);
    cancelCaptureTask(QStringLiteral("idleCaptureTask"), idleCaptureTask);
    cancelCaptureTask(QStringLiteral("targetQualityPreloadTask"), targetQualityPreloadTask);
    cancelCaptureTask(QStringLiteral("onDemandCaptureTask"), onDemandCaptureTask);
    cancelCaptureTask(QStringLiteral("qualityUpgradeCaptureTask"), qualityUpgradeCaptureTask);
    progressiveCaptureTask = dispatch::TaskHandle();
    idleCaptureTask = dispatch::TaskHandle();
    targetQualityPreloadTask = dispatch::TaskHandle();
    const int pageStart = page * pages.cardsPerPage;
    // Only remembered here. startOffPagePreload takes the list once the visible page is done, so
    // the other pages do not compete with it for captures.
    pendingTargetQualityPreloadWindows = offPageWindows(host.cards(), pageStart, pageStart + pages.cardsPerPage);

    auto weak = Weak(self);
    onDemandCaptureTask = startCaptureTask(
        QStringLiteral("onDemandCaptureTask"), std::nullopt, [weak, windows, page, pages, generation]() -> Async<void> {
            ThumbnailCapture* s = alive(weak);
            if (!s) co_return;
            // Cached pictures are used, but the low-quality captures are not stored. A window
            // without a valid cache entry therefore still counts as needing its upgrade in
            // startQualityUpgrade.
            const Images images =
                co_await s->captureImages(windows, 1.0, CaptureQuality::low, false, true, CaptureRequester::onDemand);
            // The part may have gone while the capture was awaited, so the weak reference is
            // resolved again before it is used.
            if ((s = alive(weak))) s->finishTargetQualityPreload(windows, images, page, pages, generation);
        });
}

// Runs inside the on-demand task. Cards and selection may have changed during the capture, so both
// are compared with what was captured before a picture is applied.
void ThumbnailCapture::finishTargetQualityPreload(const std::vector<AXWindowInfo>& windows, const Images& images,
                                                   int page, const SwitcherPageLayout& pages, int generation)
{
    if (!isSessionCurrent(generation)) return;
    if (host.isCloseWorkInFlight()) return; // the images are dropped
    const int target = host.selectedIndex();
    // The selection moved to another page meanwhile: these images are dropped and the stages start
    // again there. With 4 cards per page, a capture of page 1 is abandoned once card 9 is
    // selected. The restart cancels the task this runs in, so nothing may follow it but the
    // return.
    if (pages.cardsPerPage <= 0 || target / pages.cardsPerPage != page) {
        startTargetQualityPreload(target);
        return;
    }
    const std::vector<AXWindowInfo> now = cardsOfPage(host.cards(), page, pages.cardsPerPage);
    // Windows are compared by number and in order, and lists of different length count as
    // different. A card that closed or moved thus restarts the page, while a changed title does
    // not.
    const bool samePage = std::equal(now.begin(), now.end(), windows.begin(), windows.end(),
                                     [](const AXWindowInfo& a, const AXWindowInfo& b) { return a.windowID == b.windowID; });
    if (!samePage) {
        startTargetQualityPreload(target);
        return;
    }
    applyCapturedImages(windows, images, true);
    // Reloaded whether or not a card changed: close work cannot be in flight here.
    host.reloadSwitcherContent();
    traceApplied(CaptureRequester::onDemand, windows, true, QStringLiteral("reload"));
    startQualityUpgrade(windows, generation);
}

void ThumbnailCapture::startQualityUpgrade(const std::vector<AXWindowInfo>& windows, int generation)
{
    cancelCaptureTask(QStringLiteral("qualityUpgradeCaptureTask"), qualityUpgradeCaptureTask);
    std::vector<AXWindowInfo> needing;
    for (const AXWindowInfo& w : windows)
        if (!SwitcherThumbnailCache::hasValidThumbnail(w)) needing.push_back(w);
    // With nothing to improve, the two last stages start at once, in the same order as in
    // finishQualityUpgrade.
    if (needing.empty()) {
        startOffPagePreload(generation);
        startDeferredLiveThumbnailRefresh(generation);
        return;
    }
    // Cards that show nothing get their picture before low-quality ones are improved.
    std::set<uint32_t> blank;
    // The two lists may differ in length, so the walk stops at the shorter. Blank cards of other
    // pages are collected too, but do no harm: only windows in `needing` are looked up.
    for (size_t i = 0; i < host.cards().size() && i < host.thumbnails().size(); ++i)
        if (!host.thumbnails()[i]) blank.insert(host.cards()[i].windowID);
    // Two passes keep the page's order within each group: for A, B, C, D with B and D blank, the
    // captures run B, D, A, C.
    std::vector<AXWindowInfo> ordered;
    for (const AXWindowInfo& w : needing)
        if (blank.count(w.windowID)) ordered.push_back(w);
    for (const AXWindowInfo& w : needing)
        if (!blank.count(w.windowID)) ordered.push_back(w);

    auto weak = Weak(self);
    qualityUpgradeCaptureTask = startCaptureTask(
        QStringLiteral("qualityUpgradeCaptureTask"), TaskPriority::high, [weak, ordered, generation]() -> Async<void> {
            if (!alive(weak)) co_return;
            // Holds only the windows whose card really took a new picture; an empty list means no
            // refresh at the end.
            std::vector<AXWindowInfo> upgraded;
            for (const AXWindowInfo& w : ordered) {
                ThumbnailCapture* s = alive(weak);
                if (!s) co_return;
                // The claim is taken for one window at a time and may wait for another owner, so
                // session and cache are checked again after it.
                const std::optional<QUuid> token = co_await s->acquireStaticCaptureOwnership(w.windowID);
                if (!token) co_return;
                s = alive(weak);
                if (!s) co_return;
                // While the part lives, each way out of this iteration after the claim must call
                // this, or later captures of the window are held up. Where the part has gone, its
                // ownership maps went with it and there is nothing to release.
                auto release = [s, &w, &token] {
                    s->releaseThumbnailCaptureOwnership(w.windowID, *token, CaptureOwnerKind::staticCapture);
                };
                if (!s->isSessionCurrent(generation)) {
                    release();
                    co_return;
                }
                const std::vector<AXWindowInfo> one{w};
                // The window had no valid picture when the list was made, so one found now was
                // stored since, perhaps during the wait for the claim. Using it spares a capture;
                // if it cannot be loaded or placed, the code falls through to a fresh one.
                if (SwitcherThumbnailCache::hasValidThumbnail(w)) {
                    const Images cached = co_await loadCachedImages(one);
                    if (!(s = alive(weak))) co_return;
                    if (dispatch::isTaskCancelled()) {
                        release();
                        co_return;
                    }
                    // Looked up after the await, since the card may have moved or gone meanwhile.
                    const std::optional<size_t> index = s->host.cardIndex(w.windowID);
                    if (!cached.empty() && cached[0] && index && *index < s->host.thumbnails().size()) {
                        s->host.setThumbnail(*index, s->fitCachedThumbnail(*cached[0]));
                        upgraded.push_back(w);
                        release();
                        continue;
                    }
                }
                traceBatch(CaptureRequester::upgrade, one, std::nullopt, CaptureQuality::setting, true, true);
                Images fresh;
                // Taking the read removes it from the part, so it is used at most once. If
                // acceptEarlyRead refuses it, `fresh` stays empty and the ordinary capture below
                // runs.
                if (const std::optional<EarlyRead> early = s->takeEarlyRead(w.windowID)) {
                    const EarlyPicture picture = co_await early->task.value();
                    if (!(s = alive(weak))) co_return;
                    if (std::optional<QImage> image = s->acceptEarlyRead(w, *early, picture, generation))
                        fresh.push_back(std::move(image));
                }
                if (fresh.empty())
                    fresh = co_await s->captureThumbnails(one, false, false, std::nullopt, CaptureQuality::setting);
                if (!(s = alive(weak))) co_return;
                // A picture that arrives after the session ended or the task was cancelled is
                // neither stored nor shown.
                if (!s->isSessionCurrent(generation)) {
                    release();
                    co_return;
                }
                // The cache gets the picture before the card is tried, so it is kept even when the
                // card refuses it, as it does while a live frame is shown.
                if (!fresh.empty() && fresh[0]) {
                    SwitcherThumbnailCache::store(*fresh[0], w);
                    s->fitStoredForNextOpening(*fresh[0], w);
                    release();
                    if (s->applyUpgradedThumbnail(w.windowID, *fresh[0], generation)) upgraded.push_back(w);
                } else {
                    // A failed capture leaves the card as it was, and the loop goes on with the
                    // next window.
                    release();
                }
            }
            // finishQualityUpgrade checks only panel and generation. Without this check, a task
            // replaced within the same session would still start the preload and the live refresh.
            if (dispatch::isTaskCancelled()) co_return;
            if (ThumbnailCapture* s = alive(weak)) s->finishQualityUpgrade(generation, upgraded);
        });
}

// Returns true only when the card took the picture, which decides whether the window is reported
// and refreshed.
bool ThumbnailCapture::applyUpgradedThumbnail(uint32_t wid, const QImage& image, int generation)
{
    if (!host.hasPanel() || host.sessionGeneration() != generation) return false;
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index || *index >= host.thumbnails().size()) return false;
    if (host.hasLiveFrame(wid)) return false; // a live frame is never overwritten by an upgrade
    host.setThumbnail(*index, image);
    return true;
}

void ThumbnailCapture::finishQualityUpgrade(int generation, const std::vector<AXWindowInfo>& upgraded)
{
    if (!host.hasPanel() || host.sessionGeneration() != generation) return;
    // The upgrade's writes, one card at a time, are reported together with the refresh they end in.
    if (!upgraded.empty()) traceApplied(CaptureRequester::upgrade, upgraded, true, refreshAfterCapturedImages());
    startOffPagePreload(generation);
    startDeferredLiveThumbnailRefresh(generation);
}

void ThumbnailCapture::startDeferredLiveThumbnailRefresh(int generation)
{
    // A call for an earlier session leaves the flag set for the current one. Clearing it before
    // the start makes later calls do nothing until the start is deferred again.
    if (!liveThumbnailRefreshStartDeferred || !host.hasPanel() || host.sessionGeneration() != generation) return;
    liveThumbnailRefreshStartDeferred = false;
    host.startLiveThumbnailRefresh();
}

void ThumbnailCapture::startOffPagePreload(int generation)
{
    // The list is emptied as it is taken, so a second call finds nothing and does not cancel the
    // preload already running.
    std::vector<AXWindowInfo> pending = std::exchange(pendingTargetQualityPreloadWindows, {});
    if (pending.empty()) return;
    cancelCaptureTask(QStringLiteral("targetQualityPreloadTask"), targetQualityPreloadTask);
    std::vector<AXWindowInfo> windows;
    for (const AXWindowInfo& w : pending)
        if (!SwitcherThumbnailCache::hasValidThumbnail(w)) windows.push_back(w);
    if (windows.empty()) return;

    auto weak = Weak(self);
    targetQualityPreloadTask = startCaptureTask(
        QStringLiteral("targetQualityPreloadTask"), TaskPriority::low, [weak, windows, generation]() mutable -> Async<void> {
            if (!alive(weak)) co_return;
            while (!windows.empty() && !dispatch::isTaskCancelled()) {
                // Checked again each round, because other captures may have filled the cache
                // during the awaits.
                std::erase_if(windows, [](const AXWindowInfo& w) { return SwitcherThumbnailCache::hasValidThumbnail(w); });
                if (windows.empty()) co_return;
                // At most 8 windows at a time: 20 windows go as 8, 8 and 4.
                const std::vector<AXWindowInfo> batch(windows.begin(),
                                                      windows.begin() + long(std::min(windows.size(), kCaptureBatchSize)));
                std::set<uint32_t> inBatch;
                for (const AXWindowInfo& w : batch) inBatch.insert(w.windowID);
                // The batch leaves the list before its capture, by number, so duplicates go too. A
                // window whose capture fails is not tried again, and the loop is sure to end.
                std::erase_if(windows, [&inBatch](const AXWindowInfo& w) { return inBatch.count(w.windowID) > 0; });

                ThumbnailCapture* s = alive(weak);
                if (!s) co_return;
                const Images images = co_await s->captureImages(batch, std::nullopt, CaptureQuality::setting, true, true,
                                                                CaptureRequester::preload);
                s = alive(weak);
                if (!s || !s->isSessionCurrent(generation)) co_return;
                if (SwitcherSettings::thumbnailCacheToDisk() && SwitcherSettings::thumbnailCacheLimit() >= 1) {
                    // The batch's files are written before the next batch; the cards stay as they are.
                    co_await diskWritesDone();
                    if (dispatch::isTaskCancelled()) co_return;
                } else if (s->applyCapturedImages(batch, images, true)) {
                    // The layout is read now, not when the preload began, since the user may have
                    // turned the page. Only a batch with a card on the visible page causes a
                    // refresh.
                    const SwitcherPageLayout pages = s->host.pageLayout();
                    const std::vector<AXWindowInfo> page = cardsOfPage(s->host.cards(), pages.currentPage, pages.cardsPerPage);
                    const bool onPage = std::any_of(page.begin(), page.end(), [&inBatch](const AXWindowInfo& w) {
                        return inBatch.count(w.windowID) > 0;
                    });
                    s->traceApplied(CaptureRequester::preload, batch, true,
                                    onPage ? s->refreshAfterCapturedImages() : QStringLiteral("none"));
                }
                // Gives other work on the main queue a turn between batches.
                co_await dispatch::taskSleep(kCaptureBatchPause);
            }
        });
}

} // namespace velmor
