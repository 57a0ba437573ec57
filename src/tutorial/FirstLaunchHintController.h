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
//
// The step machine (+Steps) reads the trained keys from the monitors and drives the switcher
// itself; a step counts only when its effect is seen (+Confirmation): checks 0.15 s apart on the
// main queue, each carrying the token of the step it was started for, so a check that outlives its
// step ends without effect.

#include "launcher/DockApp.h"
#include "platform/ax/Element.h"
#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/EventMonitor.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppPermission.h"
#include "switcher/SwitcherActionKey.h"
#include "tutorial/FirstLaunchHintContent.h"
#include "tutorial/FirstLaunchHintDelegateHooks.h"
#include "tutorial/FirstLaunchStep.h"

#include <QPointer>
#include <QString>

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

namespace workspace {
class RunningApplication;
}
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
    static constexpr dispatch::Seconds kReactivateDelay = 0.2;
    static constexpr dispatch::Seconds kEscapeHighlightDuration = 0.35;
    static constexpr dispatch::Seconds kCheckInterval = 0.15;
    static constexpr int kSwitchChecks = 10;
    static constexpr int kMinimizeChecks = 10;
    static constexpr int kCloseChecks = 30;
    // Tab, when the all-apps hot key has no key.
    static constexpr events::KeyCode kAllAppsFallbackKeyCode = 48;

    // Progress of the minimize and close lessons. Armed: the hot key was taken and the switcher
    // asked to come up; `pendingWindow` is what the action falls back on when no panel shows.
    // Actioned: the action key was taken and applied to `targetWindow`. `attempt` tells one arming
    // from the next, so a confirmation's time-out leaves a newer attempt alone.
    struct ActionPhase {
        enum class Case { armed, actioned };
        Case kind = Case::armed;
        std::optional<ax::Element> pendingWindow;
        std::optional<ax::Element> targetWindow;
        std::optional<uint32_t> windowID;
        int attempt = 0;
    };
    // The step a confirmation or the Esc highlight was started for: the presentation, the step, and
    // the generation every step change raises. Only the current token may complete or clear anything.
    struct StepToken {
        int presentation = 0;
        FirstLaunchStep step = FirstLaunchStep::allAppsHotkey;
        int generation = 0;
        bool operator==(const StepToken&) const = default;
    };
    enum class ConfirmationCheck { switchApp, minimize, close };
    // One running confirmation: its checks left and made. Shared by the scheduled checks.
    struct Confirmation {
        ConfirmationCheck check = ConfirmationCheck::switchApp;
        StepToken token;
        int remaining = 0;
        int checks = 0;
        QString bundleID;                  // switch
        std::optional<ax::Element> window; // minimize, close
        std::optional<uint32_t> windowID;
        int attempt = 0;
    };
    enum class ConfirmationState { started, succeeded, timedOut, dropped };
    enum class StepCause { keys, confirmation, escape, back, restart, appCard };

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

    // Steps (FirstLaunchHintController+Steps). The key handlers answer true when they acted on the
    // key; the local monitors then consume it.
    bool handleKeyDown(const events::AppEvent& event);
    bool handleKeyUp(const events::AppEvent& event);
    void handleFlagsChanged(const events::AppEvent& event);
    void handleEscapeCancel();
    void handleCommandTabIntercept(bool isPressed);
    void updateTargetHotkey(const DockApp& app);
    void handleTutorialReset();
    void goBack();
    void restart();
    void completeStep(StepCause cause);
    static bool tutorialPermissionsGranted();

    // Confirmation (FirstLaunchHintController+Confirmation).
    // The tutorial app's process: the frontmost app when it is the tutorial app, else the first
    // running app with its bundle identifier, else none.
    std::optional<workspace::RunningApplication> targetRunningApplication() const;
    // The app's focused window when it is standard and not minimized, else the first such window
    // the window monitor lists.
    static std::optional<ax::Element> pendingWindow(const workspace::RunningApplication& app);
    void verifySwitch(const QString& bundleID);
    // `attempt` names the arming the window was acted on in; its time-out clears only that one.
    void verifyMinimize(const ax::Element& window, std::optional<uint32_t> windowID, int attempt = 0);
    void verifyClose(const ax::Element& window, std::optional<uint32_t> windowID, int attempt = 0);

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
    bool isTriggerDown() const { return triggerDown; }
    bool isAllAppsTriggerDown() const { return allAppsTriggerDown; }
    const std::optional<ActionPhase>& minimizePhase() const { return minimizeProgress; }
    const std::optional<ActionPhase>& closePhase() const { return closeProgress; }
    // The due time of the pending end of the Esc highlight.
    std::optional<dispatch::Seconds> escHighlightResetDue() const;
    StepToken currentStepToken() const;
    // The confirmations still running, oldest first.
    std::vector<Confirmation> runningConfirmations() const;

    // Told of presentation, level changes, relayouts and dismissal (the scenario runner's lines).
    struct Listener {
        std::function<void()> presented;
        std::function<void(int level)> levelChanged;
        std::function<void(double height, bool moved)> relayout;
        std::function<void(const QString& reason)> dismissed;
        std::function<void(FirstLaunchStep from, FirstLaunchStep to, bool completedAllSteps, StepCause cause)> stepChanged;
        std::function<void(const Confirmation& confirmation, ConfirmationState state)> confirmation;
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

    // Steps
    // Every change of the selection's step raises the generation; the listener hears of it.
    void noteStepChange(FirstLaunchStep from, StepCause cause);
    void runAfterDelay(std::function<void()> body);
    void requestRelayoutLater();
    void clearActionHighlights();
    // Clears both triggers and both phases, as back, restart and the app card do.
    void resetTriggersAndPhases();
    bool handleActionKeyDown(const events::AppEvent& event, std::optional<ActionPhase>& phase,
                             SwitcherActionKey actionKey, void (FirstLaunchHintController::*perform)());
    void armActionPhase(std::optional<ActionPhase>& phase);
    bool eventMatchesActionKey(const events::AppEvent& event, SwitcherActionKey actionKey) const;
    void performMinimizeStep();
    void performCloseStep();
    void performActionStep(std::optional<ActionPhase>& phase, bool isClose);
    void endEscapeHighlight(bool completing, const StepToken& token);
    bool targetHeld(events::ModifierFlags flags) const;
    events::KeyCode allAppsKeyCode() const;

    // Confirmation
    void startConfirmation(Confirmation confirmation);
    void runCheck(const std::shared_ptr<Confirmation>& run, bool first);
    bool checkSwitch(const Confirmation& run) const;
    static bool checkMinimized(const Confirmation& run);
    bool checkClosed(const Confirmation& run) const;
    void finishConfirmation(const std::shared_ptr<Confirmation>& run, ConfirmationState state);
    void timeOut(const Confirmation& run);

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
    bool triggerDown = false;
    bool allAppsTriggerDown = false;
    std::optional<ActionPhase> minimizeProgress;
    std::optional<ActionPhase> closeProgress;
    dispatch::WorkItemPtr escHighlightReset;
    dispatch::Seconds escHighlightDue = 0;
    int presentation = 0;
    int stepGeneration = 0;
    int phaseAttempts = 0;
    FirstLaunchStep announcedStep = FirstLaunchStep::allAppsHotkey;
    std::vector<std::shared_ptr<Confirmation>> confirmations;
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
