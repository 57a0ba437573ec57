// A session's cached pictures fitted to its cards, all on worker queues. The page the panel opens on
// is fitted before the panel is drawn (the main thread waits for it); the other cards show their
// cached picture while the workers fit them, and the fits replace it on the main queue. A picture
// fitted before from the same cached picture, window size and canvas is taken again at once instead
// of being fitted anew; where the cache keeps its pictures on disk, the opening page's pictures
// fitted before from the picture stored now are taken without reading that picture again. The
// main-thread entry points over the image-fit helpers read the session's thumbnail height and the
// panel's screen.

#include "switcher/ThumbnailCapture.h"

#include "platform/Diagnostics.h"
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

double ThumbnailCapture::thumbnailScale() const
{
    return thumbnailBackingScale(host.panelScreen());
}

QImage ThumbnailCapture::fitThumbnail(const QImage& image, const AXWindowInfo& card) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::fitThumbnail(image, card, host.thumbHeight(), thumbnailScale());
}

std::vector<std::optional<QImage>> ThumbnailCapture::fittedThumbnails(
    const std::vector<AXWindowInfo>& cards, const std::vector<std::optional<QImage>>& images) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::fittedThumbnails(cards, images, host.thumbHeight(), thumbnailScale());
}

QImage ThumbnailCapture::fitCachedThumbnail(const QImage& image) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    return velmor::fitCachedThumbnail(image, host.thumbHeight(), thumbnailScale());
}

PixelSize ThumbnailCapture::capturePixelSize(std::optional<double> pixelScale, double width, double height) const
{
    VELMOR_CHECK(dispatch::isMainThread(), (void)0);
    // A capture at the chosen quality holds no more pixels than its card shows: on a screen of fewer
    // pixels per point than the quality's, it is read at the card's own pixel size, one resample
    // from the window's picture, instead of at twice that and halved again by the fit.
    if (!pixelScale) pixelScale = std::min(capturePixelScale(std::nullopt), thumbnailScale());
    return velmor::capturePixelSize(pixelScale, width, height, host.thumbHeight());
}

std::pair<size_t, size_t> ThumbnailCapture::openingPageRange(size_t count) const
{
    const SwitcherPageLayout layout = host.pageLayout();
    const size_t perPage = size_t(std::max(1, layout.cardsPerPage));
    const size_t start = std::min(size_t(std::max(0, layout.currentPage)) * perPage, count);
    return {start, std::min(start + perPage, count)};
}

std::vector<std::optional<QImage>> ThumbnailCapture::fitCachedThumbnails(
    const std::vector<AXWindowInfo>& windows, const std::vector<std::optional<QImage>>& images) const
{
    const size_t n = std::min(windows.size(), images.size());
    std::vector<std::optional<QImage>> fitted(n);
    for (size_t i = 0; i < n; ++i)
        if (images[i]) fitted[i] = fitThumbnail(*images[i], windows[i]);
    return fitted;
}

std::vector<std::optional<QImage>> ThumbnailCapture::storedOpeningFits(const std::vector<AXWindowInfo>& windows)
{
    std::vector<std::optional<QImage>> known(windows.size());
    if (!SwitcherSettings::thumbnailCacheToDisk()) return known;
    const auto [start, end] = openingPageRange(windows.size());
    const double height = host.thumbHeight();
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    for (size_t i = start; i < end; ++i)
        if (const std::optional<QString> stored = SwitcherThumbnailCache::storedPictureVersion(windows[i]))
            known[i] = fittedThumbnailMemo.findStored(windows[i].windowID, *stored, windowServerSize(windows[i]), height,
                                                      scale, fitMode);
    return known;
}

std::vector<std::optional<QImage>> ThumbnailCapture::fitOpeningPageThumbnails(
    const std::vector<AXWindowInfo>& windows, const std::vector<std::optional<QImage>>& images,
    std::vector<size_t>& fittedLater, const std::vector<std::optional<QImage>>& known)
{
    const size_t n = std::min(windows.size(), images.size());
    const auto [start, end] = openingPageRange(n);
    const double height = host.thumbHeight();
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

void ThumbnailCapture::fitStoredForNextOpening(const QImage& image, const AXWindowInfo& card)
{
    if (!SwitcherSettings::thumbnailCacheToDisk() || !fittedThumbnailMemo.holds(card.windowID)) return;
    const std::optional<QString> stored = SwitcherThumbnailCache::storedPictureVersion(card);
    if (!stored) return;
    // The pixels the stored file gives back when it is read: a PNG keeps no premultiplied alpha.
    const QImage read = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const double height = host.thumbHeight();
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    const FittedThumbnailMemo::Key key = fitKey(read, card, height, scale, fitMode, *stored);
    auto weak = Weak(self);
    dispatch::global(dispatch::QoS::utility).async([weak, read, card, key, height, scale, fitMode] {
        QImage fitted = velmor::fitThumbnail(read, card, height, scale, fitMode);
        dispatch::main().async([weak, card, key, fitted = std::move(fitted)] {
            ThumbnailCapture* s = alive(weak);
            // A picture stored since replaces this one: its fit would never be asked for.
            if (!s || SwitcherThumbnailCache::storedPictureVersion(card) != key.stored) return;
            s->fittedThumbnailMemo.remember(card.windowID, key, fitted, SwitcherSettings::thumbnailCacheLimit());
        });
    });
}

void ThumbnailCapture::fitThumbnailsAfterPanel(const std::vector<size_t>& indexes, int generation)
{
    if (indexes.empty()) return;
    // Fitted as they would have been now: the same canvas, scale and fit mode.
    const double height = host.thumbHeight();
    const double scale = thumbnailScale();
    const QString fitMode = SwitcherSettings::imageFit();
    auto weak = Weak(self);
    for (size_t from = 0; from < indexes.size(); from += kFitBatchSize) {
        auto batch = std::make_shared<FittedBatch>();
        for (size_t k = from; k < std::min(from + kFitBatchSize, indexes.size()); ++k) {
            const size_t i = indexes[k];
            const QImage& cached = *host.thumbnails()[i];
            batch->fits.push_back({i, host.cards()[i], cached, fitKey(cached, host.cards()[i], height, scale, fitMode)});
        }
        dispatch::global(dispatch::QoS::userInitiated).async([weak, generation, batch, height, scale, fitMode] {
            for (const PendingFit& p : batch->fits)
                batch->fitted.push_back(velmor::fitThumbnail(p.cached, p.card, height, scale, fitMode));
            dispatch::main().async([weak, generation, batch] {
                ThumbnailCapture* s = alive(weak);
                if (!s || s->host.sessionGeneration() != generation) return;
                const int limit = SwitcherSettings::thumbnailCacheLimit();
                for (size_t k = 0; k < batch->fits.size(); ++k) {
                    const PendingFit& p = batch->fits[k];
                    if (p.index >= s->host.cards().size() || p.index >= s->host.thumbnails().size()) continue;
                    const std::optional<QImage>& shown = s->host.thumbnails()[p.index];
                    // A card list that changed meanwhile, or a picture that came since, stays as it is.
                    if (s->host.cards()[p.index].windowID != p.card.windowID || !shown ||
                        shown->cacheKey() != p.cached.cacheKey())
                        continue;
                    s->host.setThumbnail(p.index, batch->fitted[k]);
                    s->fittedThumbnailMemo.remember(p.card.windowID, p.key, batch->fitted[k], limit);
                }
            });
        });
    }
}

} // namespace velmor
