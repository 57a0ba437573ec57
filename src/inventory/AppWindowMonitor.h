#pragma once
// The window monitor: a live cache of every launcher app's windows, kept through accessibility
// observers, workspace notifications and reconciles against the window server. One shared instance,
// main thread only.
//
// FIXME: this is the monitor's outline (its fields and the entry points its neighbours call); the
// observers, the cache and the reconcile are filled in with the window inventory.

#include "inventory/AppWindowChange.h"
#include "platform/ax/Element.h"
#include "platform/workspace/RunningApplication.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace velmor {

class AppWindowMonitor {
public:
    static AppWindowMonitor& shared();

    AppWindowMonitor();
    ~AppWindowMonitor();

    // Installed by the switcher session while a panel is open.
    std::function<void(const AppWindowChange&)> onChange;
    std::function<void(const workspace::RunningApplication&, bool hidden)> onApplicationHiddenStateChange;
    // Installed once at start-up: receives only `created` changes.
    std::function<void(const AppWindowChange&)> onWindowCreatedBackground;
    bool suppressReconcileRemoval = false;

    // Installed by the launcher hot-key wiring before every start. Background work reads it while
    // the wiring may replace it, so it is swapped and read under a lock.
    using WindowPredicate = std::function<bool(const ax::Element&)>;
    void setIsSwitchableWindow(WindowPredicate predicate);
    WindowPredicate isSwitchableWindow() const;

    bool isRunning() const { return running; }
    const std::set<QString>& watchedBundleIDs() const { return watched; }

    // Observes the launcher apps with these bundle identifiers (does nothing without Accessibility).
    void start(const QStringList& bundleIDs);

private:
    mutable std::mutex predicateMutex;
    std::shared_ptr<const WindowPredicate> switchablePredicate;
    bool running = false;
    std::set<QString> watched;
};

} // namespace velmor
