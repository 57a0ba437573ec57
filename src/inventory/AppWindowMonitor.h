#pragma once
// The window monitor: a live cache of every launcher app's windows (per app one accessibility
// observer and, per window, its number and the element that stands for it), fed by accessibility
// notifications, workspace notifications and reconciles against each app's window list. The switcher
// reads the cache when a hot key asks for an app's windows and hears the published changes while a
// panel is open. One shared instance per composition root, never released while it lives.
//
// Threads: all state lives on main; the readers and handlers check it. Window lists are read on
// global user-initiated queues (only an attach reads on main) and applied in a later main turn;
// verdicts run on the window-server layer's CGS queue. Background work holds the monitor weakly.
//
// Concerns: AppWindowMonitor.cpp (life cycle, workspace observers, stuck-age timer, readers),
// +Events (accessibility notifications, publishing, termination), +Reconcile (one app's cache against
// its window list, zombies, bad elements), +Triggers (Space changes, panels closing, hides, the
// close-death confirmation).

#include "inventory/AppWindowChange.h"
#include "platform/ax/Element.h"
#include "platform/ax/Observer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/RunningApplication.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmor {

class AppWindowMonitor {
public:
    static AppWindowMonitor& shared();

    AppWindowMonitor();
    ~AppWindowMonitor();
    AppWindowMonitor(const AppWindowMonitor&) = delete;
    AppWindowMonitor& operator=(const AppWindowMonitor&) = delete;

    using ElementMap = std::map<uint32_t, ax::Element>;

    // One observed app. Invariant: windowElements and orderedWindowIDs hold the same numbers.
    struct ObservedApp {
        workspace::RunningApplication app;
        ax::Observer observer; // an app stands in `observed` only once it has one
        ElementMap windowElements;
        // In the order the monitor learnt them: at attach the app's list order, later ones appended.
        std::vector<uint32_t> orderedWindowIDs;

        bool holds(uint32_t wid) const { return windowElements.count(wid) > 0; }
        void add(uint32_t wid, const ax::Element& element);
        void remove(uint32_t wid);
        // The window whose cached element is equal (not necessarily identical) to this one.
        std::optional<uint32_t> windowOf(const ax::Element& element) const;
    };

    // One read of an app's windows: numbers in first-seen order, the last element of each.
    struct PrefetchedWindows {
        std::vector<uint32_t> ids;
        ElementMap elements;
    };
    // A batch read: process id → its windows.
    using PrefetchBatch = std::map<int32_t, PrefetchedWindows>;

    // --- Hooks set by their owners ---

    // Installed by the switcher session while a panel is open; every published change.
    std::function<void(const AppWindowChange&)> onChange;
    std::function<void(const workspace::RunningApplication&, bool hidden)> onApplicationHiddenStateChange;
    // Installed once at start-up: receives only `created` changes, after onChange.
    std::function<void(const AppWindowChange&)> onWindowCreatedBackground;
    // True while a panel is open: no reconcile removes a window.
    bool suppressReconcileRemoval = false;
    // Hears each delivery of a published change, naming the receiver ("onChange",
    // "onWindowCreatedBackground"), just before it is made (the scenario runner's change trace).
    std::function<void(const AppWindowChange&, const QString& receiver)> changeTrace;

    // Installed by the launcher hot-key wiring before every start; a window enters the cache only
    // when it is set and answers true. Background reads race the wiring's replacement, hence the lock.
    using WindowPredicate = std::function<bool(const ax::Element&)>;
    void setIsSwitchableWindow(WindowPredicate predicate);
    WindowPredicate isSwitchableWindow() const;

    // --- Life cycle and readers ---

    bool isRunning() const { return running; }
    const std::set<QString>& watchedBundleIDs() const { return watched; }
    const std::map<int32_t, ObservedApp>& observedApps() const { return observed; }

    // Observes the launcher apps with these bundle identifiers; while running it only resyncs the
    // watched set. Does nothing without Accessibility.
    void start(const QStringList& bundleIDs);
    void attach(const workspace::RunningApplication& app, bool requestInventory);
    void detach(int32_t pid);

    // None when the app is not observed; else (number, element) in cache order.
    std::optional<std::vector<std::pair<uint32_t, ax::Element>>> windows(const workspace::RunningApplication& app) const;
    std::optional<std::vector<ax::Element>> windowElements(const workspace::RunningApplication& app) const;
    // Empty when not observed.
    std::vector<uint32_t> orderedWindowIDs(const workspace::RunningApplication& app) const;

    static constexpr dispatch::Seconds kStuckAgeInterval = 2.0;

    // --- Events (+Events) ---

    void handleAXNotification(int32_t pid, const ax::Element& element, const QString& name);
    void windowCreated(int32_t pid, uint32_t wid, const ax::Element& element);
    void registerWindowNotifications(const ax::Observer& observer, const ax::Element& element, int32_t pid);
    // The one place changes leave the monitor: onChange first, then (created only) the background hook.
    void publishChange(const ObservedApp& app, uint32_t wid, AppWindowChange::Kind kind);
    void handleApplicationTerminated(const workspace::RunningApplication& app);

