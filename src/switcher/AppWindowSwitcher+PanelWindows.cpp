// The switcher's side of its panel windows: the link the part is given when it is made (the open
// session's cards, selection and card frames, the panel's view value, the input target, the split
// popup that follows the panel), what the switcher does when the panel has faded in, and the close
// pipeline's toast.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "switcher-views/WindowSwitcherView.h"
#include "switcher/CloseBatch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/PanelWindowsHost.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"

namespace velmor {

class AppWindowSwitcher::Parts::PanelWindowsLink final : public PanelWindowsHost {
public:
    explicit PanelWindowsLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session ---
    const std::vector<AXWindowInfo>& cards() const override { return s.session().cards(); }
    int selectedIndex() const override { return s.session().selectedIndex(); }
    double thumbHeight() const override { return s.session().thumbHeight(); }
    std::optional<QRectF> cardGlobalFrame(int index) const override
    {
        const auto frame = s.session().cardFrames().find(index);
        if (frame == s.session().cardFrames().end()) return std::nullopt;
        return frame->second;
    }
    std::set<uint32_t> busyCloseWindowIDs() const override
    {
        std::set<uint32_t> busy = s.closingWindowIDs();
        const std::set<uint32_t>& revealed = s.closeBatch().state().revealedCloseWindowIDs;
        busy.insert(revealed.begin(), revealed.end());
        return busy;
    }

    // --- The panel ---
    WindowSwitcherView makeSwitcherView() override { return s.panelContent().makeSwitcherView(true); }
    std::function<SwitcherInputTarget*()> inputTarget() override
    {
        return [weak = s.weakSelf()]() -> SwitcherInputTarget* { return alive(weak); };
    }
    void moveSplitPopup(const platform::ScreenRect& panelFrame) override { s.split().moveSplitPopup(panelFrame); }
    void presentAnimationEnded() override
    {
        VELMOR_CHECK(dispatch::isMainThread(), return);
        // A quick press: the trigger went up before the panel had faded in, so the highlighted card is
        // confirmed now.
        if (s.triggerKeys().releasedBeforePresentEnd()) {
            s.sessionLifeCycle().confirmOnTriggerRelease();
            return;
        }
        s.panelContent().reloadSwitcherContent(false);
    }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePanelWindows(AppWindowSwitcher& s)
{
    panelWindowsLink = std::make_shared<PanelWindowsLink>(s);
    panelWindowsPart = std::make_shared<PanelWindows>(*panelWindowsLink);
}

PanelWindows& AppWindowSwitcher::panelWindows() { return *parts->panelWindowsPart; }
const PanelWindows& AppWindowSwitcher::panelWindows() const { return *parts->panelWindowsPart; }

const std::shared_ptr<SwitcherPanel>& AppWindowSwitcher::switcherWindow() const
{
    return panelWindows().switcherWindow();
}

} // namespace velmor
