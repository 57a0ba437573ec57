// Accessibility notifications and app termination turned into cache changes and published changes.
// Accessibility reports windows as destroyed while they live on (during a hide, or while the surface
// is still drawn), so a destroy is believed only once the surface has left the screen and the app is
// outside the hide grace; otherwise the next reconcile decides.

#include "inventory/AppWindowMonitor.h"

#include "inventory/SkyLight.h"
#include "inventory/WindowMonitorCacheHooks.h"
#include "platform/Diagnostics.h"
#include "platform/ax/Accessibility.h"
#include "services/AppLog.h"

namespace velmor {

namespace {

// Registered on each window's own element. Window creation is different: attach registers it once,
// on the application element.
const QStringList& perWindowNotifications()
{
    static const QStringList names{ax::kAXUIElementDestroyedNotification, ax::kAXWindowMiniaturizedNotification,
                                   ax::kAXWindowDeminiaturizedNotification};
    return names;
}

// A failed role read counts as "not a window", so a new element that cannot answer is left out
// here.
bool isWindowRole(const ax::Element& element)
{
    const ax::AttributeResult role = ax::copyAttribute(element, ax::kAXRoleAttribute);
    return role.ok() && role.value.asString() == ax::kAXWindowRole;
}

} // namespace

// The observers' callback: runs on main, where every observer's source sits.
void appWindowMonitorObserverCallback(const ax::Observer&, const ax::Element& element, const QString& name,
                                      void* refcon)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (!refcon) return;
    const ax::PidResult pid = ax::getPid(element);
    if (pid.status != ax::kAXErrorSuccess) return;
    // The refcon is the monitor that was passed as this to addNotification, a bare pointer with no
    // lifetime of its own.
    static_cast<AppWindowMonitor*>(refcon)->handleAXNotification(pid.pid, element, name);
}

// Routes one notification by its name. A creation is filtered and handed to windowCreated, a
// destruction must pass two tests before anything leaves the cache, and the two minimize names
// only publish. Notifications for a pid that is not observed are dropped.
void AppWindowMonitor::handleAXNotification(int32_t pid, const ax::Element& element, const QString& name)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    ObservedApp* app = observedApp(pid);
    if (!app) return;

    if (name == ax::kAXWindowCreatedNotification) {
        // Without a predicate no window counts as switchable, so creations are ignored until one
        // is set.
        const WindowPredicate switchable = isSwitchableWindow();
        if (!switchable || !switchable(element)) return;
        const ax::WindowResult window = ax::getWindow(element);
        if (window.status != ax::kAXErrorSuccess) return;
        const uint32_t wid = window.wid;
        // The cache is asked first, so a repeated notification for a held window ends here without
        // another role read.
        if (app->holds(wid) || !isWindowRole(element)) return;
        bool blacklisted = false;
        {
            std::lock_guard guard(SkyLight::lock());
            blacklisted = SkyLight::isBlacklisted(pid, wid);
        }
        if (blacklisted) {
            // A false answer ends this call; the window is then added only if the callback runs
            // later. The callback holds the monitor weakly and goes through windowCreated, which
            // checks the app and the window again.
            const bool goOn = SkyLight::releaseBlacklistedWindow(pid, wid, element, [weak = weakSelf(), pid, wid, element] {
                auto strong = weak.lock();
                if (strong && *strong) (**strong).windowCreated(pid, wid, element);
            });
            if (!goOn) return;
        }
        windowCreated(pid, wid, element);
        return;
    }

    if (name == ax::kAXUIElementDestroyedNotification) {
        // The id comes from comparing cached elements, so an element that was never cached has
        // nothing to remove and is ignored.
        const std::optional<uint32_t> wid = app->windowOf(element);
        if (!wid) return;
        // Main waits here for a fresh read on the window-server queue; the decision below needs
        // the state of the screen now.
        const std::set<uint32_t> onScreen = SkyLight::onCGSQueue([] { return SkyLight::onScreenWindowIDs(); });
        if (onScreen.count(*wid)) {
            appLog(QStringLiteral("[AppWindowMonitor] 假销毁忽略 pid=%1 id=%2：surface 仍在屏，保留缓存等调和刷新")
                       .arg(pid)
                       .arg(*wid));
            return;
        }
        if (SkyLight::isInHideGrace(pid)) {
            appLog(QStringLiteral("[AppWindowMonitor] 假销毁忽略 pid=%1 id=%2：hide 副作用宽限内，保留缓存等宽限后强制调和")
                       .arg(pid)
                       .arg(*wid));
            return;
        }
        // The window leaves this cache and the layer's records before the change is published, so
        // a hook that reads the monitor no longer finds it. Since the id is blacklisted as well, a
        // later creation under the same id has to pass through releaseBlacklistedWindow.
        app->remove(*wid);
        {
            std::lock_guard guard(SkyLight::lock());
            SkyLight::purgeWindow(pid, *wid);
        }
        SkyLight::revokeRegistration(pid, *wid, QStringLiteral("destroyed 事件（假销毁拦截之后）"));
        SkyLight::blacklistWindow(pid, *wid);
        publishChange(*app, *wid, AppWindowChange::Kind::destroyed);
        requestInventoryRefresh(pid);
        return;
    }

    const bool minimized = name == ax::kAXWindowMiniaturizedNotification;
    if (minimized || name == ax::kAXWindowDeminiaturizedNotification) {
        const std::optional<uint32_t> wid = app->windowOf(element);
        if (!wid) return;
        // Runs ahead of the onChange test below, so the cache hook hears of an unminimize even
        // when nobody listens for changes.
        if (!minimized)
            if (const auto& unminimized = windowMonitorCacheHooks().windowUnminimized) unminimized(*wid);
        if (!onChange) return;
        publishChange(*app, *wid, minimized ? AppWindowChange::Kind::minimized : AppWindowChange::Kind::unminimized);
    }
}

