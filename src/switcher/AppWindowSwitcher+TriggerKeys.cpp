// The switcher's side of its trigger keys: the link the part is given when it is made (the panel,
// the highlight's step, the confirmation on release, the panel keys, the split popup and the cancel
// by the tap), and the hot keys' release and the panel's modifier changes handed on to the part.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "platform/notifications/NotificationCenter.h"
#include "split/SplitLayoutKind.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/PanelWindows.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"
#include "switcher/TriggerKeysHost.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

class AppWindowSwitcher::Parts::TriggerKeysLink final : public TriggerKeysHost {
public:
    explicit TriggerKeysLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- The open panel ---
    bool hasPanel() const override { return s.switcherWindow() != nullptr; }
    bool isPresentAnimating() const override { return s.panelWindows().isPresentAnimating(); }
    int currentIndex() const override { return s.session().selectedIndex(); }

    // --- The session ---
    void stepSelection() override { s.moveSelection(pressDirection()); }
    void confirmOnTriggerRelease() override { s.sessionLifeCycle().confirmOnTriggerRelease(); }
    bool handlePanelKeyEvent(const events::AppEvent& event) override { return s.panelKeys().handlePanelKeyEvent(event); }
    void cancelByEscape() override
    {
        if (s.split().isPopupOpen()) {
            s.split().closeSplitLayoutPopup(true);
            return;
        }
        if (s.sessionTrace && s.switcherWindow())
            s.sessionTrace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("escape"))}});
        s.closeSwitcher();
        notifications::defaultCenter().post(QStringLiteral("AppWindowSwitcherDidCancelByEscape"));
    }
    void traceSessionEvent(SwitcherSessionEvent event, const std::function<ValueDict()>& fields) override
    {
        if (s.sessionTrace) s.sessionTrace(event, fields());
    }

    // --- The split popup ---
    bool isSplitPopupOpen() const override { return s.split().isPopupOpen(); }
    void postSplitQuickKey(SplitLayoutKind kind) override { s.split().postSplitQuickKey(kind); }

private:
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeTriggerKeys(AppWindowSwitcher& s)
{
    triggerKeysLink = std::make_shared<TriggerKeysLink>(s);
    triggerKeysPart = std::make_shared<TriggerKeys>(*triggerKeysLink);
}

TriggerKeys& AppWindowSwitcher::triggerKeys() { return *parts->triggerKeysPart; }
const TriggerKeys& AppWindowSwitcher::triggerKeys() const { return *parts->triggerKeysPart; }

void AppWindowSwitcher::handleTriggerKeyUp(events::KeyCode keyCode) { triggerKeys().handleTriggerKeyUp(keyCode); }

void AppWindowSwitcher::handlePanelFlagsChanged(events::ModifierFlags flags)
{
    triggerKeys().handlePanelFlagsChanged(flags);
}

} // namespace velmor
