#pragma once
// The application delegate: the order in which the services come up at launch, a login-item launch
// told from an ordinary one, the activation policy (Dock icon or not), the status-bar item, and the
// main window shown, hidden and released 30 s after the application went to the background with the
// window hidden. Closing the last window never quits; only the status menu's confirmed quit does.
//
// One delegate per process, created by its owner before launch (main(), or the scenario runner) and
// kept for the whole run. Main thread: every entry point checks it; delayed steps run on the main
// queue and hold the delegate weakly.

#include "app/MainWindowController.h"
#include "app/StatusItemController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Screen.h"

#include <memory>
#include <optional>

namespace velmor {

class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate of this process once launch has begun; none before and after it.
    static AppDelegate* shared();

    // Platform callbacks
    void applicationDidFinishLaunching();
    // Reopen (the Dock icon clicked): with no visible window, shows the main window.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // Operations for the status menu, reopen and the tutorial
    void showMainWindow();
    // Velmor started again while this instance runs: the main window comes to the front, which is
    // how a user without a tray gets it back.
    void showMainWindowForSecondStart();
    void hideMainWindowFromStatusMenu();
    void hideMainWindowForFirstLaunchHint();
    std::optional<platform::ScreenRect> statusItemButtonScreenFrame() const;
    bool isLaunchedAsLoginItem() const;
    void applyActivationPolicy();

    MainWindowController* mainWindowController() const { return windowController.get(); }
    StatusItemController& statusItemController() { return statusItems; }
    bool hasPendingWindowRelease() const { return windowReleaseWorkItem != nullptr; }

    static constexpr dispatch::Seconds kBackgroundWindowReleaseDelay = 30.0;
    static constexpr dispatch::Seconds kFirstLaunchHintCheckDelay = 0.5;
    static constexpr dispatch::Seconds kFirstLaunchHintShowDelay = 0.2;
    static constexpr dispatch::Seconds kAccessoryPolicyRecheckDelay = 0.3;

private:
    // Start-up pieces
    void installStatusItemIfEnabled();
    void wireStatusItemCallbacks();
    void scheduleFirstLaunchHint(bool isLoginItem);
    void reassertAccessoryPolicy();
    void registerLauncherHotkeys();
    bool autoListenEnabled() const;
    void startAutoListen(std::function<void()> onFirstSync);

    // Notification handlers
    void applicationDidBecomeActiveAgain();
    void scheduleHiddenWindowRelease();
    void releaseHiddenMainWindow();
    void handleShowDockChange(const notifications::Notification& note);
    void handleShowStatusBarChange(const notifications::Notification& note);

    template <class F>
    auto weakly(F&& fn);

    std::unique_ptr<MainWindowController> windowController;
    StatusItemController statusItems;
    dispatch::WorkItemPtr windowReleaseWorkItem;
    dispatch::Seconds backgroundWindowReleaseDelay = kBackgroundWindowReleaseDelay;
    std::vector<notifications::Observation> observations;
    std::shared_ptr<AppDelegate*> self; // delayed steps and callbacks hold the delegate through it
};

} // namespace velmor
