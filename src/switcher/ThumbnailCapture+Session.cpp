// A session's pictures in stages: the cached ones first, a fast low-quality capture of the visible
// page, then (ThumbnailCapture+Upgrade) the chosen quality, and meanwhile a paced fast
// capture of the other pages. Every task carries the session generation it was started for and
// checks, before it touches the cards, that the panel is still open, the generation has not moved
// and it was not cancelled.

#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ScreenCaptureAccess.h"
#include "services/AppPermission.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherCaptureTrace.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>
#include <set>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using dispatch::TaskPriority;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using Images = ThumbnailCapture::Images;

namespace {

// Window IDs in list order, duplicates included, in the form the trace entries take.
Value widsValue(const std::vector<AXWindowInfo>& windows)
{
    ValueArray out;
    for (const AXWindowInfo& w : windows) out.push_back(Value(int64_t(w.windowID)));
    return Value(out);
}

QString qualityName(CaptureQuality quality)
{
    switch (quality) {
    case CaptureQuality::low: return QStringLiteral("low");
    case CaptureQuality::medium: return QStringLiteral("medium");
    case CaptureQuality::high: return QStringLiteral("high");
    case CaptureQuality::setting: return QStringLiteral("setting");
    }
    // Reached only by a value outside the enumerators; it is then traced like setting.
    return QStringLiteral("setting");
}

} // namespace

ThumbnailCapture::ThumbnailCapture(Host& host)
    : host(host)
{
}

ThumbnailCapture::~ThumbnailCapture() = default;

// Makes the callback of the cache awaitable. The lambda refers to cards in the coroutine's own
// frame, which stays alive while it is suspended. Callers match the result to the cards by
// position, with an empty entry where the cache had nothing.
Async<Images> ThumbnailCapture::loadCachedImages(std::vector<AXWindowInfo> cards)
{
    auto load = [&cards](Continuation<Images> c) {
        SwitcherThumbnailCache::images(cards, [c](Images images) { c.resume(std::move(images)); });
    };
    co_return co_await dispatch::withContinuation<Images>(load);
}

// The word that stands for the requester in the batch and applied trace entries, so both can be
// matched up by it.
QString rawValue(ThumbnailCapture::CaptureRequester by)
{
    using R = ThumbnailCapture::CaptureRequester;
    switch (by) {
    case R::progressive: return QStringLiteral("progressive");
    case R::idle: return QStringLiteral("idle");
    case R::onDemand: return QStringLiteral("onDemand");
    case R::upgrade: return QStringLiteral("upgrade");
    case R::preload: return QStringLiteral("preload");
    case R::missingBatch: return QStringLiteral("missingBatch");
    case R::missingWindow: return QStringLiteral("missingWindow");
    case R::recapture: return QStringLiteral("recapture");
    case R::prewarm: return QStringLiteral("prewarm");
    case R::newWindow: return QStringLiteral("newWindow");
    case R::live: return QStringLiteral("live");
    case R::redrawn: return QStringLiteral("redrawn");
    }
    return QStringLiteral("progressive");
}

// Records what was asked for, not what came of it: captureImages calls it before the permission
// and cache checks, so a batch that captures nothing shows up too. A missing pixel scale is
// written as an empty value.
void ThumbnailCapture::traceBatch(CaptureRequester by, const std::vector<AXWindowInfo>& windows,
                                   std::optional<double> pixelScale, CaptureQuality quality, bool storeInCache,
                                   bool useCache)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("batch"), [&] {
        return ValueDict{{QStringLiteral("by"), Value(rawValue(by))},
                         {QStringLiteral("wids"), widsValue(windows)},
                         {QStringLiteral("pixelScale"), pixelScale ? Value(*pixelScale) : Value()},
                         {QStringLiteral("quality"), Value(qualityName(quality))},
                         {QStringLiteral("store"), Value(storeInCache)},
                         {QStringLiteral("useCache"), Value(useCache)}};
    });
}

void ThumbnailCapture::traceCaptureTask(const QString& name, const QString& state, ValueDict extra)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("task"), [&] {
        // insert_or_assign lets the name and state given here win over entries of the same key in
        // extra.
        extra.insert_or_assign(QStringLiteral("name"), Value(name));
        extra.insert_or_assign(QStringLiteral("state"), Value(state));
        return extra;
    });
}

