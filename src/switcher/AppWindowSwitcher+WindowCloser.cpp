// The switcher's side of its window closer: the link the closer is given when it is made, which
// answers for the open session's cards and selection, a card action's frame, the toasts and the
// close batch; and the close-button press the switcher's other code asks for.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/WindowCloser.h"
#include "switcher/WindowCloserHost.h"
#include "switcher/WindowActions.h"
#include "switcher/PanelReflow.h"

namespace velmor {

class AppWindowSwitcher::Parts::WindowCloserLink final : public WindowCloserHost {
public:
    explicit WindowCloserLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    int sessionGeneration() const override { return s.session().generation(); }
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    std::optional<size_t> cardIndex(uint32_t wid) const override { return s.session().cardIndex(wid); }
    void setCardElement(size_t index, const ax::Element& element) override { s.session().setCardElement(index, element); }
    void markCardUnminimized(size_t index) override { s.session().setCardMinimized(index, false); }
    void moveSelection(int direction) override { s.moveSelection(direction); }
    void closeSwitcher() override { s.closeSwitcher(); }
    bool isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex) const override
    {
        return WindowActions::isWindowOnOtherSpace(wid, desktopIndex);
    }

    // --- A card action's frame ---
    bool enterCardAction(const QString& name, std::function<void()> action) override
    {
        return s.panelKeys().enterCardAction(name, std::move(action));
    }
    void consumePendingNavigationCapture() override { s.panelKeys().consumePendingNavigationCapture(); }
    void pauseLiveThumbnailRefresh() override { s.liveThumbnails().pauseLiveThumbnailRefresh(); }

    // --- Toasts ---
    void showCrossSpaceBlockedHUD() override { SwitcherToasts::showCrossSpaceBlockedHUD(); }
    void showCloseFailuresHUD(int count) override { SwitcherToasts::showCloseFailuresHUD(count); }

    // --- The close batch ---
    CloseBatch& closeBatch() override { return s.closeBatch(); }
    const CloseBatch& closeBatch() const override { return s.closeBatch(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeWindowCloser(AppWindowSwitcher& s)
{
    windowCloserLink = std::make_shared<WindowCloserLink>(s);
    windowCloserPart = std::make_shared<WindowCloser>(*windowCloserLink);
}

WindowCloser& AppWindowSwitcher::windowCloser() { return *parts->windowCloserPart; }
const WindowCloser& AppWindowSwitcher::windowCloser() const { return *parts->windowCloserPart; }

} // namespace velmor
