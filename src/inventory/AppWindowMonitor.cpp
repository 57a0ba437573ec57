/*
 * Keeps a cache of window ids and accessibility elements for each running app whose bundle id is
 * watched. Starting the monitor installs workspace observers and attaches the matching apps;
 * attaching creates an accessibility observer, stores the entry and lets a reconcile fill it, and
 * detaching undoes this. The cache belongs to the main thread, so work done elsewhere takes copies
 * and returns through onMain. Only the switchable-window predicate is shared across threads,
 * behind a mutex. Callbacks hold the monitor weakly, and readers receive copies.
 */
#include "inventory/AppWindowMonitor.h"

#include "inventory/SkyLight.h"
#include "inventory/WindowMonitorCacheHooks.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

#include <algorithm>

namespace velmor {

// Defined with the event handling and declared here so that attach can pass it to createObserver.
void appWindowMonitorObserverCallback(const ax::Observer& observer, const ax::Element& element, const QString& name,
                                      void* refcon);

AppWindowMonitor& AppWindowMonitor::shared() { return AppServices::current().shared<AppWindowMonitor>(); }

// The shared cell self holds a plain pointer to the monitor, and callbacks keep only a weak
// reference to the cell. They must test both that the cell still exists and that its pointer is
// not null, because someone who has locked the cell can outlast the monitor.
AppWindowMonitor::AppWindowMonitor() : self(std::make_shared<AppWindowMonitor*>(this))
{
    // The window-server layer reports an element it gave up as bad from any thread; the replacement
    // is looked for on main.
    SkyLight::setBadElementHandler([weak = weakSelf()](int32_t pid, uint32_t wid) {
        onMain(weak, [pid, wid](AppWindowMonitor& m) { m.replaceBadElement(pid, wid); });
    });
}

// The shared pointer is cleared before anything is taken down, so a callback that is already
// queued finds no monitor to call.
AppWindowMonitor::~AppWindowMonitor()
{
    *self = nullptr;
    // Observers call back with this monitor as their context, and a pending blacklist release may
    // keep one alive: none may deliver once the monitor is gone.
    for (const auto& [pid, app] : observed)
        if (app.observer) ax::removeFromMainRunLoop(app.observer);
    if (stuckAgeTimer) stuckAgeTimer->invalidate();
    if (spaceReconcileWorkItem) spaceReconcileWorkItem->cancel();
}

// Runs fn in a later main turn, or drops it silently when the monitor is gone. Work that must
// happen regardless, such as a close-death completion, therefore posts to main by itself.
void AppWindowMonitor::onMain(Weak weak, std::function<void(AppWindowMonitor&)> fn)
{
    dispatch::main().async([weak = std::move(weak), fn = std::move(fn)] {
        auto strong = weak.lock();
        if (strong && *strong) fn(**strong);
    });
}

// --- ObservedApp ---

void AppWindowMonitor::ObservedApp::add(uint32_t wid, const ax::Element& element)
{
    // The insertion reports true only for a new id, so a known window takes the new element but
    // keeps its place. With 5 and 8 held, adding 5 leaves 5, 8 and adding 9 gives 5, 8, 9.
    if (windowElements.insert_or_assign(wid, element).second) orderedWindowIDs.push_back(wid);
}

void AppWindowMonitor::ObservedApp::remove(uint32_t wid)
{
    windowElements.erase(wid);
    // Both containers hold the same ids; erasing from only one would break the ordered reads.
    std::erase(orderedWindowIDs, wid);
}

// Compares against the cached elements instead of asking the element for its window id, an answer
// that cannot be counted on once the window is gone.
std::optional<uint32_t> AppWindowMonitor::ObservedApp::windowOf(const ax::Element& element) const
{
    for (const auto& [wid, cached] : windowElements)
        if (ax::equal(cached, element)) return wid;
    return std::nullopt;
}

// --- The switchable-window test ---

void AppWindowMonitor::setIsSwitchableWindow(WindowPredicate predicate)
{
    // An empty predicate is stored as null, so "not set" has a single form. The allocation happens
    // before the mutex is taken.
    auto next = predicate ? std::make_shared<const WindowPredicate>(std::move(predicate)) : nullptr;
    std::lock_guard lock(predicateMutex);
    switchablePredicate = std::move(next);
}

AppWindowMonitor::WindowPredicate AppWindowMonitor::isSwitchableWindow() const
{
    std::lock_guard lock(predicateMutex);
    // Hands out a copy, so callers run the predicate without holding the mutex, and a later change
    // does not disturb a read in progress. Callers must test it, since it is empty when none is
    // set.
    return switchablePredicate ? *switchablePredicate : WindowPredicate{};
}

// --- Life cycle ---

void AppWindowMonitor::start(const QStringList& bundleIDs)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    std::set<QString> next(bundleIDs.begin(), bundleIDs.end());
    // A second start only adjusts the set of apps. With A and B watched and B and C asked for, A
    // is detached, B keeps its cache and C is attached if it is running.
    if (running) {
        std::set<QString> removed;
        // The algorithm needs both ranges sorted, which std::set guarantees.
        std::set_difference(watched.begin(), watched.end(), next.begin(), next.end(),
                            std::inserter(removed, removed.end()));
        if (!removed.empty()) {
            std::vector<int32_t> leaving;
            // The pids are gathered first because detach erases from the map being walked.
            for (const auto& [pid, entry] : observed)
                if (removed.count(entry.app.bundleIdentifier().value_or(QString()))) leaving.push_back(pid);
            for (int32_t pid : leaving) detach(pid);
        }
        watched = std::move(next);
        attachPass();
        appLog(QStringLiteral("[AppWindowMonitor] resync bundleID 数=%1 已挂载 App 数=%2")
                   .arg(watched.size())
                   .arg(observed.size()));
        return;
    }
    if (!ax::isProcessTrusted()) {
        appLog(QStringLiteral("[AppWindowMonitor] 无辅助功能权限，窗口监听不启动"));
        // The monitor stays not running, so a later start tries everything again.
        return;
    }
    running = true;
    watched = std::move(next);
    // The launch observer is in place before the running apps are walked. An app met by both is
    // attached once, because each path checks the observed map.
    observeWorkspace();
    attachPass();
    startStuckAgeTimer();
    appLog(QStringLiteral("[AppWindowMonitor] start 监听 bundleID 数=%1 已挂载 App 数=%2")
               .arg(watched.size())
               .arg(observed.size()));
}