void AppWindowMonitor::windowCreated(int32_t pid, uint32_t wid, const ax::Element& element)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    ObservedApp* app = observedApp(pid);
    // Checked again because a blacklist release can call this late: the app may have been detached
    // by then, or a reconcile may have added the window.
    if (!app || app->holds(wid)) return;
    if (const auto& added = windowMonitorCacheHooks().windowAddedOrDestroyed) added(wid);
    // An element the layer already holds for this id wins over the delivered one. The same element
    // then goes into both caches and receives the notifications.
    const ax::Element kept = SkyLight::cachedElement(pid, wid).value_or(element);
    app->add(wid, kept);
    {
        std::lock_guard guard(SkyLight::lock());
        SkyLight::cacheElement(pid, wid, kept);
    }
    if (app->observer) registerWindowNotifications(app->observer, kept, pid);
    appLog(QStringLiteral("[AppWindowMonitor] 窗口新增 pid=%1 id=%2 count=%3")
               .arg(pid)
               .arg(wid)
               .arg(app->windowElements.size()));
    publishChange(*app, wid, AppWindowChange::Kind::created);
    requestInventoryRefresh(pid);
}

void AppWindowMonitor::registerWindowNotifications(const ax::Observer& observer, const ax::Element& element, int32_t pid)
{
    // Each name is registered on its own, so a failure of one does not keep the others from being
    // tried.
    for (const QString& name : perWindowNotifications()) {
        const ax::Status status = ax::addNotification(observer, element, name, this);
        // Already registered counts as done; any other failure leaves the window to the reconciles.
        if (status != ax::kAXErrorSuccess && status != ax::kAXErrorNotificationAlreadyRegistered)
            appLog(QStringLiteral("[AppWindowMonitor] %1 注册失败 pid=%2 status=%3").arg(name).arg(pid).arg(status));
    }
}

void AppWindowMonitor::publishChange(const ObservedApp& app, uint32_t wid, AppWindowChange::Kind kind)
{
    if (kind == AppWindowChange::Kind::destroyed)
        if (const auto& destroyed = windowMonitorCacheHooks().windowAddedOrDestroyed) destroyed(wid);
    // The change is built by value before the change hooks run, and app is not read after that. A
    // hook may therefore detach the app and erase its entry.
    const AppWindowChange change{app.app, wid, kind};
    // Copies: a hook may replace itself (the session closing) while it runs.
    if (auto hook = onChange) {
        if (changeTrace) changeTrace(change, QStringLiteral("onChange"));
        hook(change);
    }
    if (kind != AppWindowChange::Kind::created) return;
    // Runs in addition to onChange, not instead of it: with both set, one creation reaches both,
    // onChange first.
    if (auto hook = onWindowCreatedBackground) {
        if (changeTrace) changeTrace(change, QStringLiteral("onWindowCreatedBackground"));
        hook(change);
    }
}

void AppWindowMonitor::handleApplicationTerminated(const workspace::RunningApplication& app)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    const int32_t pid = app.processIdentifier();
    std::vector<uint32_t> wids;
    if (ObservedApp* entry = observedApp(pid)) {
        // Copied because the entry can vanish during the loop. The windows stay cached while their
        // destroyed changes go out, unlike in the other removals.
        wids = entry->orderedWindowIDs;
        // A hook may detach the app meanwhile; the entry is looked up again for each window.
        for (uint32_t wid : wids)
            if (ObservedApp* still = observedApp(pid)) publishChange(*still, wid, AppWindowChange::Kind::destroyed);
    }
    if (const auto& terminated = windowMonitorCacheHooks().appTerminated) terminated(pid);
    appLog(QStringLiteral("[AppWindowMonitor] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                          "App终止清理冻结卡片 pid=%1 windows=%2")
               .arg(pid)
               .arg(wids.size()));
    // Comes after the publishing, which needs the entry that detach erases.
    detach(pid);
    SkyLight::forgetProcess(pid);
}

} // namespace velmor
