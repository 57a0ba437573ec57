// The selected card as live video: while a live mode is on and "switcher.selectedThumbnailFrameRate"
// names a rate, the streamer is asked for the selected card's window at the card's canvas; the
// frames it delivers replace the card's picture through its live frame box. A request equal to the
// running one only renews the frame handler, so reloads of the panel cost nothing.

#include "switcher/AppWindowSwitcher.h"

#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherPanel.h"
#include "thumbnails/SelectedWindowVideoRequest.h"
#include "switcher/CloseBatch.h"

#include <algorithm>
#include <cmath>

namespace velmor {

void AppWindowSwitcher::updateSelectedWindowVideo()
{
    traceEntry(QStringLiteral("updateSelectedWindowVideo"));
    SelectedWindowVideoStreaming& streamer = *selectedWindowVideoStreamer;
    const auto stopVideo = [&streamer] {
        streamer.stop(true);
        streamer.setFrameHandler(nullptr);
    };
    if (isCloseWorkInFlight() || liveThumbnailMode() == LiveThumbnailMode::off) return stopVideo();
    const std::optional<screens::Screen> panelScreen =
        switcherWindow() ? switcherWindow()->window().screen() : std::optional<screens::Screen>();
    const std::optional<int> frameRate = SwitcherSettings::selectedThumbnailFrameRate(panelScreen);
    if (!frameRate || !switcherWindow() || currentIndex < 0 || currentIndex >= int(currentWindows.size()))
        return stopVideo();
    const AXWindowInfo& card = currentWindows[size_t(currentIndex)];
    const std::set<uint32_t> closing = closingWindowIDs();
    if (card.isMinimized || card.isAppHidden || closing.contains(card.windowID) ||
        std::find(closeBatchPart->state().closeQueue.begin(), closeBatchPart->state().closeQueue.end(), card.windowID) != closeBatchPart->state().closeQueue.end())
        return stopVideo();

    const double scale = thumbnailBackingScale(panelScreen);
    const uint32_t wid = card.windowID;
    streamer.setFrameHandler([weak = weakSelf(), token = sessionOwnershipToken, wid](const QImage& image) {
        if (AppWindowSwitcher* s = alive(weak)) s->applySelectedVideoFrame(image, token, wid);
    });

    SelectedWindowVideoRequest request;
    request.windowID = wid;
    request.frameRate = std::max(*frameRate, 1);
    request.maxPixelWidth = std::max(1, int(std::ceil(scale * thumbnailCanvasWidth)));
    request.maxPixelHeight = std::max(1, int(std::ceil(scale * currentThumbHeight)));
    request.canvasSize = platform::Size{thumbnailCanvasWidth, currentThumbHeight};
    request.imageFit = SwitcherSettings::imageFit();
    if (streamer.currentRequest() == request) return; // the running or starting video goes on
    streamer.scheduleStart(request);
}

void AppWindowSwitcher::applySelectedVideoFrame(const QImage& image, const QUuid& ownershipToken, uint32_t wid)
{
    if (!switcherWindow() || sessionOwnershipToken != ownershipToken) return;
    if (selectedWindowID() != wid) return;
    const std::optional<size_t> index = cardIndex(wid);
    if (!index || *index >= currentThumbnails.size()) return;
    if (std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid) != pendingCloseWindowIDs.end() ||
        std::find(closeBatchPart->state().closeQueue.begin(), closeBatchPart->state().closeQueue.end(), wid) != closeBatchPart->state().closeQueue.end())
        return;
    currentThumbnails[*index] = image;
    liveThumbnailFrames->box(wid)->setImage(image);
}

} // namespace velmor
