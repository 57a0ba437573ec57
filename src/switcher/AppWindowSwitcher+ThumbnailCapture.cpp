// The switcher's side of its capture part: the link the part is given when it is made (the open
// session's cards, pictures and page, the panel's redraw, the close work it waits for, the live
// refresh it hands over to), and the index of a window's card that the other concerns share.

#include "switcher/AppWindowSwitcher.h"

#include "switcher-views/SwitcherPanel.h"
#include "switcher/CloseBatch.h"
#include "switcher/ThumbnailCapture.h"

namespace velmor {

class AppWindowSwitcher::ThumbnailCaptureLink final : public ThumbnailCapture::Host {
public:
    explicit ThumbnailCaptureLink(AppWindowSwitcher& switcher) : s(switcher) {}

    bool hasPanel() const override { return s.switcherWindow != nullptr; }
    std::optional<screens::Screen> panelScreen() const override
    {
        return s.switcherWindow ? s.switcherWindow->window().screen() : std::nullopt;
    }
    int sessionGeneration() const override { return s.sessionGeneration; }
    double thumbHeight() const override { return s.currentThumbHeight; }
    int selectedIndex() const override { return s.currentIndex; }
    SwitcherPageLayout pageLayout() const override { return s.pageLayout(); }
    const std::vector<AXWindowInfo>& cards() const override { return s.currentWindows; }
    ThumbnailCapture::Images& thumbnails() override { return s.currentThumbnails; }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.cardIndex(wid); }
    void reloadSwitcherContent() override { s.reloadSwitcherContent(false); }
    bool isCloseWorkInFlight() const override { return s.isCloseWorkInFlight(); }
    void deferThumbnailViewRefresh() override { s.closeBatchPart->deferThumbnailViewRefresh(); }
    LiveThumbnailMode liveThumbnailMode() const override { return s.liveThumbnailMode(); }
    bool hasLiveFrame(uint32_t wid) const override { return s.liveThumbnailFrames->hasFrame(wid); }
    void stopLiveThumbnails() override { s.stopLiveThumbnails(); }
    void startLiveThumbnailRefresh() override { s.startLiveThumbnailRefresh(); }

private:
    AppWindowSwitcher& s;
};

std::shared_ptr<AppWindowSwitcher::ThumbnailCaptureLink> AppWindowSwitcher::makeThumbnailCaptureLink()
{
    return std::make_shared<ThumbnailCaptureLink>(*this);
}

std::shared_ptr<ThumbnailCapture> AppWindowSwitcher::makeThumbnailCapturePart()
{
    return std::make_shared<ThumbnailCapture>(*thumbnailCaptureLink);
}

ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() { return *thumbnailCapturePart; }
const ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() const { return *thumbnailCapturePart; }

std::optional<size_t> AppWindowSwitcher::cardIndex(uint32_t wid) const
{
    for (size_t i = 0; i < currentWindows.size(); ++i)
        if (currentWindows[i].windowID == wid) return i;
    return std::nullopt;
}

} // namespace velmor
