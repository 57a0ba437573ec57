#pragma once
// The switcher's part that lists one app's windows and decides what a hot-key press over them means.
// A press of a running app's hot key asks for the app's windows (WindowInventory): one window-server
// snapshot is taken in the background while the loader reads the window monitor, keeping only the
// current Space's windows or adding the windows of other Spaces ("switcher.windowScope")
// (WindowInventory+Loader). Presses of the same app that arrive while it loads are counted; the
// verdict turns the result into one outcome: a session over the cards, one window minimized or
// brought forward, a toast, a re-open, an activation, or nothing (WindowInventory+Verdict). The one
// loader also serves the switcher's other uses (the re-pulls, the live refresh, the launch's poll).
//
// It owns the latest request of the app hot key, the app whose load runs and the presses counted
// meanwhile. It asks the rest of the switcher through its Host, given when it is made: the launch
// and re-open of an app, the session it opens and steps, the single window's minimize and focus. The
// switcher makes it, owns it and outlives it.
//
// Main thread, except where it says. Delayed steps hold the part weakly: none runs after it went.

#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/ax/Element.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/AppHotkeyPress.h"
#include "switcher/LoadVerdict.h"
#include "switcher/LoadedWindows.h"
#include "switcher/WindowLoadUse.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class PendingGlobalSnapshot;

class WindowInventory {
public:
    // What the part asks of the switcher. Main thread.
    class Host {
    public:
        virtual ~Host() = default;
        // A press for an app that is not running.
        virtual void launchApplication(const QString& bundleID, const std::optional<QString>& path) = 0;
        // No window anywhere: the app is opened again.
        virtual void reopenApplication(const workspace::RunningApplication& app, const QString& bundleID,
                                       const std::optional<QString>& path) = 0;
        // The capture's early start at a press, when captures go through the screen-capture content.
        virtual void prefetchShareableContent() = 0;
        // The single window of a press: to the Dock when it is in front, else brought forward.
        virtual void minimizeWindowOnQueue(const ax::Element& element, int32_t pid, uint32_t wid) = 0;
        virtual void focusWindow(const AXWindowInfo& card, const workspace::RunningApplication& app) = 0;
        // A session over the cards, taking the press's key as its trigger.
        virtual void openSwitcherSession(const workspace::RunningApplication& app,
                                         const std::vector<AXWindowInfo>& cards, events::KeyCode triggerKeyCode,
                                         events::ModifierFlags triggerModifiers) = 0;
        // One step of the open session's highlight, and the direction a press steps it now.
        virtual void moveSelection(int direction) = 0;
        virtual int pressDirection() const = 0;
    };

    explicit WindowInventory(Host& host);
    ~WindowInventory();
    WindowInventory(const WindowInventory&) = delete;
    WindowInventory& operator=(const WindowInventory&) = delete;

    // --- The request (WindowInventory) ---
    // A fresh press of the app hot key (no panel of its app open): the launch of an app that is not
    // running, else a request for its windows that ends in the verdict.
    void handlePress(const AppHotkeyPress& press);
    void requestWindowInventory(const workspace::RunningApplication& app, const AppHotkeyPress& press);
    // Background queues: takes the snapshot on the window-server queue and resolves the box.
    static void buildPendingGlobalSnapshot(const std::shared_ptr<PendingGlobalSnapshot>& box);
    // The latest request of the app hot key; results of older ones are dropped.
    int inventoryRequestGeneration() const { return requestGeneration; }
    std::optional<int32_t> inventoryRequestInFlightPID() const { return inFlightPID; }
    // Presses of the app counted while its load runs.
    int pendingInventoryCycleCount() const { return pendingCycleCount; }

