// Cards that still lack a picture after a new window list reached the open panel: with the disk
// cache on, the off-page ones go into the cache one window at a time and the on-page ones are
// captured as one batch that fills the empty cards; with it off, one batch for all. Every task
// removes its own key from missingThumbnailCaptureTasks when it ends. With the live refresh off,
// the cards of windows that changed are captured again on demand, in the same task list.

#include "switcher/ThumbnailCapture.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QUuid>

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

// Returns true when the cache holds a valid picture of the window at the end, whether it was there
// already or captured now. The claim taken through acquireStaticCaptureOwnership keeps other
// captures off the window, so each way out after it has to call release() first; otherwise later
// static captures of this window would wait until their time limit and give up.
Async<bool> ThumbnailCapture::captureWindowThumbnail(AXWindowInfo window, CaptureRequester by)
{
    if (SwitcherThumbnailCache::hasValidThumbnail(window)) co_return true;
    // No token means the task was cancelled or the wait ran out. Nothing is claimed in either
    // case, so there is nothing to release here.
    const std::optional<QUuid> token = co_await acquireStaticCaptureOwnership(window.windowID);
    if (!token) co_return false;
    auto release = [this, &window, &token] {
        releaseThumbnailCaptureOwnership(window.windowID, *token, CaptureOwnerKind::staticCapture);
    };
    // Another capture may have stored the window while this one waited.
    if (SwitcherThumbnailCache::hasValidThumbnail(window)) {
        release();
        co_return true;
    }
    const std::vector<AXWindowInfo> one{window};
    traceBatch(by, one, std::nullopt, CaptureQuality::setting, true, true);
    const Images images = co_await captureThumbnails(one, true, false, std::nullopt, CaptureQuality::setting);
    // Cancellation is checked after the wait because the capture may still deliver a picture to a
    // cancelled task; that picture is dropped, not stored.
    if (dispatch::isTaskCancelled() || images.empty() || !images[0]) {
        release();
        co_return false;
    }
    SwitcherThumbnailCache::store(*images[0], window);
    fitStoredForNextOpening(*images[0], window);
    // Turns the callback of the disk writer into something the coroutine can wait for. The claim
    // stays held meanwhile, so a capture waiting for this window looks into the cache only once
    // the writes have ended.
    auto wait = [](Continuation<void> c) { SwitcherThumbnailCache::waitForDiskWritesAsync([c] { c.resume(); }); };
    co_await dispatch::withContinuation<void>(wait);
    // The store may have refused the picture (blank, a limit of 0) or its file may have failed.
    const bool valid = SwitcherThumbnailCache::hasValidThumbnail(window);
    release();
    co_return valid;
}

// Captures one window after the other and counts those that end up valid in the cache, so a window
// that was cached beforehand counts too: with three windows, one cached, one captured and one
// failed, the result is 2. Without the screen recording permission it returns 0 before touching
// the list, and a cancel ends it between windows with the count so far.
Async<int> ThumbnailCapture::captureWindowsSequentially(std::vector<AXWindowInfo> windows, CaptureRequester by)
{
    if (askForScreenRecordingIfMissing()) co_return 0;
    int count = 0;
    for (const AXWindowInfo& w : windows) {
        if (dispatch::isTaskCancelled()) break;
        if (co_await captureWindowThumbnail(w, by)) ++count;
    }
    co_return count;
}

