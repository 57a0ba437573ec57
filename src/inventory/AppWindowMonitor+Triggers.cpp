// When reconciles run: 0.45 s after the last of a burst of Space changes (one batch read of every
// observed app, off main), again 0.4 s later for apps whose list came back empty, when a panel
// closes, after a hide's grace, and when the switcher asks whether a closed window died. Every read
// runs on a global queue and is applied in a later main turn, so main never waits for a window list.

#include "inventory/AppWindowMonitor.h"

#include "inventory/SkyLight.h"
#include "platform/Diagnostics.h"
#include "platform/windowserver/WindowServer.h"
#include "services/AppLog.h"

namespace velmor {

namespace {

dispatch::Queue readQueue() { return dispatch::global(dispatch::QoS::userInitiated); }

// Whether the window server's full list still holds the window: none when the list cannot be read.
std::optional<bool> listedByWindowServer(uint32_t wid)
{
    const auto all = SkyLight::onCGSQueue(
        [] { return windowserver::copyWindowInfo(windowserver::kCGWindowListOptionAll, windowserver::kCGNullWindowID); });
    if (!all) return std::nullopt;
    for (const platform::Value& entry : *all)
        if (entry[windowserver::kCGWindowNumber].asUInt32() == wid) return true;
    return false;
}

QString pidList(const std::vector<int32_t>& pids)
{
    QStringList parts;
    for (int32_t pid : pids) parts << QString::number(pid);
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

} // namespace

AppWindowMonitor::PrefetchBatch AppWindowMonitor::readBatch(const std::vector<int32_t>& pids,
                                                            const WindowPredicate& predicate)
{
    PrefetchBatch batch;
    for (int32_t pid : pids) batch.emplace(pid, prefetchWindows(pid, predicate));
    return batch;
}

// --- Space changes and panels closing ---

void AppWindowMonitor::scheduleSpaceReconcile(dispatch::Seconds after)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (spaceReconcileWorkItem) spaceReconcileWorkItem->cancel();
    spaceReconcileWorkItem = dispatch::WorkItem::create([weak = weakSelf()] {
        auto strong = weak.lock();
        if (strong && *strong) (**strong).reconcileAllObservedApps();
    });
    dispatch::main().asyncAfter(after, spaceReconcileWorkItem);
}

void AppWindowMonitor::reconcileAllObservedApps()
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    std::vector<int32_t> pids;
    for (const auto& [pid, entry] : observed) pids.push_back(pid); // ascending: a std::map
    if (pids.empty()) return;
    readQueue().async([weak = weakSelf(), pids, predicate = isSwitchableWindow()] {
        PrefetchBatch batch = readBatch(pids, predicate);
        onMain(weak, [pids, batch = std::move(batch)](AppWindowMonitor& m) { m.applySpaceReconcile(pids, batch); });
    });
}

void AppWindowMonitor::applySpaceReconcile(const std::vector<int32_t>& pids, const PrefetchBatch& prefetched)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    std::vector<int32_t> empty, reconciled;
    std::vector<ZombieCheck> zombieChecks;
    for (int32_t pid : pids) {
        ObservedApp* app = observedApp(pid);
        auto listed = prefetched.find(pid);
        if (!app || listed == prefetched.end()) continue;
        if (reconcile(*app, false, listed->second, &zombieChecks)) empty.push_back(pid);
        reconciled.push_back(pid);
    }
    // Each app's zombie check still comes before its inventory refresh, which reads its verdicts.
    startZombieChecks(std::move(zombieChecks));
    if (!suppressReconcileRemoval) requestInventoryRefreshes(reconciled);
    if (empty.empty()) return;
    std::sort(empty.begin(), empty.end());
    appLog(QStringLiteral("[AppWindowMonitor] Space 调和空结果，安排 0.4s 复查 pids=%1").arg(pidList(empty)));
    dispatch::main().asyncAfter(kEmptyRecheckDelay, [weak = weakSelf(), empty] {
        auto strong = weak.lock();
        if (strong && *strong) (**strong).recheckEmptyReconcile(empty);
    });
}

void AppWindowMonitor::recheckEmptyReconcile(const std::vector<int32_t>& pids)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    readQueue().async([weak = weakSelf(), pids, predicate = isSwitchableWindow()] {
        PrefetchBatch batch = readBatch(pids, predicate);
        onMain(weak, [pids, batch = std::move(batch)](AppWindowMonitor& m) {
            // Still empty 0.4 s later: trusted, and every cached window goes through the verdicts.
            std::vector<ZombieCheck> zombieChecks;
            for (int32_t pid : pids) {
                ObservedApp* app = m.observedApp(pid);
                auto listed = batch.find(pid);
                if (app && listed != batch.end()) m.reconcile(*app, true, listed->second, &zombieChecks);
            }
            m.startZombieChecks(std::move(zombieChecks));
        });
    });
}

// --- After a hide ---