void AppWindowMonitor::attachPass()
{
    for (const workspace::RunningApplication& app : workspace::runningApplications()) {
        const std::optional<workspace::ApplicationInfo> info = app.info();
        if (!info || !info->bundleIdentifier || !watched.count(*info->bundleIdentifier)) continue;
        if (info->activationPolicy == workspace::ActivationPolicy::prohibited) continue;
        // Attaching again would replace the entry and its filled cache.
        if (observed.count(app.processIdentifier())) continue;
        attach(app, true);
    }
}

// Stores the app only once its observer exists and listens for new windows. On an earlier failure
// nothing is kept, so the app stays unobserved and a later pass can try again.
void AppWindowMonitor::attach(const workspace::RunningApplication& app, bool requestInventory)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    const int32_t pid = app.processIdentifier();
    ObservedApp entry{app, {}, {}, {}};

    ax::ObserverResult created = ax::createObserver(pid, appWindowMonitorObserverCallback);
    if (created.status != ax::kAXErrorSuccess || !created.observer) {
        appLog(QStringLiteral("[AppWindowMonitor] attach pid=%1 AXObserverCreate 失败 status=%2").arg(pid).arg(created.status));
        return;
    }
    entry.observer = created.observer;
    // Registered on the application element, since a window that does not exist yet has no element
    // to register on.
    const ax::Status status =
        ax::addNotification(entry.observer, ax::createApplication(pid), ax::kAXWindowCreatedNotification, this);
    if (status != ax::kAXErrorSuccess && status != ax::kAXErrorNotificationAlreadyRegistered) {
        appLog(QStringLiteral("[AppWindowMonitor] attach pid=%1 windowCreated 注册失败 status=%2").arg(pid).arg(status));
        return;
    }
    // Accessibility notifications flow only while the main run loop runs in its default mode.
    ax::addToMainRunLoop(entry.observer);
    // Must be stored before the reconcile, which looks the app up by pid and would otherwise add
    // nothing.
    ObservedApp& stored = observed.insert_or_assign(pid, std::move(entry)).first->second;
    // No list is handed over, so the windows are read within this turn, and each one added is
    // published as created.
    reconcile(stored, true, std::nullopt);
    // Uses the pid and not the stored entry, which a hook may have detached during the reconcile.
    if (requestInventory) requestInventoryRefresh(pid);
}

