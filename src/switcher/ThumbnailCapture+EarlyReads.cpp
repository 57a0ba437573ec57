// The upgrade's first captures read ahead, together. A card that opens with a stored picture its
// window drew on since is captured again at the chosen quality first thing in the upgrade, which
// takes one window after the other, each behind a turn of the main thread. Those windows are known
// as the session opens. A single one is read at once, ahead of the panel's map, and fitted to its
// card as the panel's first paint is about to begin, so that the panel opens on its current picture.
// More are read as soon as the panel's map and its first paint are on their way to the display
// (started while that paint is drawn, they slowed it down): one read of them all on the
// window-server queue, their requests sent together, then each picture scaled and fitted to its card
// on a worker of its own; a window drawn on after the opening's reads is read then too, once per
// session. The reads done when the opening ends go onto their cards at once, so the panel's settling
// paint shows them; each one done later goes onto its card as it is done, painted then rather than at
// the upgrade's turn. The upgrade keeps its order, its claims and its trace: at its turn for a window
// it takes the read waiting for it instead of capturing, provided the window still shows what was
// read and the read was asked for as the upgrade would ask now (the canvas, scale, fit, quality and
// pixel size); otherwise it captures as it always did. A read stores nothing itself: only the
// upgrade stores, under its claim on the window.

#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ContentService.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/screens/Windowing.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "thumbnails/ThumbnailCapturePaths.h"

#include <set>