    // --- The loader (WindowInventory+Loader) ---
    using LoadedWindowsCompletion = std::function<void(LoadedWindows)>;
    // The one loader of every use. generation: the request's for the hot key, else the session's
    // (it travels to the trace only). The completion runs on main, before the call returns or later.
    void loadAppWindows(WindowLoadUse use, int generation, const workspace::RunningApplication& app, bool isInitial,
                        std::shared_ptr<PendingGlobalSnapshot> box, LoadedWindowsCompletion completion);
    static LoadedWindows describeOtherSpaceOnly(const SkyLight::OtherSpaceInventory& inventory,
                                                std::vector<AXWindowInfo> cards, const workspace::RunningApplication& app);
    // Whether the window monitor observes the process.
    static bool isObserved(int32_t pid);

    // --- Traces: each loader completion and each verdict, as they happen (the scenario runner's
    // load trace); none by default ---
    using LoadTrace = std::function<void(WindowLoadUse use, int32_t pid, int generation, const LoadedWindows& record)>;
    using VerdictTrace = std::function<void(const LoadVerdict& verdict)>;
    void setLoadTrace(LoadTrace trace) { loadTrace = std::move(trace); }
    void setVerdictTrace(VerdictTrace trace) { verdictTrace = std::move(trace); }

    // --- Test hooks: the state and the steps a test drives on their own ---
    int& inventoryRequestGenerationForTesting() { return requestGeneration; }
    std::optional<int32_t>& inventoryRequestInFlightPIDForTesting() { return inFlightPID; }
    void verifyLoadedWindowsForTesting(LoadedWindows record, int generation, const workspace::RunningApplication& app,
                                       const AppHotkeyPress& press)
    {
        verifyLoadedWindows(std::move(record), generation, app, press);
    }
    void dropDeadWindowsBeforeActionForTesting(int generation, const workspace::RunningApplication& app,
                                               LoadedWindows record, const std::set<uint32_t>& dead,
                                               const AppHotkeyPress& press, int pendingPresses)
    {
        dropDeadWindowsBeforeAction(generation, app, std::move(record), dead, press, pendingPresses);
    }
    LoadVerdict::Outcome handleLoadedWindowsForTesting(const workspace::RunningApplication& app,
                                                       const LoadedWindows& record, const AppHotkeyPress& press,
                                                       int pendingPresses)
    {
        return handleLoadedWindows(app, record, press, pendingPresses);
    }

private:
    using Weak = std::weak_ptr<WindowInventory*>;
    static WindowInventory* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // The loader's other-Spaces road: the inventory of every Space, retried once when the first
    // answer proves nothing.
    void handleAllSpacesInventory(const SkyLight::OtherSpaceInventory& inventory, WindowLoadUse use, int generation,
                                  bool isInitial, const workspace::RunningApplication& app,
                                  const std::shared_ptr<PendingGlobalSnapshot>& box,
                                  const LoadedWindowsCompletion& completion, const QString& titleMode,
                                  const QString& appName);
    // Tells the load trace, then hands the record to the loader's completion.
    void deliverLoad(WindowLoadUse use, int generation, const workspace::RunningApplication& app,
                     LoadedWindows record, const LoadedWindowsCompletion& completion);

    // The verdict's gates and its outcome (WindowInventory+Verdict).
    void verifyLoadedWindows(LoadedWindows record, int generation, const workspace::RunningApplication& app,
                             const AppHotkeyPress& press);
    void dropDeadWindowsBeforeAction(int generation, const workspace::RunningApplication& app, LoadedWindows record,
                                     const std::set<uint32_t>& dead, const AppHotkeyPress& press, int pendingPresses);
    LoadVerdict::Outcome handleLoadedWindows(const workspace::RunningApplication& app, const LoadedWindows& record,
                                             const AppHotkeyPress& press, int pendingPresses);
    void emitVerdict(const LoadVerdict& verdict) const;

    Host& host;
    int requestGeneration = 0;
    std::optional<int32_t> inFlightPID;
    int pendingCycleCount = 0;
    LoadTrace loadTrace;
    VerdictTrace verdictTrace;
    // Delayed steps and callbacks hold the part weakly through this.
    std::shared_ptr<WindowInventory*> self = std::make_shared<WindowInventory*>(this);
};

} // namespace velmor
