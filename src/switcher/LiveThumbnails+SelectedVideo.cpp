// The selected card as live video: while a live mode is on and "switcher.selectedThumbnailFrameRate"
// names a rate, the streamer is asked for the selected card's window at the card's canvas; the
// frames it delivers replace the card's picture through its live frame box. A request equal to the
// running one only renews the frame handler, so reloads of the panel cost nothing.

#include "switcher/LiveThumbnails.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/ImageFit.h"
#include "thumbnails/SelectedWindowVideoRequest.h"

#include <algorithm>
#include <cmath>

namespace velmor {

void LiveThumbnails::updateSelectedWindowVideo()
{
    traceEntry(QStringLiteral("updateSelectedWindowVideo"));
    SelectedWindowVideoStreaming& streamer = *selectedWindowVideoStreamer;
    const auto stopVideo = [&streamer] {
        streamer.stop(true);
        streamer.setFrameHandler(nullptr);
    };
    if (host.isCloseWorkInFlight() || liveThumbnailMode() == LiveThumbnailMode::off) return stopVideo();
    const std::optional<screens::Screen> panelScreen =
        host.panelScreen();
    const std::optional<int> frameRate = SwitcherSettings::selectedThumbnailFrameRate(panelScreen);
    if (!frameRate || !host.hasPanel() || host.selectedIndex() < 0 || host.selectedIndex() >= int(host.cards().size()))
        return stopVideo();
    const AXWindowInfo& card = host.cards()[size_t(host.selectedIndex())];
    const std::set<uint32_t> closing = host.closingOrQueuedWindowIDs();
    if (card.isMinimized || card.isAppHidden || closing.contains(card.windowID)) return stopVideo();

    const double scale = thumbnailBackingScale(panelScreen);
    const uint32_t wid = card.windowID;
    streamer.setFrameHandler([weak = Weak(self), token = host.sessionOwnershipToken(), wid](const QImage& image) {
        if (LiveThumbnails* s = alive(weak)) s->applySelectedVideoFrame(image, token, wid);
    });

    SelectedWindowVideoRequest request;
    request.windowID = wid;
    request.frameRate = std::max(*frameRate, 1);
    request.maxPixelWidth = std::max(1, int(std::ceil(scale * thumbnailCanvasWidth)));
    request.maxPixelHeight = std::max(1, int(std::ceil(scale * host.thumbHeight())));
    request.canvasSize = platform::Size{thumbnailCanvasWidth, host.thumbHeight()};
    request.imageFit = SwitcherSettings::imageFit();
    if (streamer.currentRequest() == request) return; // the running or starting video goes on
    streamer.scheduleStart(request);
}

void LiveThumbnails::applySelectedVideoFrame(const QImage& image, const QUuid& ownershipToken, uint32_t wid)
{
    if (!host.hasPanel() || host.sessionOwnershipToken() != ownershipToken) return;
    if (host.selectedWindowID() != wid) return;
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index || *index >= host.thumbnails().size()) return;
    if (host.isClosePendingOrQueued(wid)) return;
    host.setThumbnail(*index, image);
    liveThumbnailFrames->box(wid)->setImage(image);
}

} // namespace velmor
