#pragma once
// The window switcher's single shared instance and the entry points its neighbours call: the
// launcher's hot keys, the ⌘Tab tap, the start-up prewarms and the window monitor's new-window
// prewarm. Main thread; the hot-key entry points hop to main when called elsewhere.
//
// FIXME: this is the switcher's outline. It keeps the physical key state and schedules the
// prewarms; the session (panels, inventories, selection, trigger-key repeat) and the thumbnail
// capture behind the prewarms come with the switcher and thumbnail subsystems.

#include "inventory/AppWindowChange.h"
#include "switcher/CloseConfirmation.h"
#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace velmor {

class AppWindowSwitcher {
public:
    static AppWindowSwitcher& shared();
    AppWindowSwitcher();
    ~AppWindowSwitcher();
    AppWindowSwitcher(const AppWindowSwitcher&) = delete;
    AppWindowSwitcher& operator=(const AppWindowSwitcher&) = delete;

    // A launcher app's hot key went down (modifiers: device-independent flags).
    void handleAppHotkeyPressed(const QString& bundleID, const QString& path, uint16_t keyCode, uint64_t modifiers);
    // The all-apps hot key went down.
    void handleAllAppsHotkeyPressed(uint16_t keyCode, uint64_t modifiers);
    // A key was released; only the session's trigger key matters to an open panel.
    void handleTriggerKeyUp(uint16_t keyCode);

    // Once per process: the thumbnail prewarm 3.0 s later, the panel-view prewarm 4.0 s later.
    void scheduleStartupThumbnailPrewarm();
    void scheduleStartupUIPrewarm();
    // A window the monitor saw created: its thumbnail is captured on "com.velmor.new-window-prewarm".
    void prewarmNewWindow(const AppWindowChange& change, int32_t pid);

    bool isKeyPhysicallyDown(uint16_t keyCode) const { return keysDown.count(keyCode) > 0; }
    // Whether the start-up prewarm steps have run (they start their tasks on main).
    bool startupThumbnailPrewarmStarted() const { return thumbnailPrewarmTask != nullptr; }
    bool startupUIPrewarmStarted() const { return uiPrewarmTask != nullptr; }
    // New windows handed to the prewarm queue and taken up there.
    int newWindowPrewarmsRun() const { return newWindowPrewarms.load(); }

    // --- Close confirmation (AppWindowSwitcher+CloseConfirmation) ---
    // FIXME: the close action that creates confirmations and the close effect that finishes them
    // come with the window actions; these are the calls the window monitor's answers arrive through.
    std::vector<std::shared_ptr<CloseConfirmation>> pendingCloseConfirmations;
    // Sets the died flag of the window's first pending confirmation and tries to finalise it.
    void markCloseConfirmationWindowDied(uint32_t wid);
    // Asks the monitor whether the confirmation's window died (the post-close poll).
    void pollCloseDeath(const std::shared_ptr<CloseConfirmation>& confirmation);
    void handleCloseDeathPollVerdict(const std::weak_ptr<CloseConfirmation>& confirmation, bool died);
    // The confirmation timed out: the monitor's last word decides.
    void confirmCloseAtTimeout(const std::shared_ptr<CloseConfirmation>& confirmation);
    void handleCloseDeathTimeoutVerdict(const std::weak_ptr<CloseConfirmation>& confirmation, bool died);
    static constexpr int kMaxCloseDeathPolls = 6;
    static constexpr dispatch::Seconds kCloseDeathPollInterval = 0.2;

    static constexpr dispatch::Seconds kStartupThumbnailPrewarmDelay = 3.0;
    static constexpr dispatch::Seconds kStartupUIPrewarmDelay = 4.0;

private:
    void tryFinalizeCloseConfirmation(CloseConfirmation& confirmation);
    // The monitor's answer goes to the poll's or the timeout's handler, which hold both weakly.
    void askCloseDeath(const std::shared_ptr<CloseConfirmation>& confirmation, bool atTimeout);
    void startStartupThumbnailPrewarm();
    void startStartupUIPrewarm();

    std::set<uint16_t> keysDown;
    // The once-per-process flags live with the single instance (one per composition root in tests).
    bool didScheduleThumbnailPrewarm = false;
    bool didScheduleUIPrewarm = false;
    dispatch::WorkItemPtr thumbnailPrewarmTask;
    dispatch::WorkItemPtr uiPrewarmTask;
    dispatch::Queue newWindowPrewarmQueue;
    std::atomic<int> newWindowPrewarms{0};
    // Delayed steps and queued work hold the switcher weakly through this.
    std::shared_ptr<AppWindowSwitcher*> self;
};

} // namespace velmor
