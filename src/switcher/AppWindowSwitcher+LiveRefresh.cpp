// The switcher's side of the live refresh: the link the part is given when it is made, which answers
// for the open session's app, generation, cards, pictures and selection, the panel, and the parts the
// live refresh hands its work to.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/LiveRefresh.h"
#include "switcher/LiveRefreshHost.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"

namespace velmor {

class AppWindowSwitcher::Parts::LiveRefreshLink final : public LiveRefreshHost {
public:
    explicit LiveRefreshLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The panel ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    void reloadSwitcherContent(bool animated) override { s.panelContent().reloadSwitcherContent(animated); }
    void closeSwitcher() override { s.closeSwitcher(); }

    // --- The parts it hands its work to ---
    PanelReflow& reflow() override { return s.panelReflow(); }
    CloseBatch& closeBatch() override { return s.closeBatch(); }
    WindowCloser& windowCloser() override { return s.windowCloser(); }
    ThumbnailCapture& thumbnailCapture() override { return s.thumbnailCapture(); }
    LiveThumbnails& liveThumbnails() override { return s.liveThumbnails(); }
    WindowInventory& windowInventory() override { return s.windowInventory(); }
    AllAppsAggregator& allApps() override { return s.allApps(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeLiveRefresh(AppWindowSwitcher& s)
{
    liveRefreshLink = std::make_shared<LiveRefreshLink>(s);
    liveRefreshPart = std::make_shared<LiveRefresh>(*openSessionPart, *liveRefreshLink);
}

LiveRefresh& AppWindowSwitcher::liveRefresh() { return *parts->liveRefreshPart; }
const LiveRefresh& AppWindowSwitcher::liveRefresh() const { return *parts->liveRefreshPart; }

} // namespace velmor
