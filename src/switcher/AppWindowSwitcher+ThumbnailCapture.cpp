// The switcher's side of its capture and live-thumbnail parts: the link both parts are given when
// they are made (the open session's cards, pictures and page, the panel's redraw, the close work they
// wait for or keep away from), and the index of a window's card that the other concerns share.

#include "switcher/AppWindowSwitcher.h"

#include "switcher-views/SwitcherPanel.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCloser.h"

namespace velmor {

// One link answers both parts: what they read of the open session is the same state.
class AppWindowSwitcher::PicturesLink final : public ThumbnailCapture::Host, public LiveThumbnails::Host {
public:
    explicit PicturesLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session (both parts) ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    std::optional<screens::Screen> panelScreen() const override
    {
        return s.switcherWindow() ? s.switcherWindow()->window().screen() : std::nullopt;
    }
    int sessionGeneration() const override { return s.session().generation(); }
    double thumbHeight() const override { return s.session().thumbHeight(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    SwitcherPageLayout pageLayout() const override { return s.panelWindows().pageLayout(); }
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    const std::vector<std::optional<QImage>>& thumbnails() const override { return s.session().thumbnails(); }
    void setThumbnail(size_t index, std::optional<QImage> picture) override
    {
        s.session().setThumbnail(index, std::move(picture));
    }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.cardIndex(wid); }
    bool isCloseWorkInFlight() const override { return s.isCloseWorkInFlight(); }

    // --- The capture part ---
    void reloadSwitcherContent() override { s.reloadSwitcherContent(false); }
    void deferThumbnailViewRefresh() override { s.closeBatchPart->deferThumbnailViewRefresh(); }
    LiveThumbnailMode liveThumbnailMode() const override { return s.liveThumbnailsPart->liveThumbnailMode(); }
    bool hasLiveFrame(uint32_t wid) const override { return s.liveThumbnailsPart->frames()->hasFrame(wid); }
    void stopLiveThumbnails() override { s.liveThumbnailsPart->stopLiveThumbnails(); }
    void startLiveThumbnailRefresh() override { s.liveThumbnailsPart->startLiveThumbnailRefresh(); }

    // --- The live-thumbnail part ---
    QUuid sessionOwnershipToken() const override { return s.session().ownershipToken(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.selectedWindowID(); }
    std::optional<double> fullscreenTransitionStart(uint32_t wid) const override
    {
        const auto found = s.session().fullscreenTransitions().find(wid);
        return found == s.session().fullscreenTransitions().end() ? std::nullopt : std::optional<double>(found->second);
    }
    void endFullscreenTransition(uint32_t wid) override { s.session().endFullscreenTransition(wid); }
    std::set<uint32_t> closingOrQueuedWindowIDs() const override
    {
        std::set<uint32_t> closing = s.closingWindowIDs();
        const std::vector<uint32_t>& queued = s.closeBatchPart->state().closeQueue;
        closing.insert(queued.begin(), queued.end());
        return closing;
    }
    bool isClosePendingOrQueued(uint32_t wid) const override
    {
        return WindowCloser::containsWindow(s.windowCloserPart->pendingCloseWindowIDs(), wid) ||
               WindowCloser::containsWindow(s.closeBatchPart->state().closeQueue, wid);
    }

private:
    AppWindowSwitcher& s;
};

std::shared_ptr<AppWindowSwitcher::PicturesLink> AppWindowSwitcher::makePicturesLink()
{
    return std::make_shared<PicturesLink>(*this);
}

std::shared_ptr<ThumbnailCapture> AppWindowSwitcher::makeThumbnailCapturePart()
{
    return std::make_shared<ThumbnailCapture>(*picturesLink);
}

std::shared_ptr<LiveThumbnails> AppWindowSwitcher::makeLiveThumbnailsPart()
{
    return std::make_shared<LiveThumbnails>(*picturesLink, *thumbnailCapturePart);
}

LiveThumbnails& AppWindowSwitcher::liveThumbnails() { return *liveThumbnailsPart; }
const LiveThumbnails& AppWindowSwitcher::liveThumbnails() const { return *liveThumbnailsPart; }

ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() { return *thumbnailCapturePart; }
const ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() const { return *thumbnailCapturePart; }

std::optional<size_t> AppWindowSwitcher::cardIndex(uint32_t wid) const
{
    for (size_t i = 0; i < session().cards().size(); ++i)
        if (session().cards()[i].windowID == wid) return i;
    return std::nullopt;
}

} // namespace velmor