void ThumbnailCapture::captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs)
{
    std::vector<AXWindowInfo> missing;
    for (const AXWindowInfo& card : host.cards())
        if (!knownWindowIDs.count(card.windowID)) missing.push_back(card);
    // Traced before the empty check, so a call that finds nothing to do leaves its entry as well.
    traceEntry(QStringLiteral("captureMissingThumbnails"), [&] {
        ValueArray wids;
        for (const AXWindowInfo& card : missing) wids.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}};
    });
    if (missing.empty()) return;

    auto weak = Weak(self);
    const QString name = QStringLiteral("missingThumbnailCaptureTasks");
    if (SwitcherSettings::thumbnailCacheToDisk()) {
        const SwitcherPageLayout pages = host.pageLayout();
        const int count = int(host.cards().size());
        // Both ends are cut to the number of cards, so a short last page or a page index past the
        // end gives a smaller or empty range, not an index outside the list. With 11 cards, 8 per
        // page and page 1, the page is cards 8 to 10 (start 8, end 11).
        const int start = std::min(pages.currentPage * pages.cardsPerPage, count);
        const int end = std::min(start + pages.cardsPerPage, count);
        std::set<uint32_t> onPage;
        for (int i = start; i < end; ++i) onPage.insert(host.cards()[size_t(i)].windowID);
        std::vector<AXWindowInfo> offPage;
        std::vector<AXWindowInfo> pageMissing;
        for (const AXWindowInfo& card : missing) (onPage.count(card.windowID) ? pageMissing : offPage).push_back(card);
        if (!offPage.empty()) {
            // The key exists before the task does, because the body captures it to remove its own
            // entry from the map.
            const QUuid id = QUuid::createUuid();
            missingThumbnailCaptureTasks[id] =
                startCaptureTask(name, TaskPriority::low, [weak, id, offPage]() -> Async<void> {
                    // The body holds only a weak reference and resolves it again after each wait,
                    // since the ThumbnailCapture may be gone by then. In that case its task map is
                    // gone too and needs no erase.
                    if (!alive(weak)) co_return;
                    for (const AXWindowInfo& w : offPage) {
                        ThumbnailCapture* s = alive(weak);
                        if (!s) co_return;
                        // Leaves the loop instead of returning, so that a cancelled task still
                        // reaches the erase below.
                        if (dispatch::isTaskCancelled()) break;
                        if (s->askForScreenRecordingIfMissing()) continue;
                        co_await s->captureWindowThumbnail(w); // fills the cache only
                    }
                    if (ThumbnailCapture* s = alive(weak)) s->missingThumbnailCaptureTasks.erase(id);
                });
        }
        // The off-page windows are in the hands of their own task now; from here on missing means
        // the current page only, and the batch below is shared with the case without a disk cache.
        if (pageMissing.empty()) return;
        missing = std::move(pageMissing);
    }

    const QUuid id = QUuid::createUuid();
    // Remembered so that the batch can tell, after its capture, whether the cards still belong to
    // the session it was started for.
    const int generation = host.sessionGeneration();
    missingThumbnailCaptureTasks[id] =
        startCaptureTask(name, std::nullopt, [weak, id, missing, generation]() -> Async<void> {
            ThumbnailCapture* s = alive(weak);
            if (!s) co_return;
            const Images images = co_await s->captureImages(missing, std::nullopt, CaptureQuality::setting, true, true,
                                                            CaptureRequester::missingBatch);
            // The pointer from before the wait must not be used again, so it is resolved anew
            // here.
            if (!(s = alive(weak))) co_return;
            // Pictures of an ended session are not shown. The erase does no harm when
            // cancelAllCaptureTasks has emptied the map already: erasing an absent key does
            // nothing.
            if (dispatch::isTaskCancelled() || s->host.sessionGeneration() != generation) {
                s->missingThumbnailCaptureTasks.erase(id);
                co_return;
            }
            // Only empty cards are filled: a card that got its picture from another stage keeps it.
            std::map<uint32_t, size_t> cardAt;
            // Positions are looked up now, not before the capture, because cards may have moved or
            // gone in the meantime. If a window has several cards, emplace keeps the first one's
            // index.
            for (size_t i = 0; i < s->host.cards().size(); ++i) cardAt.emplace(s->host.cards()[i].windowID, i);
            std::vector<AXWindowInfo> filled;
            for (size_t k = 0; k < missing.size() && k < images.size(); ++k) {
                if (!images[k]) continue;
                const auto found = cardAt.find(missing[k].windowID);
                // Skips a window whose card has gone, and a card that has no slot in the thumbnail
                // list.
                if (found == cardAt.end() || found->second >= s->host.thumbnails().size()) continue;
                if (s->host.thumbnails()[found->second]) continue;
                s->host.setThumbnail(found->second, images[k]);
                filled.push_back(missing[k]);
            }
            // One refresh serves the whole batch. It runs while the arguments are evaluated, and
            // the word it returns ends up in the trace.
            if (!filled.empty() && s->host.hasPanel())
                s->traceApplied(CaptureRequester::missingBatch, filled, false, s->refreshAfterCapturedImages());
            s->missingThumbnailCaptureTasks.erase(id);
        });
}

