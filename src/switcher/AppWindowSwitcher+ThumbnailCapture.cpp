// The switcher's side of its capture and live-thumbnail parts: the link both parts are given when
// they are made (the open session's cards, pictures and page, the panel's redraw, the close work they
// wait for or keep away from), and the index of a window's card that the other concerns share.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/screens/Screen.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCloser.h"
#include "switcher/PanelReflow.h"

namespace velmor {

// One link answers both parts: what they read of the open session is the same state.
class AppWindowSwitcher::Parts::PicturesLink final : public ThumbnailCapture::Host, public LiveThumbnails::Host {
public:
    // The link keeps a plain reference and owns nothing, so the switcher has to outlive it. Each
    // override goes through s at the moment of the call, so both parts see the session as it is
    // then, not as it was when they were made.
    explicit PicturesLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session (both parts) ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    std::optional<screens::Screen> panelScreen() const override
    {
        // Without a panel there is no window to ask, so the answer is empty instead of a null
        // dereference; a caller need not test hasPanel first.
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
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.session().cardIndex(wid); }
    bool isCloseWorkInFlight() const override { return s.isCloseWorkInFlight(); }

    // --- The capture part ---
    bool isPanelOnScreen() const override { return s.switcherWindow() && s.switcherWindow()->window().isVisible(); }
    void reloadSwitcherContent() override { s.panelContent().reloadSwitcherContent(false); }
    void showCardPicturesNow() override
    {
        // Sets a newly made view straight on the hosting view instead of going through
        // reloadSwitcherContent. The hosting view can be null, and then nothing is drawn.
        if (WindowSwitcherHostingView* view = s.panelWindows().switcherHostingView())
            view->setRootView(s.panelContent().makeSwitcherView(true));
    }
    void deferThumbnailViewRefresh() override { s.closeBatch().deferThumbnailViewRefresh(); }
    // This and the three overrides below let the capture part reach the live part through the
    // link: LiveThumbnails is built after ThumbnailCapture and takes it as an argument, so it
    // cannot be handed to the capture part's constructor.
    LiveThumbnailMode liveThumbnailMode() const override { return s.liveThumbnails().liveThumbnailMode(); }
    bool hasLiveFrame(uint32_t wid) const override { return s.liveThumbnails().frames()->hasFrame(wid); }
    void stopLiveThumbnails() override { s.liveThumbnails().stopLiveThumbnails(); }
    void startLiveThumbnailRefresh() override { s.liveThumbnails().startLiveThumbnailRefresh(); }

    // --- The live-thumbnail part ---
    QUuid sessionOwnershipToken() const override { return s.session().ownershipToken(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    std::optional<double> fullscreenTransitionStart(uint32_t wid) const override
    {
        const auto found = s.session().fullscreenTransitions().find(wid);
        // A window without an entry answers empty, which a caller can tell apart from a start time
        // of zero.
        return found == s.session().fullscreenTransitions().end() ? std::nullopt : std::optional<double>(found->second);
    }
    void endFullscreenTransition(uint32_t wid) override { s.session().endFullscreenTransition(wid); }
    std::set<uint32_t> closingOrQueuedWindowIDs() const override
    {
        // Works on its own copy, so adding the queue leaves the switcher's set alone. With 5
        // closing and 7 and 5 queued the result is 5 and 7, as the set drops the repeat.
        std::set<uint32_t> closing = s.closingWindowIDs();
        const std::vector<uint32_t>& queued = s.closeBatch().state().closeQueue;
        closing.insert(queued.begin(), queued.end());
        return closing;
    }
    bool isClosePendingOrQueued(uint32_t wid) const override
    {
        // Asks about one window without building the joined set. The first list is the closer's
        // pending one, not the closingWindowIDs that closingOrQueuedWindowIDs starts from, so the
        // two answers rest on different state.
        return WindowCloser::containsWindow(s.windowCloser().pendingCloseWindowIDs(), wid) ||
               WindowCloser::containsWindow(s.closeBatch().state().closeQueue, wid);
    }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePictures(AppWindowSwitcher& s)
{
    // The order matters: both parts are built from the dereferenced link, and the live part also
    // needs the finished capture part. Until the last line has run liveThumbnailsPart is not set,
    // so the capture part's constructor must not call the link's live-thumbnail overrides.
    picturesLink = std::make_shared<PicturesLink>(s);
    thumbnailCapturePart = std::make_shared<ThumbnailCapture>(*picturesLink);
    liveThumbnailsPart = std::make_shared<LiveThumbnails>(*picturesLink, *thumbnailCapturePart);
}

// These accessors dereference the part without a test, so makePictures must have run before the
// first call.
LiveThumbnails& AppWindowSwitcher::liveThumbnails() { return *parts->liveThumbnailsPart; }
const LiveThumbnails& AppWindowSwitcher::liveThumbnails() const { return *parts->liveThumbnailsPart; }

ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() { return *parts->thumbnailCapturePart; }
const ThumbnailCapture& AppWindowSwitcher::thumbnailCapture() const { return *parts->thumbnailCapturePart; }

} // namespace velmor