// Publishes nothing: a caller that wants destroyed changes sends them first, as
// handleApplicationTerminated does. An unknown pid is ignored.
void AppWindowMonitor::detach(int32_t pid)
{
    auto it = observed.find(pid);
    if (it == observed.end()) return;
    // Copied out because the erase destroys the entry that holds it.
    const ax::Observer observer = it->second.observer;
    observed.erase(it);
    if (observer) ax::removeFromMainRunLoop(observer);
    SkyLight::removeCachedAXElements(pid);
}

// Gives null for an app that is not observed. The pointer survives changes to other entries but
// not a detach of this one, so look it up again after anything that may run a hook.
AppWindowMonitor::ObservedApp* AppWindowMonitor::observedApp(int32_t pid)
{
    auto it = observed.find(pid);
    return it == observed.end() ? nullptr : &it->second;
}

// --- Workspace observers ---

std::optional<workspace::RunningApplication> AppWindowMonitor::applicationOf(const notifications::Notification& n)
{
    auto it = n.userInfo.find(notifications::kWorkspaceApplicationKey);
    if (it == n.userInfo.end()) return std::nullopt;
    return workspace::notifiedApplication(it->second);
}

void AppWindowMonitor::observeWorkspace()
{
    notifications::Center& center = notifications::workspaceCenter();
    // Without a queue: handled on the posting thread (main), in the same turn.
    auto observeApp = [&](const QString& name, void (AppWindowMonitor::*handler)(const workspace::RunningApplication&)) {
        // The returned Observation is kept in a member for each notification. A notification that
        // carries no application is ignored.
        return notifications::Observation(
            center, center.addObserver(name, [weak = weakSelf(), handler](const notifications::Notification& n) {
                auto strong = weak.lock();
                if (!strong || !*strong) return;
                if (auto app = applicationOf(n)) ((**strong).*handler)(*app);
            }));
    };
    launchObserver = observeApp(notifications::kWorkspaceDidLaunchApplication, &AppWindowMonitor::handleAppLaunched);
    terminateObserver =
        observeApp(notifications::kWorkspaceDidTerminateApplication, &AppWindowMonitor::handleApplicationTerminated);
    hideObserver = observeApp(notifications::kWorkspaceDidHideApplication, &AppWindowMonitor::handleAppHidden);
    unhideObserver = observeApp(notifications::kWorkspaceDidUnhideApplication, &AppWindowMonitor::handleAppUnhidden);
    // Registered separately because a Space change concerns no single app. Each one restarts the
    // delay, so a burst leads to one reconcile.
    spaceChangeObserver = notifications::Observation(
        center, center.addObserver(notifications::kWorkspaceActiveSpaceDidChange,
                                   [weak = weakSelf()](const notifications::Notification&) {
                                       auto strong = weak.lock();
                                       if (strong && *strong) (**strong).scheduleSpaceReconcile(kSpaceReconcileDelay);
                                   }));
}

void AppWindowMonitor::handleAppLaunched(const workspace::RunningApplication& app)
{
    const std::optional<workspace::ApplicationInfo> info = app.info();
    // The same conditions as in attachPass, so an app is treated alike whether it was running
    // before or launches later.
    if (!info || !info->bundleIdentifier || !watched.count(*info->bundleIdentifier)) return;
    if (info->activationPolicy == workspace::ActivationPolicy::prohibited) return;
    if (observed.count(app.processIdentifier())) return;
    attach(app, true);
}

void AppWindowMonitor::handleAppHidden(const workspace::RunningApplication& app)
{
    // The state is read again on delivery: if the app was shown again before this arrived, the
    // outdated notice is dropped. The unhide handler does the reverse.
    if (!app.isHidden()) return;
    if (onApplicationHiddenStateChange) onApplicationHiddenStateChange(app, true);
}

