// The switcher's side of the session's life cycle: the link the part is given when it is made, which
// answers for the open session, the panel windows and the content's reload, the close work, the
// session's trace and the parts a session starts and stops; and the entry points callers outside the
// switcher use, handed over to the part.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "model/AXWindowInfo.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/PanelContent.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/SessionLifeCycleHost.h"

namespace velmor {

class AppWindowSwitcher::Parts::SessionLifeCycleLink final : public SessionLifeCycleHost {
public:
    explicit SessionLifeCycleLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open session and its panel ---
    OpenSession& session() override { return s.session(); }
    const OpenSession& session() const override { return s.session(); }
    PanelWindows& panelWindows() override { return s.panelWindows(); }
    void reloadSwitcherContent(bool animated) override { s.panelContent().reloadSwitcherContent(animated); }
    const SwitcherSessionTrace& sessionTrace() const override
    {
        return s.sessionTrace;
    }

    // --- Close work ---
    bool isCloseWorkInFlight() const override { return s.isCloseWorkInFlight(); }
    std::set<uint32_t> closingWindowIDs() const override { return s.closingWindowIDs(); }

    // --- The parts a session starts and stops ---
    TriggerKeys& triggerKeys() override { return s.triggerKeys(); }
    ThumbnailCapture& thumbnailCapture() override { return s.thumbnailCapture(); }
    LiveThumbnails& liveThumbnails() override { return s.liveThumbnails(); }
    const LiveThumbnails& liveThumbnails() const override { return s.liveThumbnails(); }
    LiveRefresh& liveRefresh() override { return s.liveRefresh(); }
    SplitController& split() override { return s.split(); }
    CloseBatch& closeBatch() override { return s.closeBatch(); }
    WindowCloser& windowCloser() override { return s.windowCloser(); }
    PanelReflow& reflow() override { return s.panelReflow(); }
    AllAppsAggregator& allApps() override { return s.allApps(); }
    WindowActions& windowActions() override { return s.windowActions(); }
    FocusAndLaunch& focusAndLaunch() override { return s.focusAndLaunch(); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeSessionLifeCycle(AppWindowSwitcher& s)
{
    sessionLifeCycleLink = std::make_shared<SessionLifeCycleLink>(s);
    sessionLifeCyclePart = std::make_shared<SessionLifeCycle>(*sessionLifeCycleLink);
}

SessionLifeCycle& AppWindowSwitcher::sessionLifeCycle() { return *parts->sessionLifeCyclePart; }
const SessionLifeCycle& AppWindowSwitcher::sessionLifeCycle() const { return *parts->sessionLifeCyclePart; }

void AppWindowSwitcher::openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                                            const std::vector<AXWindowInfo>& windows, events::KeyCode triggerKeyCode,
                                            events::ModifierFlags triggerModifiers)
{
    sessionLifeCycle().openSwitcherSession(app, windows, triggerKeyCode, triggerModifiers);
}

void AppWindowSwitcher::closeSwitcher(std::function<void()> completion)
{
    sessionLifeCycle().closeSwitcher(std::move(completion));
}

void AppWindowSwitcher::dismissSwitcher() { sessionLifeCycle().dismissSwitcher(); }
void AppWindowSwitcher::moveSelection(int direction) { sessionLifeCycle().moveSelection(direction); }
void AppWindowSwitcher::confirmSelection(int index) { sessionLifeCycle().confirmSelection(index); }

} // namespace velmor