// Replaces the pictures of the given windows while the panel is open and the live mode is off;
// otherwise it only leaves a trace entry. Minimized windows and those of hidden apps are left out
// and keep the picture they have.
void ThumbnailCapture::recaptureThumbnails(const std::set<uint32_t>& windowIDs)
{
    traceEntry(QStringLiteral("recaptureThumbnails"), [&] {
        platform::ValueArray wids;
        for (uint32_t wid : windowIDs) wids.push_back(Value(int64_t(wid)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}};
    });
    if (host.liveThumbnailMode() != LiveThumbnailMode::off || !host.hasPanel()) return;
    std::vector<AXWindowInfo> cards;
    for (const AXWindowInfo& card : host.cards())
        if (windowIDs.contains(card.windowID) && !card.isMinimized && !card.isAppHidden) cards.push_back(card);
    if (cards.empty()) return;

    const QUuid id = QUuid::createUuid();
    const int generation = host.sessionGeneration();
    // Read once here, so the capture uses the scale that held when it was requested, even if the
    // task runs later.
    const double pixelScale = thumbnailScale();
    auto weak = Weak(self);
    // Started without startCaptureTask, so no started or finished entry is traced, but being in
    // the same map it is still reached by cancelAllCaptureTasks.
    missingThumbnailCaptureTasks[id] = dispatch::Task<void>::start(
        dispatch::main(), std::nullopt, [weak, id, cards, generation, pixelScale]() -> Async<void> {
            ThumbnailCapture* s = alive(weak);
            if (!s) co_return;
            // The cache is passed by in both directions: a stored picture would defeat the
            // recapture, and the new one goes to the card only. Ownership is still claimed inside
            // captureImages.
            const Images images =
                co_await s->captureImages(cards, pixelScale, CaptureQuality::setting, false, false, CaptureRequester::recapture);
            s = alive(weak);
            if (!s) co_return;
            if (!s->isSessionCurrent(generation)) {
                s->missingThumbnailCaptureTasks.erase(id);
                co_return;
            }
            std::vector<AXWindowInfo> stored;
            for (size_t i = 0; i < cards.size() && i < images.size(); ++i) {
                // A window that received a live frame during the capture keeps that one.
                if (!images[i] || s->host.hasLiveFrame(cards[i].windowID)) continue;
                // Searched among the present cards, since the order may have changed during the
                // wait; an app hidden since then is passed over.
                const auto card = std::find_if(s->host.cards().begin(), s->host.cards().end(), [&](const AXWindowInfo& c) {
                    return c.windowID == cards[i].windowID && !c.isAppHidden;
                });
                if (card == s->host.cards().end()) continue;
                const size_t index = size_t(card - s->host.cards().begin());
                if (index >= s->host.thumbnails().size()) continue;
                // Overwrites whatever the card shows, unlike the batch for missing pictures, which
                // fills empty cards only.
                s->host.setThumbnail(index, images[i]);
                stored.push_back(cards[i]);
            }
            if (!stored.empty())
                traceApplied(CaptureRequester::recapture, stored, true, s->refreshAfterCapturedImages());
            s->missingThumbnailCaptureTasks.erase(id);
        });
}

} // namespace velmor
