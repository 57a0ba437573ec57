// The switcher's side of its panel keys: the link the part is given when it is made (the panel, the
// open session and its highlight, the confirmation, the cancel, the session's trace, and the parts
// the keys hand their work to), and the panel window's key-down handed on to the part.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/PanelKeysHost.h"
#include "switcher/PanelReflow.h"

namespace velmor {

class AppWindowSwitcher::Parts::PanelKeysLink final : public PanelKeysHost {
public:
    explicit PanelKeysLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    OpenSession& session() override { return s.session(); }
    std::optional<uint32_t> selectedWindowID() const override { return s.panelReflow().selectedWindowID(); }
    void confirmSelection(int index) override { s.confirmSelection(index); }
    void closeSwitcher() override { s.closeSwitcher(); }
    void traceSessionEvent(SwitcherSessionEvent event, const std::function<platform::ValueDict()>& fields) override
    {
        if (s.sessionTrace) s.sessionTrace(event, fields());
    }

    // --- The parts the keys drive ---
    TriggerKeys& triggerKeys() override { return s.triggerKeys(); }
    SplitController& split() override { return s.split(); }
    WindowActions& windowActions() override { return s.windowActions(); }
    WindowCloser& windowCloser() override { return s.windowCloser(); }
    ThumbnailCapture& thumbnailCapture() override { return s.thumbnailCapture(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makePanelKeys(AppWindowSwitcher& s)
{
    panelKeysLink = std::make_shared<PanelKeysLink>(s);
    panelKeysPart = std::make_shared<PanelKeys>(*panelKeysLink);
}

PanelKeys& AppWindowSwitcher::panelKeys() { return *parts->panelKeysPart; }
const PanelKeys& AppWindowSwitcher::panelKeys() const { return *parts->panelKeysPart; }

bool AppWindowSwitcher::handlePanelKeyDown(const events::AppEvent& event) { return panelKeys().handlePanelKeyDown(event); }

} // namespace velmor