namespace velmor {

using dispatch::Async;
using dispatch::TaskPriority;

void ThumbnailCapture::beginEarlyReads(int generation)
{
    if (earlyReadsGeneration == generation) return;
    const bool openingEnded = earlyReadsShownFor == generation;
    dropEarlyReads();
    earlyReadsGeneration = generation;
    if (openingEnded) earlyReadsShownFor = generation;
}

std::vector<AXWindowInfo> ThumbnailCapture::drawnOnCards(const std::vector<AXWindowInfo>& windows) const
{
    std::vector<AXWindowInfo> drawnOn;
    std::set<uint32_t> listed;
    for (const AXWindowInfo& w : windows)
        if (!earlyReads.contains(w.windowID) && SwitcherThumbnailCache::hasShowableThumbnail(w) &&
            !SwitcherThumbnailCache::hasValidThumbnail(w) && listed.insert(w.windowID).second)
            drawnOn.push_back(w);
    return drawnOn;
}

ThumbnailCapture::EarlyRead ThumbnailCapture::earlyReadAsked(const AXWindowInfo& card, int generation) const
{
    const QSizeF bounds = ThumbnailCapturePaths::boundsSize(card);
    return EarlyRead{generation,
                     capturePixelSize(std::nullopt, bounds.width(), bounds.height()),
                     resolvedCaptureQuality(CaptureQuality::setting),
                     host.thumbHeight(),
                     thumbnailScale(),
                     SwitcherSettings::imageFit(),
                     {}};
}

ThumbnailCapture::EarlyPicture ThumbnailCapture::fitEarlyRead(const QImage& read, const AXWindowInfo& card,
                                                              const EarlyRead& asked, std::optional<uint64_t> before)
{
    EarlyPicture out{std::nullopt, {}, before};
    const std::optional<QImage> raw = ThumbnailCapturePaths::scaledRead(read, asked.size, asked.level);
    if (!raw) return out;
    if (const std::optional<uint64_t> marked = capture::markedContentGeneration(read)) out.contentGeneration = marked;
    out.rawSize = raw->size();
    QImage fitted = velmor::fitThumbnail(*raw, card, asked.thumbHeight, asked.scale, asked.fitMode);
    // Marked once, here: the card, the upgrade and the cache then share one picture, and a card
    // given it again has nothing to repaint.
    SwitcherThumbnailCache::markCapturedQuality(fitted, CaptureQuality::setting);
    SwitcherThumbnailCache::markContentGeneration(fitted, out.contentGeneration);
    out.fitted = std::move(fitted);
    return out;
}

void ThumbnailCapture::startEarlyReads(const std::vector<AXWindowInfo>& windows, int generation)
{
    beginEarlyReads(generation);
    // Screen capture's path looks windows up in the shareable content first: no early read there.
    if (capturesThroughScreenCapture() || !capture::preflightScreenCaptureAccess()) return;
    const std::vector<AXWindowInfo> stale = drawnOnCards(windows);
    if (stale.empty()) return;
    const CaptureQuality level = resolvedCaptureQuality(CaptureQuality::setting);
    // Read ahead of the capture, as every capture does: a drawing in between moves it.
    std::vector<uint32_t> wids;
    std::vector<std::optional<uint64_t>> before;
    for (const AXWindowInfo& w : stale) {
        wids.push_back(w.windowID);
        before.push_back(capture::windowContentGeneration(w.windowID));
    }
    // One read of them all; each window's picture is then scaled and fitted on a worker of its own.
    earlyBatch = dispatch::Task<Images>::detached(TaskPriority::high, [wids, level]() -> Async<Images> {
        co_return co_await ThumbnailCapturePaths::readViaWindowServer(wids, false, level);
    });
    for (size_t i = 0; i < stale.size(); ++i) {
        const AXWindowInfo& w = stale[i];
        EarlyRead early = earlyReadAsked(w, generation);
        auto read = [batch = earlyBatch, i, w, asked = early, generationBefore = before[i]]() -> Async<EarlyPicture> {
            const Images reads = co_await batch.value();
            if (i >= reads.size() || !reads[i] || dispatch::isTaskCancelled())
                co_return EarlyPicture{std::nullopt, {}, generationBefore};
            co_return fitEarlyRead(*reads[i], w, asked, generationBefore);
        };
        early.task = dispatch::Task<EarlyPicture>::detached(TaskPriority::high, read);
        showOnceDone(w.windowID, early);
        earlyReads.insert_or_assign(w.windowID, std::move(early));
    }
}

void ThumbnailCapture::readDrawnOnCardBeforeFirstPaint(int generation)
{
    if (capturesThroughScreenCapture() || !capture::preflightScreenCaptureAccess()) return;
    beginEarlyReads(generation);
    const std::vector<AXWindowInfo> drawnOn = drawnOnCards(openingPageCards());
    if (drawnOn.empty() || drawnOn.size() > kDrawnOnCardsReadBeforeFirstPaint) return;
    const AXWindowInfo& card = drawnOn.front();
    const std::optional<uint64_t> before = capture::windowContentGeneration(card.windowID);
    const ThumbnailCapturePaths::AskedRead read =
        ThumbnailCapturePaths::askReadViaWindowServer({card.windowID}, false, resolvedCaptureQuality(CaptureQuality::setting));
    atPanelMap(MapMoment::beforeFirstPaint, generation, [card, before, read, generation](ThumbnailCapture& s) {
        if (s.takeReadBeforeFirstPaint(card, before, read, generation)) s.host.showCardPicturesNow();
    });
}

bool ThumbnailCapture::takeReadBeforeFirstPaint(const AXWindowInfo& card, std::optional<uint64_t> before,
                                                const ThumbnailCapturePaths::AskedRead& read, int generation)
{
    beginEarlyReads(generation);
    if (earlyReads.contains(card.windowID)) return false;
    // Asked as the upgrade asks now, on the panel's screen.
    EarlyRead early = earlyReadAsked(card, generation);
    const Images reads = ThumbnailCapturePaths::takeRead(read);
    const EarlyPicture picture = reads.empty() || !reads.front() ? EarlyPicture{std::nullopt, {}, before}
                                                                 : fitEarlyRead(*reads.front(), card, early, before);
    early.task = dispatch::Task<EarlyPicture>::detached(TaskPriority::high,
                                                        [picture]() -> Async<EarlyPicture> { co_return picture; });
    const bool shown = showEarlyPicture(card.windowID, early, picture, generation);
    earlyReads.insert_or_assign(card.windowID, std::move(early));
    return shown;
}

void ThumbnailCapture::showOnceDone(uint32_t wid, const EarlyRead& read)
{
    // A read of a session whose reads were dropped since (a later session's) leaves it nothing to do.
    dispatch::Task<void>::start(dispatch::main(), TaskPriority::high, [weak = Weak(self), wid, read]() -> Async<void> {
        (void)co_await read.task.value();
        ThumbnailCapture* s = alive(weak);
        if (s && s->earlyReadsShownFor == read.generation) s->showLateEarlyRead(wid, read);
    });
}

void ThumbnailCapture::showLateEarlyRead(uint32_t wid, const EarlyRead& read)
{
    // Also when the upgrade has taken the read meanwhile: it stores and reports it at its turn,
    // which may wait for the windows before it.
    if (!host.hasPanel() || host.sessionGeneration() != read.generation) return;
    // Refreshed now, not on a later turn: a paint of the panel already asked for (the settling
    // paint) then shows the card too. The cards repaint only what changed, once per paint.
    if (showEarlyRead(wid, read, read.generation)) (void)refreshAfterCapturedImages();
}

void ThumbnailCapture::readDrawnOnCards(int generation)
{
    readDrawnOnCardBeforeFirstPaint(generation);
    readDrawnOnCardsOnceMapped(generation);
}

void ThumbnailCapture::readDrawnOnCardsOnceMapped(int generation)
{
    atPanelMap(MapMoment::afterMap, generation,
               [generation](ThumbnailCapture& s) { s.startEarlyReads(s.openingPageCards(), generation); });
}

void ThumbnailCapture::atPanelMap(MapMoment moment, int generation, std::function<void(ThumbnailCapture&)> then)
{
    auto atMap = [weak = Weak(self), moment, generation, then = std::move(then)] {
        ThumbnailCapture* s = alive(weak);
        // A later session's map does nothing for this one.
        if (!s || !s->host.hasPanel() || s->host.sessionGeneration() != generation) return;
        // The windows shown ahead of the panel (those that catch clicks around it) wait for it.
        if (!s->host.isPanelOnScreen()) return s->atPanelMap(moment, generation, then);
        then(*s);
    };
    if (moment == MapMoment::beforeFirstPaint) screens::windowing().beforeNextFirstPaint(std::move(atMap));
    else screens::windowing().afterNextMap(std::move(atMap));
}

std::vector<AXWindowInfo> ThumbnailCapture::openingPageCards() const
{
    const auto [start, end] = openingPageRange(host.cards().size());
    return {host.cards().begin() + long(start), host.cards().begin() + long(end)};
}

std::optional<ThumbnailCapture::EarlyRead> ThumbnailCapture::takeEarlyRead(uint32_t wid)
{
    const auto found = earlyReads.find(wid);
    if (found == earlyReads.end()) return std::nullopt;
    EarlyRead read = std::move(found->second);
    earlyReads.erase(found);
    // The windows' pictures as read, full size, are kept only while a read still waits for its turn.
    if (earlyReads.empty()) earlyBatch = dispatch::Task<Images>();
    return read;
}

const char* ThumbnailCapture::earlyReadMismatch(const AXWindowInfo& card, const EarlyRead& read,
                                                const EarlyPicture& picture, int generation) const
{
    const QSizeF bounds = ThumbnailCapturePaths::boundsSize(card);
    if (read.generation != generation || read.thumbHeight != host.thumbHeight() || read.scale != thumbnailScale() ||
        read.fitMode != SwitcherSettings::imageFit() || read.level != resolvedCaptureQuality(CaptureQuality::setting) ||
        read.size != capturePixelSize(std::nullopt, bounds.width(), bounds.height()))
        return "the capture asks otherwise now";
    // Without a generation nothing tells a picture that still shows the window from one that does not.
    const std::optional<uint64_t> now = capture::windowContentGeneration(card.windowID);
    if (!picture.contentGeneration || !now || *now != *picture.contentGeneration) return "changed since its read";
    return nullptr;
}

QImage ThumbnailCapture::markedEarlyPicture(const EarlyPicture& picture)
{
    QImage image = *picture.fitted;
    // Marked as the read was fitted; again only where the chosen quality changed since.
    if (SwitcherThumbnailCache::capturedQuality(image) != SwitcherSettings::screenshotQuality())
        SwitcherThumbnailCache::markCapturedQuality(image, CaptureQuality::setting);
    return image;
}

std::optional<QImage> ThumbnailCapture::acceptEarlyRead(const AXWindowInfo& card, const EarlyRead& read,
                                                        const EarlyPicture& picture, int generation)
{
    if (!picture.fitted) return std::nullopt; // the capture tries again, as it would have
    if (const char* why = earlyReadMismatch(card, read, picture, generation)) {
        appLog(QStringLiteral("[AppWindowSwitcher] early picture dropped wid=%1: %2")
                   .arg(card.windowID)
                   .arg(QString::fromLatin1(why)));
        return std::nullopt;
    }
    ThumbnailCapturePaths::traceCaptured(card.windowID, "server", false, picture.rawSize);
    return markedEarlyPicture(picture);
}

bool ThumbnailCapture::showEarlyRead(uint32_t wid, const EarlyRead& read, int generation)
{
    const std::optional<EarlyPicture> picture = read.task.result();
    return picture && showEarlyPicture(wid, read, *picture, generation);
}

bool ThumbnailCapture::showEarlyPicture(uint32_t wid, const EarlyRead& read, const EarlyPicture& picture, int generation)
{
    if (!picture.fitted) return false;
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index || *index >= host.thumbnails().size() || host.hasLiveFrame(wid)) return false;
    if (earlyReadMismatch(host.cards()[*index], read, picture, generation)) return false;
    const QImage image = markedEarlyPicture(picture);
    // Already on the card (the upgrade's turn came first): nothing to paint.
    const std::optional<QImage>& shown = host.thumbnails()[*index];
    if (shown && shown->cacheKey() == image.cacheKey()) return false;
    host.setThumbnail(*index, image);
    return true;
}

void ThumbnailCapture::showEarlyReadsDone(int generation)
{
    if (!host.hasPanel() || host.sessionGeneration() != generation) return;
    for (const auto& [wid, read] : earlyReads) (void)showEarlyRead(wid, read, generation);
    // The reads still under way go onto their cards as each is done, not at the upgrade's turn.
    earlyReadsShownFor = generation;
}

std::vector<uint32_t> ThumbnailCapture::earlyReadWindows() const
{
    std::vector<uint32_t> out;
    for (const auto& [wid, read] : earlyReads) out.push_back(wid);
    return out;
}

void ThumbnailCapture::dropEarlyReads()
{
    earlyBatch.cancel();
    earlyBatch = dispatch::Task<Images>();
    earlyReadsGeneration.reset();
    earlyReadsShownFor.reset();
    for (const auto& [wid, read] : earlyReads) read.task.cancel();
    earlyReads.clear();
}

} // namespace velmor
