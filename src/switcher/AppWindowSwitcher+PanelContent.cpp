// The switcher's side of its panel content: the link the part is given when it is made (the open
// session, the confirmation of a tapped card, the ring's hold on the clicks, the windows busy
// closing, and the parts whose state the view shows), and the part's making.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/PanelContent.h"
#include "switcher/PanelContentHost.h"

namespace velmor {

class AppWindowSwitcher::Parts::PanelContentLink final : public PanelContentHost {
public:
    explicit PanelContentLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session ---
    OpenSession& session() override { return s.session(); }
    void confirmSelection(int index) override { s.confirmSelection(index); }
    bool isRadialPopupOpen() const override { return s.isRadialPopupOpen(); }
    std::set<uint32_t> closingWindowIDs() const override { return s.closingWindowIDs(); }

    // --- The parts the view shows ---
    PanelWindows& panelWindows() override { return s.panelWindows(); }
    LiveThumbnails& liveThumbnails() override { return s.liveThumbnails(); }
    CloseBatch& closeBatch() override { return s.closeBatch(); }
    const WindowCloser& windowCloser() const override { return s.windowCloser(); }
    const PanelReflow& panelReflow() const override { return s.panelReflow(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePanelContent(AppWindowSwitcher& s)
{
    panelContentLink = std::make_shared<PanelContentLink>(s);
    panelContentPart = std::make_shared<PanelContent>(*panelContentLink);
}

PanelContent& AppWindowSwitcher::panelContent() { return *parts->panelContentPart; }
const PanelContent& AppWindowSwitcher::panelContent() const { return *parts->panelContentPart; }

} // namespace velmor
