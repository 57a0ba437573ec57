#pragma once
// The first-launch tutorial's controller: one shared instance, main thread. The start-up asks it to
// show itself once (showIfNeeded); the settings row that replays the tutorial calls show().
//
// While the bubble is up the launcher's global hot keys are suspended (the tutorial holds at most
// one suspension and gives back only its own), the main window is hidden, and the controller's key
// monitors and observers are installed; "前往主页" is the only way out. The bubble hangs below the
// status item, measured to the widest of its five states, and keeps its top edge when a step change
// or a permission granted in System Settings changes its height. Opening System Settings from the
// bubble drops it to the normal level until we are active again.

#include "launcher/DockApp.h"
#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/EventMonitor.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppPermission.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintDelegateHooks.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class FirstLaunchHintSelection;
class FirstLaunchHintView;
class KeyablePanel;
class ModifierFlagsObserver;

class FirstLaunchHintController {
public:
    static constexpr double kInset = 12;
    static constexpr int kPanelLevel = 101;
    static constexpr dispatch::Seconds kFadeInDuration = 0.15;
    static constexpr dispatch::Seconds kFadeOutDuration = 0.2;
    static constexpr double kRelayoutTolerance = 0.5;

    struct PanelPlacement {
        platform::ScreenRect frame;
        double arrowCenterX = 0;
    };
    struct Measurement {
        std::vector<double> widths; // the five states in order
        double contentWidth = 0;
        double height = 0;
    };

    FirstLaunchHintController();
    ~FirstLaunchHintController();
    static FirstLaunchHintController& shared();

    // Installed by the application's subsystem links; empty hooks: no delegate.
    static void installDelegateHooks(FirstLaunchHintDelegateHooks hooks);

    // Does nothing once anything is stored under "app.firstLaunchHintShown"; otherwise show().
    void showIfNeeded();
    // The launcher apps with a hot key (key code or modifiers set); the first one is trained.
    void show();
    void present(const std::vector<DockApp>& apps, const DockApp& target);
    void dismiss(const QString& reason);
    void openMainWindow();
    void openPermissionSettings(AppPermission permission);
    void handleDidBecomeActive();
    void requestRelayout();
    void reactivatePanel();

    PanelPlacement panelFrame(double contentHeight, double contentWidth, double inset, double extraHeight) const;
    // The measuring a presentation over these apps does, without presenting.
    Measurement measure(const std::vector<DockApp>& apps, const DockApp& target) const;

    // State, for the dumps and the tests.
    const QString& sessionID() const { return session; }
    KeyablePanel* panel() const { return bubble.get(); }
    FirstLaunchHintView* view() const { return hintView; }
    FirstLaunchHintSelection* selection() const { return currentSelection.get(); }
    ModifierFlagsObserver* flagsObserver() const { return flags.get(); }
    bool hasRelayoutPanel() const { return bool(relayoutPanel); }
    bool isPresentingSettings() const { return presentingSettings; }
    bool holdsHotkeySuspension() const { return holdsSuspension; }
    events::KeyCode targetKeyCode() const { return keyCode; }
    events::ModifierFlags targetModifiers() const { return modifiers; }
    double contentWidth() const { return measuredWidth; }
    // Calls of show(), also those that found no app to teach.
    int showRequests() const { return requests; }
    struct Monitors {
        std::optional<events::EventMonitor> localKeyMonitor;
        std::optional<events::EventMonitor> localKeyUpMonitor;
        std::optional<events::EventMonitor> globalFlagsMonitor;
        std::optional<events::EventMonitor> localFlagsMonitor;
        std::optional<events::EventMonitor> globalKeyMonitor;
    };
    const Monitors& monitors() const { return eventMonitors; }
    bool hasActiveObserver() const { return activeObserver.has_value(); }
    bool hasEscCancelObserver() const { return escCancelObserver.has_value(); }
    bool hasCommandTabInterceptObserver() const { return commandTabInterceptObserver.has_value(); }

    // Told of presentation, level changes, relayouts and dismissal (the scenario runner's lines).
    struct Listener {
        std::function<void()> presented;
        std::function<void(int level)> levelChanged;
        std::function<void(double height, bool moved)> relayout;
        std::function<void(const QString& reason)> dismissed;
    };
    void setListener(Listener l) { listener = std::move(l); }

private:
    static FirstLaunchHintDelegateHooks& hooks();
    void log(const QString& message) const;
    void tearDown();
    void removeActiveObserver();
    void installMonitors();
    void setPanelLevel(int level);
    // The screen the bubble belongs to: the visible frame and the status button's frame.
    struct Placement {
        platform::ScreenRect visibleFrame;
        std::optional<platform::ScreenRect> button;
    };
    Placement placement() const;
    double measureHeight(const std::vector<DockApp>& apps, FirstLaunchHintSelection& selection, double width) const;
    void relayoutIfHeightChanged();
    FirstLaunchHintContent::Actions actions();
    void handleFlagsChanged(const events::AppEvent& event);
    bool handleKeyDown(const events::AppEvent& event);
    bool handleKeyUp(const events::AppEvent& event);

    QString session;
    std::function<void()> relayoutPanel;
    std::unique_ptr<KeyablePanel> bubble;
    std::unique_ptr<QWidget> bubbleContent;
    FirstLaunchHintView* hintView = nullptr;
    // A dismissed bubble while it fades out.
    std::unique_ptr<KeyablePanel> fadingBubble;
    std::unique_ptr<QWidget> fadingContent;
    std::unique_ptr<ModifierFlagsObserver> flags;
    std::unique_ptr<FirstLaunchHintSelection> currentSelection;
    Monitors eventMonitors;
    std::optional<notifications::Observation> activeObserver;
    std::optional<notifications::Observation> escCancelObserver;
    std::optional<notifications::Observation> commandTabInterceptObserver;
    QMetaObject::Connection permissionsConnection;
    bool presentingSettings = false;
    events::KeyCode keyCode = 0;
    events::ModifierFlags modifiers = 0;
    bool holdsSuspension = false;
    int requests = 0;
    std::vector<DockApp> presentedApps;
    double measuredWidth = 0;
    Listener listener;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace velmor
