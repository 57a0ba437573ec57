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

    // --- The open session ---
    int sessionGeneration() const override { return s.session().generation(); }
    const std::optional<workspace::RunningApplication>& sessionApp() const override { return s.session().app(); }
    bool isGlobalSession() const override { return s.session().isGlobal(); }
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    const std::vector<std::optional<QImage>>& thumbnails() const override { return s.session().thumbnails(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    void setCards(std::vector<AXWindowInfo> cards, std::vector<std::optional<QImage>> thumbnails,
                  int selectedIndex) override
    {
        s.session().replaceCards(std::move(cards), std::move(thumbnails), selectedIndex);
    }
    void setCardMinimized(size_t index, bool minimized) override { s.session().setCardMinimized(index, minimized); }
    void setCardAppHidden(size_t index, bool hidden) override {
        s.session().updateCard(index, [hidden](AXWindowInfo& card) { card.isAppHidden = hidden; });
    }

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
    liveRefreshPart = std::make_shared<LiveRefresh>(*liveRefreshLink);
}

LiveRefresh& AppWindowSwitcher::liveRefresh() { return *parts->liveRefreshPart; }
const LiveRefresh& AppWindowSwitcher::liveRefresh() const { return *parts->liveRefreshPart; }

} // namespace velmor
