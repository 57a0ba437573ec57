// The switcher's side of its split part: the ring's pointer input the panel and the overlays hand the
// switcher, passed on to the part, and the link the part is given when it is made: the open panel,
// the cards, the session's end and the split frame write.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/SplitController.h"
#include "switcher/SplitHost.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowCommands.h"
#include "ui-kit/ViewAppearance.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/WindowActions.h"

#include <algorithm>

namespace velmor {

// Answers the split controller's questions about the open session and carries its requests back
// into the switcher. Nothing is cached here: panel, cards and selection are looked up at each
// call, so two calls around a close can give different answers. Control also runs the other way,
// from the forwarding methods at the end, which take the ring's pointer input into the controller.
// makeSplit must have run before split() is called, because the accessors dereference the part
// without a check.
class AppWindowSwitcher::Parts::SplitLink final : public SplitHost {
public:
    explicit SplitLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open panel ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    // Empty while no panel is open, so a caller has to handle a session that has already lost its
    // panel.
    std::optional<platform::ScreenRect> panelFrame() const override
    {
        if (!s.switcherWindow()) return std::nullopt;
        return s.switcherWindow()->window().frame();
    }
    std::optional<screens::Screen> panelScreen() const override
    {
        return s.switcherWindow() ? s.switcherWindow()->window().screen() : std::nullopt;
    }
    screens::Appearance panelAppearance() const override
    {
        // Without a panel, or with a panel that has no container view, the general appearance from
        // screens is used, so there is an answer in each case.
        const QWidget* panelView = s.switcherWindow() ? s.switcherWindow()->containerView() : nullptr;
        return panelView ? effectiveAppearance(*panelView) : screens::effectiveAppearance();
    }
    double thumbHeight() const override { return s.session().thumbHeight(); }
    platform::ServerRect selectedThumbScreenRect() const override { return s.session().selectedCardRect(); }

    // --- The cards ---
    const AXWindowInfo* highlightedCard() const override
    {
        // The index is signed and may lie outside the cards, so both ends are checked before the
        // cast: with 3 cards, -1 and 3 give null and 2 gives the last card.
        if (s.session().selectedIndex() < 0 || s.session().selectedIndex() >= int(s.session().cards().size())) return nullptr;
        return &s.session().cards()[size_t(s.session().selectedIndex())];
    }
    // The pointer leads into the session's own card list, so it must not be kept across a change
    // of the cards or the end of the session.
    const AXWindowInfo* card(uint32_t wid) const override
    {
        const std::optional<size_t> index = s.session().cardIndex(wid);
        return index ? &s.session().cards()[*index] : nullptr;
    }
    void setCardElement(uint32_t wid, const ax::Element& element) override
    {
        // An id that has no card is ignored, so an element that arrives after its card went away
        // does no harm.
        if (const std::optional<size_t> index = s.session().cardIndex(wid)) s.session().setCardElement(*index, element);
    }
    bool isManuallyMinimized(uint32_t wid) const override { return s.session().manuallyMinimizedWindowIDs().contains(wid); }
    bool isWindowOnOtherSpace(uint32_t wid, std::optional<int> desktopIndex) const override
    {
        return WindowActions::isWindowOnOtherSpace(wid, desktopIndex);
    }

    // --- The session ---
    void consumePendingNavigationCapture() override { s.panelKeys().consumePendingNavigationCapture(); }
    void stopTriggerRepeat() override { s.triggerKeys().stopTriggerRepeat(); }
    void showCrossSpaceBlockedHUD() override { SwitcherToasts::showCrossSpaceBlockedHUD(); }
    // The session is cleared before the completion runs, so the completion must carry its own copy
    // of a card and not a pointer obtained from card() or highlightedCard().
    void closeSwitcher(std::function<void()> completion) override { s.closeSwitcher(std::move(completion)); }
    void focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app) override
    {
        s.focusAndLaunch().focusWindow(card, app);
    }

    // --- The split frame write ---
    bool applySplitFrame(const ax::Element& element, uint32_t wid, int32_t pid,
                         const platform::ServerRect& target) override
    {
        return s.windowCommands().applySplitFrame(element, wid, pid, target);
    }
    bool isSplitFrameAnimating(uint32_t wid) const override
    {
        return s.windowCommands().isSplitFrameAnimating(wid);
    }

private:
    // A plain reference without ownership: the switcher must outlive this link.
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeSplit(AppWindowSwitcher& s)
{
    // The link comes first because the controller is built on a reference to it, and it is stored
    // beside the controller so that the reference stays valid.
    splitLink = std::make_shared<SplitLink>(s);
    splitPart = std::make_shared<SplitController>(*splitLink);
}

SplitController& AppWindowSwitcher::split() { return *parts->splitPart; }
const SplitController& AppWindowSwitcher::split() const { return *parts->splitPart; }

bool AppWindowSwitcher::isRadialPopupOpen() const { return split().isRadialPopupOpen(); }
bool AppWindowSwitcher::beginRadialCenterDrag(platform::ScreenPoint at) { return split().beginRadialCenterDrag(at); }
void AppWindowSwitcher::dragRadialCenter(platform::ScreenPoint to) { split().dragRadialCenter(to); }
bool AppWindowSwitcher::endRadialCenterDrag() { return split().endRadialCenterDrag(); }
void AppWindowSwitcher::toggleRadialScaleMode(bool rightButton, platform::ScreenPoint at)
{
    split().toggleRadialScaleMode(rightButton, at);
}

} // namespace velmor