// Runs body as a task on main between two trace entries. Finished means only that body returned
// without the task being cancelled; a body that left early because its session was over counts as
// finished as well. A cancelled task gets its entry from cancelCaptureTask instead.
dispatch::TaskHandle ThumbnailCapture::startCaptureTask(const QString& name, std::optional<TaskPriority> priority,
                                               std::function<Async<void>()> body)
{
    traceCaptureTask(name, QStringLiteral("started"));
    return dispatch::Task<void>::start(dispatch::main(), priority, [name, body = std::move(body)]() -> Async<void> {
        co_await body();
        if (!dispatch::isTaskCancelled()) traceCaptureTask(name, QStringLiteral("finished"));
    });
}

// Accepts an empty handle and does nothing for a task that has ended or was cancelled before, so a
// task is traced as cancelled at most once. Cancelling only sets the mark: the body runs on until
// it checks isTaskCancelled, which is why the bodies here check it after their waits.
void ThumbnailCapture::cancelCaptureTask(const QString& name, const dispatch::TaskHandle& task)
{
    if (!task || task.isFinished() || task.isCancelled()) return;
    task.cancel();
    traceCaptureTask(name, QStringLiteral("cancelled"));
}

// Stops the stage tasks and those in missingThumbnailCaptureTasks, and forgets the windows waiting
// for a preload. Early reads survive only if they belong to the generation passed in: with 7 given
// and reads made for 7 they stay, while with 8 given, or no argument, they are dropped.
void ThumbnailCapture::cancelAllCaptureTasks(std::optional<int> keepingEarlyReadsOf)
{
    traceEntry(QStringLiteral("cancelAllCaptureTasks"));
    const std::pair<const char*, dispatch::TaskHandle*> fields[] = {
        {"progressiveCaptureTask", &progressiveCaptureTask},   {"idleCaptureTask", &idleCaptureTask},
        {"onDemandCaptureTask", &onDemandCaptureTask},         {"qualityUpgradeCaptureTask", &qualityUpgradeCaptureTask},
        {"targetQualityPreloadTask", &targetQualityPreloadTask},
    };
    for (const auto& [name, task] : fields) {
        cancelCaptureTask(QString::fromLatin1(name), *task);
        *task = dispatch::TaskHandle();
    }
    for (const auto& [id, task] : missingThumbnailCaptureTasks) cancelCaptureTask(QStringLiteral("missingThumbnailCaptureTasks"), task);
    // The cancelled tasks may still try to erase their keys later, which finds nothing and changes
    // nothing.
    missingThumbnailCaptureTasks.clear();
    pendingTargetQualityPreloadWindows.clear();
    if (!keepingEarlyReadsOf || earlyReadsGeneration != keepingEarlyReadsOf) dropEarlyReads();
}

void ThumbnailCapture::cancelOnDemandCapture()
{
    cancelCaptureTask(QStringLiteral("onDemandCaptureTask"), onDemandCaptureTask);
    onDemandCaptureTask = dispatch::TaskHandle();
}

// Returns true when the permission is missing, and the caller then captures nothing. This holds
// even if the system prompt was requested just now, because the user's answer is not awaited.
// consumeSystemPrompt decides whether this call may show the prompt.
bool ThumbnailCapture::askForScreenRecordingIfMissing()
{
    if (capture::preflightScreenCaptureAccess()) return false;
    if (permissions::consumeSystemPrompt(AppPermission::screenRecording)) capture::requestScreenCaptureAccess();
    return true;
}

