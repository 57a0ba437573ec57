// A session's cached pictures fitted to its cards, all on worker queues. The page the panel opens on
// is fitted before the panel is drawn (the main thread waits for it); the other cards show their
// cached picture while the workers fit them, and the fits replace it on the main queue. A picture
// fitted before from the same cached picture, window size and canvas is taken again at once instead
// of being fitted anew; where the cache keeps its pictures on disk, the opening page's pictures
// fitted before from the picture stored now are taken without reading that picture again.

#include "switcher/AppWindowSwitcher.h"

#include "services/SwitcherSettings.h"
#include "thumbnails/ImageFit.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>

namespace velmor {

namespace {

// The other pages' fits go to the workers in batches of this many, one job each.
constexpr size_t kFitBatchSize = 8;

// One cached picture to fit and where it was shown.
struct PendingFit {
    size_t index = 0;
    AXWindowInfo card;
    QImage cached;
    FittedThumbnailMemo::Key key;
};

FittedThumbnailMemo::Key fitKey(const QImage& cached, const AXWindowInfo& card, double height, double scale,
                                const QString& fitMode, const QString& stored = {})
{
    return FittedThumbnailMemo::key(cached, thumbnailSourceSize(cached, card), height, scale, fitMode, stored);
}

// The pictures fitted side by side on worker queues, one job each, while the caller waits: the
// panel is drawn only once they are all there, and the main thread spends no time on them.
std::vector<QImage> fitSideBySide(const std::vector<PendingFit>& fits, double height, double scale,
                                  const QString& fitMode)
{
    std::vector<QImage> out(fits.size());
    if (fits.empty()) return out;
    dispatch::Group group;
    for (size_t k = 0; k < fits.size(); ++k) {
        group.enter();
        dispatch::global(dispatch::QoS::userInteractive).async([&out, &fits, &group, &fitMode, k, height, scale] {
            out[k] = fitThumbnail(fits[k].cached, fits[k].card, height, scale, fitMode);
            group.leave();
        });
    }
    group.wait();
    return out;
}

struct FittedBatch {
    std::vector<PendingFit> fits;
    std::vector<QImage> fitted; // same order
};

} // namespace

std::vector<std::optional<QImage>> AppWindowSwitcher::fitCachedThumbnails(
    const std::vector<AXWindowInfo>& windows, const std::vector<std::optional<QImage>>& images) const
{
    const size_t n = std::min(windows.size(), images.size());
    std::vector<std::optional<QImage>> fitted(n);
    for (size_t i = 0; i < n; ++i)
        if (images[i]) fitted[i] = fitThumbnail(*images[i], windows[i]);
    return fitted;
}

std::vector<std::optional<QImage>> AppWindowSwitcher::storedOpeningFits(const std::vector<AXWindowInfo>& windows)
{
    std::vector<std::optional<QImage>> known(windows.size());
    if (!SwitcherSettings::thumbnailCacheToDisk()) return known;
    const auto [start, end] = openingPageRange(windows.size());
    const double height = currentThumbHeight;
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    for (size_t i = start; i < end; ++i)
        if (const std::optional<QString> stored = SwitcherThumbnailCache::storedPictureVersion(windows[i]))
            known[i] = fittedThumbnailMemo.findStored(windows[i].windowID, *stored, windowServerSize(windows[i]), height,
                                                      scale, fitMode);
    return known;
}

std::vector<std::optional<QImage>> AppWindowSwitcher::fitOpeningPageThumbnails(
    const std::vector<AXWindowInfo>& windows, const std::vector<std::optional<QImage>>& images,
    std::vector<size_t>& fittedLater, const std::vector<std::optional<QImage>>& known)
{
    const size_t n = std::min(windows.size(), images.size());
    const auto [start, end] = openingPageRange(n);
    const double height = currentThumbHeight;
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    std::vector<std::optional<QImage>> fitted(images.begin(), images.begin() + ptrdiff_t(n));
    std::vector<PendingFit> now;
    const bool toDisk = SwitcherSettings::thumbnailCacheToDisk();
    for (size_t i = 0; i < n; ++i) {
        if (i < known.size() && known[i]) {
            fitted[i] = known[i];
            continue;
        }
        if (!fitted[i]) continue;
        // What it was read from, so that the next opening finds the fit without reading it.
        const QString stored =
            toDisk ? SwitcherThumbnailCache::storedPictureVersion(windows[i]).value_or(QString()) : QString();
        const FittedThumbnailMemo::Key key = fitKey(*fitted[i], windows[i], height, scale, fitMode, stored);
        if (std::optional<QImage> again = fittedThumbnailMemo.find(windows[i].windowID, key))
            fitted[i] = std::move(again);
        else if (i >= start && i < end)
            now.push_back({i, windows[i], *fitted[i], key});
        else
            fittedLater.push_back(i);
    }
    const std::vector<QImage> fits = fitSideBySide(now, height, scale, fitMode);
    const int limit = SwitcherSettings::thumbnailCacheLimit();
    for (size_t k = 0; k < now.size(); ++k) {
        fitted[now[k].index] = fits[k];
        fittedThumbnailMemo.remember(now[k].card.windowID, now[k].key, fits[k], limit);
    }
    return fitted;
}

void AppWindowSwitcher::fitThumbnailsAfterPanel(const std::vector<size_t>& indexes, int generation)
{
    if (indexes.empty()) return;
    // Fitted as they would have been now: the same canvas, scale and fit mode.
    const double height = currentThumbHeight;
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    auto weak = weakSelf();
    for (size_t from = 0; from < indexes.size(); from += kFitBatchSize) {
        auto batch = std::make_shared<FittedBatch>();
        for (size_t k = from; k < std::min(from + kFitBatchSize, indexes.size()); ++k) {
            const size_t i = indexes[k];
            const QImage& cached = *currentThumbnails[i];
            batch->fits.push_back({i, currentWindows[i], cached, fitKey(cached, currentWindows[i], height, scale, fitMode)});
        }
        dispatch::global(dispatch::QoS::userInitiated).async([weak, generation, batch, height, scale, fitMode] {
            for (const PendingFit& p : batch->fits)
                batch->fitted.push_back(velmor::fitThumbnail(p.cached, p.card, height, scale, fitMode));
            dispatch::main().async([weak, generation, batch] {
                AppWindowSwitcher* s = alive(weak);
                if (!s || s->sessionGeneration != generation) return;
                const int limit = SwitcherSettings::thumbnailCacheLimit();
                for (size_t k = 0; k < batch->fits.size(); ++k) {
                    const PendingFit& p = batch->fits[k];
                    if (p.index >= s->currentWindows.size() || p.index >= s->currentThumbnails.size()) continue;
                    std::optional<QImage>& shown = s->currentThumbnails[p.index];
                    // A card list that changed meanwhile, or a picture that came since, stays as it is.
                    if (s->currentWindows[p.index].windowID != p.card.windowID || !shown ||
                        shown->cacheKey() != p.cached.cacheKey())
                        continue;
                    shown = batch->fitted[k];
                    s->fittedThumbnailMemo.remember(p.card.windowID, p.key, batch->fitted[k], limit);
                }
            });
        });
    }
}

} // namespace velmor
