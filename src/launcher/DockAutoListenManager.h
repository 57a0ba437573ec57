#pragma once
// Auto-listen: keeps the launcher apps in step with the first ten apps of the system Dock, bound to
// the auto-listen modifier and the digit keys 1…9, 0 in Dock order. It reads the Dock when its
// preference file changes (DockPrefsWatcher), after a drop on the Dock (DockDropMonitor) and on
// request; the launcher store merges the result. One shared instance; its state and the apply step
// belong to main, the Dock is read on a global utility queue. Overlapping synchronisations are
// told apart by a generation: only the newest one's result is applied.

#include "launcher/DockBarApp.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmor {

class DockDropMonitor;
class DockPrefsWatcher;

class DockAutoListenManager {
public:
    static DockAutoListenManager& shared();

    DockAutoListenManager();
    ~DockAutoListenManager();
    DockAutoListenManager(const DockAutoListenManager&) = delete;
    DockAutoListenManager& operator=(const DockAutoListenManager&) = delete;

    // Stores the switch, then starts (showing the enabled alert 0.15 s after the first
    // synchronisation) or stops.
    void setEnabled(bool enabled);
    // Starts the Dock watch and the drop monitor and synchronises, preferring the live Dock order;
    // onFirstSync runs on main once that synchronisation has been applied. Already running: only
    // the synchronisation and onFirstSync.
    void start(std::function<void()> onFirstSync);
    // Stops watching; the auto entries stay in the launcher store.
    void stop();
    // Reads the Dock off the main thread and applies it on main, then calls completion (also when
    // the read failed or a newer synchronisation superseded this one). Any thread.
    void requestSync(bool preferLiveDock, std::function<void()> completion = {});
    // Main thread: turns the Dock's first apps into auto entries and hands them to the store.
    void applyDockApps(const std::vector<DockBarApp>& dockApps);

    // "app.dockAutoListen.modifier": "control", "option", else command.
    static events::ModifierFlags autoListenModifier();
    // The digit key of each Dock position: 1…9, 0.
    static constexpr uint16_t kDigitKeyCodes[10] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};
    static constexpr size_t kMaxDockApps = 10;
    static constexpr double kDebounceInterval = 0.4;
    static constexpr double kDropTriggerDelay = 1.0;
    static constexpr double kEnabledAlertDelay = 0.15;

    bool isRunning = false;
    std::unique_ptr<DockPrefsWatcher> watcher;
    std::unique_ptr<DockDropMonitor> dropMonitor;

private:
    void showEnabledAlert();

    std::atomic<uint64_t> syncGeneration{0};
    std::shared_ptr<DockAutoListenManager*> self; // asynchronous steps hold it weakly
};

} // namespace velmor
