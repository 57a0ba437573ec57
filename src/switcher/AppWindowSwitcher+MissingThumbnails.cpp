// Cards that still lack a picture after a new window list reached the open panel: with the disk
// cache on, the off-page ones go into the cache one window at a time and the on-page ones are
// captured as one batch that fills the empty cards; with it off, one batch for all. Every task
// removes its own key from missingThumbnailCaptureTasks when it ends.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/PanelWindows.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QUuid>

#include <set>

namespace velmor {

using dispatch::Async;
using dispatch::Continuation;
using dispatch::TaskPriority;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using Images = std::vector<std::optional<QImage>>;

// Makes sure the cache holds a valid thumbnail of one window and returns whether it does at the
// end. The capture runs only while this call holds the window's static capture ownership. Each
// return after taking it calls release first, so a new early return must do the same.
Async<bool> AppWindowSwitcher::captureWindowThumbnail(AXWindowInfo window, CaptureRequester by)
{
    if (SwitcherThumbnailCache::hasValidThumbnail(window)) co_return true;
    const std::optional<QUuid> token = co_await acquireStaticCaptureOwnership(window.windowID);
    if (!token) co_return false;
    // The references point at the coroutine's own copy of the window and its token, which stay
    // valid across the co_awaits below.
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
    // The empty check has to come before images[0]. A cancelled task drops even a picture that did
    // arrive.
    if (dispatch::isTaskCancelled() || images.empty() || !images[0]) {
        release();
        co_return false;
    }
    // Ownership is kept until the disk writes are over and the result is read, so a capture
    // waiting for this window looks at the cache only after this store has settled.
    SwitcherThumbnailCache::store(*images[0], window);
    auto wait = [](Continuation<void> c) { SwitcherThumbnailCache::waitForDiskWritesAsync([c] { c.resume(); }); };
    co_await dispatch::withContinuation<void>(wait);
    // The store may have refused the picture (blank, a limit of 0) or its file may have failed.
    const bool valid = SwitcherThumbnailCache::hasValidThumbnail(window);
    release();
    co_return valid;
}

// Counts the windows that end up with a valid thumbnail, including those the cache already had:
// one cached, one failed and one newly captured give 2. Cancelling keeps the count reached so far.
Async<int> AppWindowSwitcher::captureWindowsSequentially(std::vector<AXWindowInfo> windows, CaptureRequester by)
{
    if (askForScreenRecordingIfMissing()) co_return 0;
    int count = 0;
    for (const AXWindowInfo& w : windows) {
        if (dispatch::isTaskCancelled()) break;
        if (co_await captureWindowThumbnail(w, by)) ++count;
    }
    co_return count;
}

// Picks the cards by window ID alone; whether a card's slot is really empty is checked only when a
// picture is about to be placed.
void AppWindowSwitcher::captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs)
{
    std::vector<AXWindowInfo> missing;
    for (const AXWindowInfo& card : currentWindows)
        if (!knownWindowIDs.count(card.windowID)) missing.push_back(card);
    traceEntry(QStringLiteral("captureMissingThumbnails"), [&] {
        ValueArray wids;
        for (const AXWindowInfo& card : missing) wids.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}};
    });
    if (missing.empty()) return;

    auto weak = weakSelf();
    const QString name = QStringLiteral("missingThumbnailCaptureTasks");
    if (SwitcherSettings::thumbnailCacheToDisk()) {
        const SwitcherPageLayout pages = panelWindows().pageLayout();
        const int count = int(currentWindows.size());
        // Both ends are clamped to the card count: page 1 with 8 cards per page and 11 cards gives
        // 8 to 11. A page past the end gives an empty range, so every missing card then counts as
        // off-page.
        const int start = std::min(pages.currentPage * pages.cardsPerPage, count);
        const int end = std::min(start + pages.cardsPerPage, count);
        std::set<uint32_t> onPage;
        for (int i = start; i < end; ++i) onPage.insert(currentWindows[size_t(i)].windowID);
        std::vector<AXWindowInfo> offPage;
        std::vector<AXWindowInfo> pageMissing;
        for (const AXWindowInfo& card : missing) (onPage.count(card.windowID) ? pageMissing : offPage).push_back(card);
        if (!offPage.empty()) {
            const QUuid id = QUuid::createUuid();
            missingThumbnailCaptureTasks[id] =
                startCaptureTask(name, TaskPriority::low, [weak, id, offPage]() -> Async<void> {
                    if (!alive(weak)) co_return;
                    for (const AXWindowInfo& w : offPage) {
                        // Looked up again on each turn, because the switcher may have gone during
                        // the capture awaited before.
                        AppWindowSwitcher* s = alive(weak);
                        if (!s) co_return;
                        // Leaves the loop but not the task, so the key is still erased below.
                        if (dispatch::isTaskCancelled()) break;
                        if (s->askForScreenRecordingIfMissing()) continue;
                        co_await s->captureWindowThumbnail(w); // fills the cache only
                    }
                    if (AppWindowSwitcher* s = alive(weak)) s->missingThumbnailCaptureTasks.erase(id);
                });
        }
        if (pageMissing.empty()) return;
        missing = std::move(pageMissing);
    }

    const QUuid id = QUuid::createUuid();
    // Compared again after the capture, so pictures requested under one generation are not put on
    // the cards of another.
    const int generation = sessionGeneration;
    missingThumbnailCaptureTasks[id] =
        startCaptureTask(name, std::nullopt, [weak, id, missing, generation]() -> Async<void> {
            AppWindowSwitcher* s = alive(weak);
            if (!s) co_return;
            const Images images = co_await s->captureImages(missing, std::nullopt, CaptureQuality::setting, true, true,
                                                            CaptureRequester::missingBatch);
            if (!(s = alive(weak))) co_return;
            if (dispatch::isTaskCancelled() || s->sessionGeneration != generation) {
                s->missingThumbnailCaptureTasks.erase(id);
                co_return;
            }
            // Only empty cards are filled: a card that got its picture from another stage keeps it.
            std::map<uint32_t, size_t> cardAt;
            // Positions are read after the capture because the list may have changed meanwhile: a
            // window that was card 5 may now be card 3 or gone. For a repeated ID, emplace keeps
            // the first position.
            for (size_t i = 0; i < s->currentWindows.size(); ++i) cardAt.emplace(s->currentWindows[i].windowID, i);
            std::vector<AXWindowInfo> filled;
            // images[k] belongs to missing[k]; the second bound covers a result shorter than the
            // request, such as an empty one.
            for (size_t k = 0; k < missing.size() && k < images.size(); ++k) {
                if (!images[k]) continue;
                const auto found = cardAt.find(missing[k].windowID);
                if (found == cardAt.end() || found->second >= s->currentThumbnails.size()) continue;
                std::optional<QImage>& slot = s->currentThumbnails[found->second];
                if (slot) continue;
                slot = images[k];
                filled.push_back(missing[k]);
            }
            // One refresh serves the whole batch, and only if a slot was filled and there is a
            // panel to show it.
            if (!filled.empty() && s->switcherWindow())
                s->traceApplied(CaptureRequester::missingBatch, filled, false, s->refreshAfterCapturedImages());
            s->missingThumbnailCaptureTasks.erase(id);
        });
}

} // namespace velmor
