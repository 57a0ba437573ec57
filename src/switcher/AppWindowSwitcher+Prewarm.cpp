// The switcher's side of its prewarm part: the link the part is given when it is made (whether a
// panel is up, the panel's windows, frame and view value for the off-screen build), and the part's making.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "switcher-views/WindowSwitcherView.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailPrewarm.h"

namespace velmor {

class AppWindowSwitcher::Parts::PrewarmLink final : public ThumbnailPrewarm::Host {
public:
    explicit PrewarmLink(AppWindowSwitcher& switcher) : s(switcher) {}

    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    void preparePanelWindows(int cardCount) override { s.panelWindows().prepareSwitcherPanelWindows(cardCount); }
    platform::ScreenRect panelFrame(int cardCount) const override
    {
        return s.panelWindows().switcherPanelFrame(cardCount, s.session().thumbHeight());
    }
    WindowSwitcherView prewarmView(std::vector<AXWindowInfo> cards,
                                   std::vector<std::optional<QImage>> thumbnails) override
    {
        return s.panelContent().makeSwitcherView(false, std::move(cards), std::move(thumbnails));
    }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePrewarm(AppWindowSwitcher& s)
{
    prewarmLink = std::make_shared<PrewarmLink>(s);
    prewarmPart = std::make_shared<ThumbnailPrewarm>(*thumbnailCapturePart, *prewarmLink);
}

ThumbnailPrewarm& AppWindowSwitcher::prewarm() { return *parts->prewarmPart; }
const ThumbnailPrewarm& AppWindowSwitcher::prewarm() const { return *parts->prewarmPart; }

} // namespace velmor