// Gets one picture per window, from the cache where allowed and by capture for the rest. The
// result is as long as windows and keeps its order, with an empty entry where no picture was
// obtained. It can come back partly filled after a cancel or an ownership timeout, so callers must
// check each entry and the state of their session.
Async<Images> ThumbnailCapture::captureImages(std::vector<AXWindowInfo> windows, std::optional<double> pixelScale,
                                               CaptureQuality quality, bool storeInCache, bool useCache,
                                               CaptureRequester by)
{
    traceBatch(by, windows, pixelScale, quality, storeInCache, useCache);
    Images result(windows.size());
    if (askForScreenRecordingIfMissing()) co_return result;
    // A page with nothing missing goes straight on to its upgrade, not through a worker's turn.
    if (windows.empty()) co_return result;

    // Holds positions in windows, not window IDs, so that each picture finds its way back to the
    // right place in result however short the list becomes.
    std::vector<size_t> missing(windows.size());
    for (size_t i = 0; i < missing.size(); ++i) missing[i] = i;

    // Fills the positions the cache could serve and drops them from the missing list.
    auto takeCached = [&](const std::vector<size_t>& positions, const Images& cached) {
        // Collected apart because positions refers to missing itself, which must not change during
        // the loop. With three windows and hits for the first and third, missing goes from {0, 1,
        // 2} to {1}; in the second round cached[0] then belongs to window 1.
        std::vector<size_t> still;
        ValueArray hits;
        for (size_t k = 0; k < positions.size(); ++k) {
            // A stored picture whose window was drawn on since it was taken is captured again.
            if (k < cached.size() && cached[k] && SwitcherThumbnailCache::hasValidThumbnail(windows[positions[k]])) {
                result[positions[k]] = fitCachedThumbnail(*cached[k]);
                hits.push_back(Value(int64_t(windows[positions[k]].windowID)));
            } else {
                still.push_back(positions[k]);
            }
        }
        if (!hits.empty())
            SwitcherCaptureTrace::shared().trace(QStringLiteral("cacheHit"),
                                                 [&] { return ValueDict{{QStringLiteral("wids"), Value(hits)}}; });
        missing = std::move(still);
    };
    // The windows at the given positions in the same order, so that entry k of what comes back
    // belongs to positions[k].
    auto cardsAt = [&](const std::vector<size_t>& positions) {
        std::vector<AXWindowInfo> out;
        for (size_t i : positions) out.push_back(windows[i]);
        return out;
    };

    if (useCache) {
        const Images cached = co_await loadCachedImages(windows);
        // No claim has been taken yet, so leaving here needs no release.
        if (dispatch::isTaskCancelled()) co_return result;
        takeCached(missing, cached);
    }
    if (missing.empty()) co_return result;

    std::vector<uint32_t> wids;
    for (size_t i : missing) wids.push_back(windows[i].windowID);
    // Several entries may stand for one window, and each window needs one claim only: {7, 3, 7}
    // becomes {3, 7}.
    std::sort(wids.begin(), wids.end());
    wids.erase(std::unique(wids.begin(), wids.end()), wids.end());
    const std::optional<std::vector<std::pair<uint32_t, QUuid>>> claims = co_await acquireStaticCaptureOwnerships(wids);
    // The wait was cancelled or ran out. Whatever the cache supplied is still returned; the other
    // entries stay empty.
    if (!claims) co_return result;
    // From here on each return has to call this first, or the windows stay claimed and later
    // static captures of them time out.
    auto releaseClaims = [this, &claims] {
        for (const auto& [wid, token] : *claims) releaseThumbnailCaptureOwnership(wid, token, CaptureOwnerKind::staticCapture);
    };

    if (useCache) {
        // The capture that held a window may have stored it meanwhile.
        const std::vector<AXWindowInfo> again = cardsAt(missing);
        const Images cached = co_await loadCachedImages(again);
        if (dispatch::isTaskCancelled()) {
            releaseClaims();
            co_return result;
        }
        takeCached(missing, cached);
        if (missing.empty()) {
            releaseClaims();
            co_return result;
        }
    }

    const std::vector<AXWindowInfo> toCapture = cardsAt(missing);
    const Images fresh = co_await captureThumbnails(toCapture, true, false, pixelScale, quality);
    // Fresh pictures of a cancelled batch are thrown away: they reach neither the result nor the
    // cache.
    if (dispatch::isTaskCancelled()) {
        releaseClaims();
        co_return result;
    }
    for (size_t k = 0; k < missing.size() && k < fresh.size(); ++k) {
        if (!fresh[k]) continue;
        // Entry k of fresh belongs to position missing[k]: with missing {1, 4}, fresh[1] goes to
        // result[4].
        result[missing[k]] = fresh[k];
        // The picture is returned even when it must not be stored, as with the fast passes, whose
        // low quality is meant for the open panel only.
        if (!storeInCache) continue;
        SwitcherThumbnailCache::store(*fresh[k], windows[missing[k]]);
        fitStoredForNextOpening(*fresh[k], windows[missing[k]]);
    }
    // Released after the store, so a capture that was waiting for one of these windows finds the
    // picture when it looks into the cache again.
    releaseClaims();
    co_return result;
}