void AppWindowMonitor::reconcileAfterHide(int32_t pid)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    if (!running || !observedApp(pid)) return;
    readQueue().async([weak = weakSelf(), pid, predicate = isSwitchableWindow()] {
        PrefetchedWindows listed = prefetchWindows(pid, predicate);
        onMain(weak, [pid, listed = std::move(listed)](AppWindowMonitor& m) {
            ObservedApp* app = m.observedApp(pid);
            if (!m.running || !app) return;
            m.reconcile(*app, false, listed);
            appLog(QStringLiteral("[AppWindowMonitor] hide 宽限后强制调和完成 pid=%1 枚举窗数=%2").arg(pid).arg(listed.ids.size()));
        });
    });
}

// --- Close-death confirmation ---

void AppWindowMonitor::confirmCloseDeath(int32_t pid, uint32_t wid, CloseDeathCompletion completion)
{
    confirmClose(pid, wid, std::move(completion));
}

void AppWindowMonitor::confirmCloseDeathAtTimeout(int32_t pid, uint32_t wid, CloseDeathCompletion completion)
{
    confirmClose(pid, wid, std::move(completion));
}

void AppWindowMonitor::confirmClose(int32_t pid, uint32_t wid, CloseDeathCompletion completion)
{
    // The completion runs exactly once, even for a caller off the main thread: not died.
    VELMOR_CHECK(dispatch::isMainThread(), return completion(false));
    ObservedApp* app = observedApp(pid);
    if (!running || !app) {
        // Without a cache to judge against, the window server decides: absent from the full list is
        // dead, still listed is alive, and an unreadable list is no evidence of death either.
        readQueue().async([pid, wid, completion = std::move(completion)] {
            const std::optional<bool> listed = listedByWindowServer(wid);
            const bool died = listed.has_value() && !*listed;
            appLog(QStringLiteral("[AppWindowMonitor] 关窗确认未挂载，按 CGS 全表判定 pid=%1 id=%2 died=%3")
                       .arg(pid)
                       .arg(wid)
                       .arg(died ? QStringLiteral("true") : QStringLiteral("false")));
            dispatch::main().async([completion, died] { completion(died); });
        });
        return;
    }
    std::optional<ax::Element> cached;
    if (auto it = app->windowElements.find(wid); it != app->windowElements.end()) cached = it->second;
    {
        std::lock_guard guard(SkyLight::lock());
        SkyLight::purgeWindow(pid, wid);
    }
    runCloseDeathCheck(pid, wid, cached, std::move(completion));
}

void AppWindowMonitor::runCloseDeathCheck(int32_t pid, uint32_t wid, const std::optional<ax::Element>& cached,
                                          CloseDeathCompletion completion)
{
    readQueue().async([weak = weakSelf(), pid, wid, cached, predicate = isSwitchableWindow(),
                       completion = std::move(completion)]() mutable {
        // Judge the element the app lists now, else the one given.
        const PrefetchedWindows listed = prefetchWindows(pid, predicate);
        auto fresh = listed.elements.find(wid);
        const std::optional<ax::Element> element = fresh != listed.elements.end() ? fresh->second : cached;
        const bool missingFromList = fresh == listed.elements.end();
        const bool died = element ? SkyLight::onCGSQueue([&] {
            return SkyLight::closeDeathVerdict(*element, pid, wid, missingFromList);
        })
                                  : SkyLight::closeDeathVerdict(pid, wid);
        dispatch::main().async([weak, pid, wid, died, completion = std::move(completion)]() mutable {
            auto strong = weak.lock();
            // The monitor went with its root: the verdict still stands on its own evidence.
            if (!strong || !*strong) return completion(died);
            (**strong).applyCloseDeathVerdict(pid, wid, died, std::move(completion));
        });
    });
}

void AppWindowMonitor::applyCloseDeathVerdict(int32_t pid, uint32_t wid, bool died, CloseDeathCompletion completion)
{
    VELMOR_CHECK(dispatch::isMainThread(), return completion(died));
    ObservedApp* app = observedApp(pid);
    // Detached meanwhile (terminated, or no longer watched): the verdict is the only evidence left.
    if (!running || !app) return completion(died);
    if (died) {
        const size_t left = removeFromCache(*app, wid);
        {
            std::lock_guard guard(SkyLight::lock());
            SkyLight::purgeWindow(pid, wid);
        }
        SkyLight::revokeRegistration(pid, wid, QStringLiteral("关窗后调和确认移除"));
        SkyLight::blacklistWindow(pid, wid);
        appLog(QStringLiteral("[AppWindowMonitor] 关窗即时移除僵尸窗 pid=%1 id=%2 count=%3").arg(pid).arg(wid).arg(left));
        publishChange(*app, wid, AppWindowChange::Kind::destroyed);
    }
    app = observedApp(pid);
    if (app && app->holds(wid)) return completion(false);
    requestInventoryRefresh(pid);
    completion(true);
}

} // namespace velmor
