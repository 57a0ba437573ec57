// The switcher's side of its panel keys: the link the part is given when it is made (the panel, the
// open session and its highlight, the confirmation, the cancel, the session's trace, and the parts
// the keys hand their work to), and the panel window's key-down handed on to the part.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/PanelKeysHost.h"

namespace velmor {

class AppWindowSwitcher::PanelKeysLink final : public PanelKeysHost {
public:
    explicit PanelKeysLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    OpenSession& session() override { return s.session(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.selectedWindowID(); }
    void confirmSelection(int index) override { s.confirmSelection(index); }
    void closeSwitcher() override { s.closeSwitcher(); }
    void traceSessionEvent(SwitcherSessionEvent event, const std::function<platform::ValueDict()>& fields) override
    {
        if (s.sessionTrace) s.sessionTrace(event, fields());
    }

    // --- The parts the keys drive ---
    TriggerKeys& triggerKeys() override { return *s.triggerKeysPart; }
    SplitController& split() override { return s.split(); }
    WindowActions& windowActions() override { return *s.windowActionsPart; }
    WindowCloser& windowCloser() override { return *s.windowCloserPart; }
    ThumbnailCapture& thumbnailCapture() override { return *s.thumbnailCapturePart; }

private:
    AppWindowSwitcher& s;
};

std::shared_ptr<AppWindowSwitcher::PanelKeysLink> AppWindowSwitcher::makePanelKeysLink()
{
    return std::make_shared<PanelKeysLink>(*this);
}

std::shared_ptr<PanelKeys> AppWindowSwitcher::makePanelKeysPart() { return std::make_shared<PanelKeys>(*panelKeysLink); }

PanelKeys& AppWindowSwitcher::panelKeys() { return *panelKeysPart; }
const PanelKeys& AppWindowSwitcher::panelKeys() const { return *panelKeysPart; }

bool AppWindowSwitcher::handlePanelKeyDown(const events::AppEvent& event) { return panelKeysPart->handlePanelKeyDown(event); }

} // namespace velmor