// The windows before the page, then those after it, cut to the limit from the settings. With 20
// windows, a page from 8 to 16 and a limit of 10, the 12 others are 0 to 7 and 16 to 19, of which
// 0 to 7, 16 and 17 remain. Without a limit all are kept, and a limit of 0 or less leaves none.
std::vector<AXWindowInfo> ThumbnailCapture::offPageWindows(const std::vector<AXWindowInfo>& windows, int pageStart,
                                                            int pageEnd) const
{
    const int count = int(windows.size());
    pageStart = std::clamp(pageStart, 0, count);
    // Uses the start already clamped above, so the end cannot lie before it and both iterator
    // ranges below stay valid.
    pageEnd = std::clamp(pageEnd, pageStart, count);
    std::vector<AXWindowInfo> out(windows.begin(), windows.begin() + pageStart);
    out.insert(out.end(), windows.begin() + pageEnd, windows.end());
    if (const std::optional<int> limit = SwitcherSettings::idleThumbnailCaptureLimit(); limit && int(out.size()) > *limit)
        out.resize(size_t(std::max(0, *limit)));
    return out;
}

// Puts pictures on the cards by window ID, so cards that moved since the capture began still get
// their own, and windows without a card are ignored. Returns whether a card was set, which decides
// if a refresh is due. Without overwrite, a card that has a picture keeps it.
bool ThumbnailCapture::applyCapturedImages(const std::vector<AXWindowInfo>& windows, const Images& images,
                                            bool overwrite)
{
    std::map<uint32_t, QImage> byWindow;
    for (size_t i = 0; i < windows.size() && i < images.size(); ++i)
        if (images[i]) byWindow.emplace(windows[i].windowID, *images[i]); // the first image of a window wins
    bool changed = false;
    for (size_t i = 0; i < host.cards().size() && i < host.thumbnails().size(); ++i) {
        const auto found = byWindow.find(host.cards()[i].windowID);
        if (found == byWindow.end()) continue;
        if (!overwrite && host.thumbnails()[i]) continue;
        host.setThumbnail(i, found->second);
        changed = true;
    }
    return changed;
}

// Brings the changed thumbnails onto the panel and returns a word for the trace that tells what
// was done: nothing without a panel, put off while windows are being closed, or an immediate
// reload.
QString ThumbnailCapture::refreshAfterCapturedImages()
{
    if (!host.hasPanel()) return QStringLiteral("none");
    if (host.isCloseWorkInFlight()) {
        // The close code refreshes the panel once its batch is over.
        host.deferThumbnailViewRefresh();
        return QStringLiteral("deferred");
    }
    host.reloadSwitcherContent();
    return QStringLiteral("reload");
}

void ThumbnailCapture::traceApplied(CaptureRequester by, const std::vector<AXWindowInfo>& windows, bool overwrite,
                                     const QString& refresh)
{
    SwitcherCaptureTrace::shared().trace(QStringLiteral("applied"), [&] {
        return ValueDict{{QStringLiteral("by"), Value(rawValue(by))},
                         {QStringLiteral("wids"), widsValue(windows)},
                         {QStringLiteral("overwrite"), Value(overwrite)},
                         {QStringLiteral("refresh"), Value(refresh)}};
    });
}

// Refreshes and traces only if a card changed, so a batch that came back empty or too late costs
// no reload. The traced windows are the whole batch, not just those whose card was set.
void ThumbnailCapture::applyCapturedImagesAndRefresh(CaptureRequester by, const std::vector<AXWindowInfo>& windows,
                                                      const Images& images, bool overwrite)
{
    if (!applyCapturedImages(windows, images, overwrite)) return;
    traceApplied(by, windows, overwrite, refreshAfterCapturedImages());
}

// To be asked again after each wait, as the panel, the generation and the cancel mark of the
// running task can all change during one.
bool ThumbnailCapture::isSessionCurrent(int generation) const
{
    return host.hasPanel() && host.sessionGeneration() == generation && !dispatch::isTaskCancelled();
}

