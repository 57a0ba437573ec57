// The switcher's side of its prewarm part: the link the part is given when it is made (whether a
// panel is up, the panel's windows, frame and view value for the off-screen build), and the part's making.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/ThumbnailPrewarm.h"

namespace velmor {

class AppWindowSwitcher::PrewarmLink final : public ThumbnailPrewarm::Host {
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
        return s.makeSwitcherView(false, std::move(cards), std::move(thumbnails));
    }

private:
    AppWindowSwitcher& s;
};

std::shared_ptr<AppWindowSwitcher::PrewarmLink> AppWindowSwitcher::makePrewarmLink()
{
    return std::make_shared<PrewarmLink>(*this);
}

std::shared_ptr<ThumbnailPrewarm> AppWindowSwitcher::makePrewarmPart()
{
    return std::make_shared<ThumbnailPrewarm>(*thumbnailCapturePart, *prewarmLink);
}

ThumbnailPrewarm& AppWindowSwitcher::prewarm() { return *prewarmPart; }
const ThumbnailPrewarm& AppWindowSwitcher::prewarm() const { return *prewarmPart; }

} // namespace velmor