void AppWindowMonitor::handleAppUnhidden(const workspace::RunningApplication& app)
{
    if (app.isHidden()) return;
    // The thumbnails taken while hidden are stale before the session hears of the unhide.
    if (const auto& unhidden = windowMonitorCacheHooks().appUnhidden) unhidden(app.processIdentifier());
    if (onApplicationHiddenStateChange) onApplicationHiddenStateChange(app, false);
}

// --- Stuck-age timer ---

void AppWindowMonitor::startStuckAgeTimer()
{
    // Stops a timer left from before, so two never tick side by side.
    if (stuckAgeTimer) stuckAgeTimer->invalidate();
    stuckAgeTimer = std::make_unique<dispatch::Timer>(kStuckAgeInterval, true, [weak = weakSelf()](dispatch::Timer&) {
        auto strong = weak.lock();
        if (strong && *strong) (**strong).stuckAgeTick();
    });
}

void AppWindowMonitor::stuckAgeTick()
{
    // Idle while a panel is open: the session owns what the user sees.
    if (onChange || observed.empty()) return;
    // The ids are copied here on main because the sweep runs later on another queue and must not
    // touch the cache. Apps without windows are left out.
    std::map<int32_t, std::set<uint32_t>> windowsByPid;
    for (const auto& [pid, entry] : observed)
        if (!entry.orderedWindowIDs.empty())
            windowsByPid[pid] = std::set<uint32_t>(entry.orderedWindowIDs.begin(), entry.orderedWindowIDs.end());
    if (windowsByPid.empty()) return;
    SkyLight::cgsQueue().async([windowsByPid = std::move(windowsByPid)] {
        // The sweep's effect lies in the layer's own records and log lines.
        const auto snapshot = SkyLight::makeGlobalWindowSnapshot();
        // One snapshot serves all apps; when none could be made the sweep receives null.
        SkyLight::sweepOrderedOutResidue(windowsByPid, snapshot ? &*snapshot : nullptr);
    });
}

// --- Inventory ---

void AppWindowMonitor::requestInventoryRefresh(int32_t pid) { SkyLight::requestInventoryRefresh(pid); }

void AppWindowMonitor::requestInventoryRefreshes(const std::vector<int32_t>& pids)
{
    SkyLight::requestInventoryRefreshes(pids);
}

// --- Readers ---

std::optional<std::vector<std::pair<uint32_t, ax::Element>>>
AppWindowMonitor::windows(const workspace::RunningApplication& app) const
{
    VELMOR_CHECK(dispatch::isMainThread(), return std::nullopt);
    auto it = observed.find(app.processIdentifier());
    // No value means the app is not observed, while an empty list means it is observed but has no
    // cached windows.
    if (it == observed.end()) return std::nullopt;
    std::vector<std::pair<uint32_t, ax::Element>> out;
    out.reserve(it->second.orderedWindowIDs.size());
    // Walks the ordered ids so the pairs come out in the order the windows were added.
    for (uint32_t wid : it->second.orderedWindowIDs) {
        auto element = it->second.windowElements.find(wid);
        if (element != it->second.windowElements.end()) out.emplace_back(wid, element->second);
    }
    return out;
}

std::optional<std::vector<ax::Element>> AppWindowMonitor::windowElements(const workspace::RunningApplication& app) const
{
    // Takes order and the "not observed" answer from windows, and only strips the ids.
    auto pairs = windows(app);
    if (!pairs) return std::nullopt;
    std::vector<ax::Element> out;
    out.reserve(pairs->size());
    for (auto& [wid, element] : *pairs) out.push_back(std::move(element));
    return out;
}

std::vector<uint32_t> AppWindowMonitor::orderedWindowIDs(const workspace::RunningApplication& app) const
{
    VELMOR_CHECK(dispatch::isMainThread(), return {});
    auto it = observed.find(app.processIdentifier());
    // Unlike windows, this gives an empty list for an app that is not observed, so a caller that
    // must tell the two cases apart needs windows.
    return it == observed.end() ? std::vector<uint32_t>{} : it->second.orderedWindowIDs;
}

} // namespace velmor