// Starts the stages for a newly shown list: it sorts the windows into page and off-page ones, then
// lets one task capture the page quickly, start the upgrade and finally start the idle pass. The
// windows are copied into the task, so later changes to the caller's list do not affect it.
void ThumbnailCapture::startProgressiveCapture(const std::vector<AXWindowInfo>& windows, int generation)
{
    traceEntry(QStringLiteral("startProgressiveCapture"), [&] {
        return ValueDict{{QStringLiteral("wids"), widsValue(windows)}, {QStringLiteral("generation"), Value(generation)}};
    });
    // Has to come first, as it also clears the preload list that is filled below. Passing the
    // generation keeps early reads already made for this same session.
    cancelAllCaptureTasks(generation);
    const SwitcherPageLayout pages = host.pageLayout();
    const int count = int(windows.size());
    // Cut to the list, so the last page may be short: with 19 windows, 8 per page and page 2, it
    // runs from 16 to 19 and holds three windows.
    const int pageStart = std::min(pages.currentPage * pages.cardsPerPage, count);
    const int pageEnd = std::min(pageStart + pages.cardsPerPage, count);
    const std::vector<AXWindowInfo> pageWindows(windows.begin() + pageStart, windows.begin() + pageEnd);
    // A card that opened with a stored picture drawn on since keeps it until the quality upgrade,
    // which captures it first thing at the chosen quality: a fast pass would not replace it.
    std::vector<AXWindowInfo> pageMissing;
    for (const AXWindowInfo& w : pageWindows)
        if (!SwitcherThumbnailCache::hasShowableThumbnail(w)) pageMissing.push_back(w);
    const std::vector<AXWindowInfo> offPage = offPageWindows(windows, pageStart, pageEnd);
    std::vector<AXWindowInfo> offPageMissing;
    for (const AXWindowInfo& w : offPage)
        if (!SwitcherThumbnailCache::hasValidThumbnail(w)) offPageMissing.push_back(w);
    // All off-page windows within the limit, including those with a valid picture, whereas the
    // idle pass below gets only the ones without.
    pendingTargetQualityPreloadWindows = offPage;

    auto weak = Weak(self);
    progressiveCaptureTask = startCaptureTask(
        QStringLiteral("progressiveCaptureTask"), std::nullopt,
        [weak, generation, pageWindows, pageMissing, offPageMissing]() -> Async<void> {
            ThumbnailCapture* s = alive(weak);
            if (!s) co_return;
            // Where no map started them.
            if (s->isSessionCurrent(generation)) s->startEarlyReads(pageWindows, generation);
            // Cached pictures may serve the page, but the low-quality ones are not stored, so they
            // cannot take the place of one at the chosen quality.
            const Images images =
                co_await s->captureImages(pageMissing, 1.0, CaptureQuality::low, false, true, CaptureRequester::progressive);
            s = alive(weak);
            if (!s || !s->isSessionCurrent(generation)) co_return;
            // Without overwrite, since a card may have received a better picture while this
            // capture ran.
            s->applyCapturedImagesAndRefresh(CaptureRequester::progressive, pageMissing, images, false);
            if (offPageMissing.empty()) s->idleCaptureTask = dispatch::TaskHandle();
            // Gets the whole page, not just pageMissing, because cards that opened with an
            // outdated stored picture are waiting for it. It is started ahead of the idle pass,
            // which also runs at low priority.
            s->startQualityUpgrade(pageWindows, generation);
            if (!offPageMissing.empty()) s->startIdleCapture(offPageMissing, generation);
        });
}

// Captures the off-page windows in batches with a pause after each, so that the work is spread out
// and a cancel takes effect between batches. If the batch size were 4, ten windows would go as 4,
// 4 and 2.
void ThumbnailCapture::startIdleCapture(const std::vector<AXWindowInfo>& windows, int generation)
{
    if (!isSessionCurrent(generation)) return;
    auto weak = Weak(self);
    idleCaptureTask = startCaptureTask(
        QStringLiteral("idleCaptureTask"), TaskPriority::low, [weak, windows, generation]() -> Async<void> {
            if (!alive(weak)) co_return;
            for (size_t next = 0; next < windows.size();) {
                if (dispatch::isTaskCancelled()) co_return;
                const size_t end = std::min(next + kCaptureBatchSize, windows.size());
                const std::vector<AXWindowInfo> batch(windows.begin() + long(next), windows.begin() + long(end));
                next = end;
                // Resolved anew in each round, because the pause of the round before gave the
                // object time to go away.
                ThumbnailCapture* s = alive(weak);
                if (!s) co_return;
                const Images images =
                    co_await s->captureImages(batch, 1.0, CaptureQuality::low, false, true, CaptureRequester::idle);
                co_await dispatch::taskSleep(kCaptureBatchPause); // a cancel ends the pause early
                // The pictures are applied only after the pause, so one that was cut short by a
                // cancel must not lead on to the cards.
                if (dispatch::isTaskCancelled()) co_return;
                s = alive(weak);
                if (!s) co_return;
                if (s->isSessionCurrent(generation))
                    s->applyCapturedImagesAndRefresh(CaptureRequester::idle, batch, images, false);
            }
            ThumbnailCapture* s = alive(weak);
            // Clears the handle only while its session is current; after that the field may
            // already hold the task of a newer session, which must not be lost.
            if (s && s->isSessionCurrent(generation)) s->idleCaptureTask = dispatch::TaskHandle();
        });
}

} // namespace velmor