    // --- Reconcile (+Reconcile) ---

    // The app's "AXWindows", then its focused and main window: one multiple-attribute read. Any thread.
    static std::vector<ax::Element> copyApplicationWindows(int32_t pid);
    // Any thread: the predicate is passed in (read it on main with isSwitchableWindow()).
    static PrefetchedWindows prefetchWindows(int32_t pid, const WindowPredicate& predicate);
    PrefetchedWindows prefetchWindows(int32_t pid) const { return prefetchWindows(pid, isSwitchableWindow()); }
    // The background zombie check of one app's listed windows, as a reconcile leaves it.
    struct ZombieCheck {
        int32_t pid = 0;
        std::set<uint32_t> ids;
        ElementMap elements;
    };
    // True only when the list came back empty, the cache holds windows and nothing changed for it.
    // With `zombieChecks` the app's zombie check is added there for the caller to start with the
    // others, else it starts at once.
    bool reconcile(ObservedApp& app, bool allowEmpty, const std::optional<PrefetchedWindows>& prefetched,
                   std::vector<ZombieCheck>* zombieChecks = nullptr);
    void removeZombies(int32_t pid, const std::set<uint32_t>& wids);
    void addReleasedWindow(int32_t pid, uint32_t wid, const ax::Element& element, const ax::Observer& observer);
    void replaceBadElement(int32_t pid, uint32_t wid);

    // --- Triggers (+Triggers) ---

    void scheduleSpaceReconcile(dispatch::Seconds after);
    void reconcileAllObservedApps();
    void applySpaceReconcile(const std::vector<int32_t>& pids, const PrefetchBatch& prefetched);
    void recheckEmptyReconcile(const std::vector<int32_t>& pids);
    void reconcileAfterHide(int32_t pid);

    // Whether a closed window died; the completion runs exactly once, on main.
    using CloseDeathCompletion = std::function<void(bool died)>;
    void confirmCloseDeath(int32_t pid, uint32_t wid, CloseDeathCompletion completion);
    void confirmCloseDeathAtTimeout(int32_t pid, uint32_t wid, CloseDeathCompletion completion);
    void applyCloseDeathVerdict(int32_t pid, uint32_t wid, bool died, CloseDeathCompletion completion);
    // The death check itself, on the read queue: the element the app lists now, else the one given;
    // a dead verdict is applied to the cache before the completion runs on main.
    void runCloseDeathCheck(int32_t pid, uint32_t wid, const std::optional<ax::Element>& element,
                            CloseDeathCompletion completion);

    static constexpr dispatch::Seconds kSpaceReconcileDelay = 0.45;
    static constexpr dispatch::Seconds kEmptyRecheckDelay = 0.4;

private:
    using Weak = std::weak_ptr<AppWindowMonitor*>;
    Weak weakSelf() const { return self; }
    // Runs fn with the monitor on main, when it still exists.
    static void onMain(Weak weak, std::function<void(AppWindowMonitor&)> fn);

    ObservedApp* observedApp(int32_t pid);
    void attachPass();
    void startStuckAgeTimer();
    void stuckAgeTick();
    void observeWorkspace();
    void handleAppLaunched(const workspace::RunningApplication& app);
    void handleAppHidden(const workspace::RunningApplication& app);
    void handleAppUnhidden(const workspace::RunningApplication& app);
    // The notification's application, or none (then it is ignored).
    static std::optional<workspace::RunningApplication> applicationOf(const notifications::Notification& n);

    // Removes a window from the cache (both tables) and answers the number of windows left.
    size_t removeFromCache(ObservedApp& app, uint32_t wid);
    // Adds a listed window (the reconcile's addition step and a released window).
    void addListedWindow(ObservedApp& app, uint32_t wid, const ax::Element& element, const ax::Observer& observer);
    // One background job and one turn of the window-server queue for every app's check, however
    // many apps a reconcile went through; each app's zombies are then removed on main.
    void startZombieChecks(std::vector<ZombieCheck> checks);
    static PrefetchBatch readBatch(const std::vector<int32_t>& pids, const WindowPredicate& predicate);
    void confirmClose(int32_t pid, uint32_t wid, CloseDeathCompletion completion);
    // Asks for a background refresh of the app's window inventory (its windows on other Spaces).
    static void requestInventoryRefresh(int32_t pid);
    static void requestInventoryRefreshes(const std::vector<int32_t>& pids);

    mutable std::mutex predicateMutex;
    std::shared_ptr<const WindowPredicate> switchablePredicate;

    bool running = false;
    std::set<QString> watched;
    std::map<int32_t, ObservedApp> observed;
    notifications::Observation launchObserver, terminateObserver, hideObserver, unhideObserver, spaceChangeObserver;
    dispatch::WorkItemPtr spaceReconcileWorkItem;
    std::unique_ptr<dispatch::Timer> stuckAgeTimer;

    // Background work and observer callbacks hold the monitor weakly through this.
    std::shared_ptr<AppWindowMonitor*> self;
};

} // namespace velmor
