// The switcher's side of the reflow: the link the part is given when it is made, which answers for
// the open session's cards, pictures and selection, the panel and its content, and the session's trace.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/CloseBatch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelReflowHost.h"
#include "switcher/PanelWindows.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowCloser.h"

namespace velmor {

// Adapts the switcher to the interface the reflow part calls: requests are forwarded to the
// switcher's session, close, panel and content parts, and answers are read at the time of the call
// instead of being cached. The link holds nothing but a reference to the switcher, so the switcher
// has to outlive it. makePanelReflow builds the link and hands it, with the open session part, to
// the new PanelReflow; panelReflow dereferences that part, so the making has to come first.
class AppWindowSwitcher::Parts::PanelReflowLink final : public PanelReflowHost {
public:
    explicit PanelReflowLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The session's title, captures and closes ---
    void refreshTitleMetrics() override { s.sessionLifeCycle().refreshTitleMetrics(); }
    void captureMissingThumbnails(const std::set<uint32_t>& knownWindowIDs) override
    {
        s.thumbnailCapture().captureMissingThumbnails(knownWindowIDs);
    }
    void closeSwitcher() override { s.closeSwitcher(); }
    bool hasClosesInFlight() const override
    {
        // Closes sit in two places, the batch's queue and the closer's pending list. An empty
        // queue with one window still pending therefore gives true.
        return !s.closeBatch().state().closeQueue.empty() || !s.windowCloser().pendingCloseWindowIDs().empty();
    }
    const SwitcherSessionTrace& sessionTrace() const override
    {
        return s.sessionTrace;
    }

    // --- The panel ---
    std::optional<platform::ScreenRect> panelFrame() const override
    {
        // Without a panel the caller gets nullopt, not a zero rectangle it could take for a real
        // frame.
        if (!s.switcherWindow()) return std::nullopt;
        return s.switcherWindow()->window().frame();
    }
    SwitcherGridMetrics gridMetrics(int count, double thumbHeight, double availableWidth) const override
    {
        return s.panelWindows().gridMetrics(count, thumbHeight, availableWidth);
    }
    platform::ScreenRect switcherPanelFrame(int count, double thumbHeight) const override
    {
        return s.panelWindows().switcherPanelFrame(count, thumbHeight);
    }
    void applyPanelFrame(bool animated, std::optional<double> duration, std::function<void()> completion) override
    {
        s.panelWindows().applyPanelFrame(animated, duration, std::move(completion));
    }
    void applyPanelFrameForShrink(std::optional<double> duration, std::function<void()> completion) override
    {
        s.panelWindows().applyPanelFrameForShrink(duration, std::move(completion));
    }
    void reloadSwitcherContent(bool animated) override { s.panelContent().reloadSwitcherContent(animated); }
    void applySettledView() override
    {
        // The hosting view can be absent; the view swap is then skipped, while the thumbnail
        // rectangle below is still updated.
        if (s.panelWindows().switcherHostingView())
            s.panelWindows().switcherHostingView()->setRootView(s.panelContent().makeSwitcherView(true));
        s.panelContent().updateSelectedThumbScreenRect();
    }
    void updatePageDots() override { s.panelWindows().updatePageDots(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePanelReflow(AppWindowSwitcher& s)
{
    // The link comes first because the part is built on a reference to it. openSessionPart must
    // already exist, since it is dereferenced here.
    panelReflowLink = std::make_shared<PanelReflowLink>(s);
    panelReflowPart = std::make_shared<PanelReflow>(*openSessionPart, *panelReflowLink);
}

PanelReflow& AppWindowSwitcher::panelReflow() { return *parts->panelReflowPart; }
const PanelReflow& AppWindowSwitcher::panelReflow() const { return *parts->panelReflowPart; }

} // namespace velmor
