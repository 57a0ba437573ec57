// Temporary window observers of an all-apps session: the apps on the panel that the window monitor
// does not watch, and the apps launched while the panel is open, are observed while the session
// lasts, so their windows' changes reach the panel as the watched apps' do. They outlive the session
// by a grace, and a session opened within it adopts them instead of attaching again; the grace
// restarts with every close.

#include "switcher/AllAppsAggregator.h"

#include "inventory/AppWindowMonitor.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "switcher/OpenSessionState.h"

namespace velmor {

namespace {

QString pidList(const std::vector<int32_t>& pids)
{
    QStringList parts;
    for (int32_t pid : pids) parts << QString::number(pid);
    return QStringLiteral("[%1]").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

void AllAppsAggregator::attachTemporaryObservers(const std::vector<AXWindowInfo>& cards)
{
    const double start = dispatch::uptime();
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    std::set<int32_t> seen;
    std::vector<int32_t> attached, adopted;
    for (const AXWindowInfo& card : cards) {
        const int32_t pid = card.owner.pid;
        if (!seen.insert(pid).second || attachedPIDs.count(pid)) continue;
        const bool observed = monitor.observedApps().count(pid) > 0;
        if (teardownPIDs.erase(pid)) {
            if (observed) {
                attachedPIDs.insert(pid);
                adopted.push_back(pid);
                continue;
            }
        }
        if (observed) continue;
        const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
        if (!app || app->isTerminated()) continue;
        // A failed attach logs itself; the id is still detached at the end of the grace.
        monitor.attach(*app, false);
        attachedPIDs.insert(pid);
        attached.push_back(pid);
    }
    if (teardownPIDs.empty() && teardownWorkItem) {
        teardownWorkItem->cancel();
        teardownWorkItem.reset();
        teardownDue.reset();
    }
    logAttached(attached, start);
    if (!adopted.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 会话收养延迟宽限内临时 observer pid数=%1 pids=%2")
                   .arg(adopted.size())
                   .arg(pidList(adopted)));
    // An app launched while the panel is open has no card yet: its first window comes through its
    // observer too.
    notifications::Center& center = notifications::workspaceCenter();
    launchObservation = notifications::Observation(
        center, center.addObserver(
                    notifications::kWorkspaceDidLaunchApplication,
                    [weak = weakSelf()](const notifications::Notification& n) {
                        const auto key = n.userInfo.find(notifications::kWorkspaceApplicationKey);
                        if (key == n.userInfo.end()) return;
                        if (const auto app = workspace::notifiedApplication(key->second))
                            if (AllAppsAggregator* s = alive(weak)) s->attachLaunchedApp(*app);
                    },
                    dispatch::main()));
}

void AllAppsAggregator::attachLaunchedApp(const workspace::RunningApplication& app)
{
    if (!session.isPanelOpen() || !session.isGlobalSession()) return;
    const double start = dispatch::uptime();
    const int32_t pid = app.processIdentifier();
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (attachedPIDs.count(pid) || monitor.observedApps().count(pid) || pid == workspace::own::pid()) return;
    const std::optional<workspace::ApplicationInfo> info = app.info();
    if (!info || info->isTerminated || info->activationPolicy == workspace::ActivationPolicy::prohibited) return;
    // Attaching reads the app's windows, and each one it finds reaches the session as created.
    monitor.attach(app, false);
    teardownPIDs.erase(pid);
    attachedPIDs.insert(pid);
    logAttached({pid}, start);
}

void AllAppsAggregator::logAttached(const std::vector<int32_t>& attached, double start)
{
    if (attached.empty()) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 全 App 会话补挂临时 observer pid数=%1 pids=%2 耗时=%3ms")
               .arg(attached.size())
               .arg(pidList(attached))
               .arg((dispatch::uptime() - start) * 1000.0, 0, 'f', 1));
}

void AllAppsAggregator::endGlobalSession(bool wasGlobal)
{
    launchObservation.reset();
    if (!wasGlobal && attachedPIDs.empty()) return;
    const std::vector<int32_t> taken(attachedPIDs.begin(), attachedPIDs.end());
    attachedPIDs.clear();
    closedWindowIDs.clear();
    releaseAllAppsInventory(std::nullopt);
    scheduleTemporaryObserverTeardown(taken);
}

void AllAppsAggregator::scheduleTemporaryObserverTeardown(const std::vector<int32_t>& pids)
{
    if (pids.empty()) return;
    teardownPIDs.insert(pids.begin(), pids.end());
    if (teardownWorkItem) teardownWorkItem->cancel();
    auto weak = weakSelf();
    teardownWorkItem = dispatch::WorkItem::create([weak] {
        if (AllAppsAggregator* s = alive(weak)) s->tearDownTemporaryObservers();
    });
    teardownDue = dispatch::uptime() + kTemporaryObserverGrace;
    dispatch::main().asyncAfter(kTemporaryObserverGrace, teardownWorkItem);
    appLog(QStringLiteral("[AppWindowSwitcher] 全 App 会话结束，临时 observer 延迟摘除 宽限=5.0s pid数=%1 pids=%2")
               .arg(pids.size())
               .arg(pidList(pids)));
}

void AllAppsAggregator::tearDownTemporaryObservers()
{
    teardownWorkItem.reset();
    teardownDue.reset();
    if (teardownPIDs.empty()) return;
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    std::vector<int32_t> detached, skipped;
    const std::set<int32_t> pending = std::exchange(teardownPIDs, {});
    for (int32_t pid : pending) {
        const std::optional<workspace::RunningApplication> app = workspace::runningApplication(pid);
        const std::optional<QString> bundleID = app ? app->bundleIdentifier() : std::nullopt;
        // Added to the launcher meanwhile: the monitor keeps watching it.
        if (bundleID && monitor.watchedBundleIDs().count(*bundleID)) {
            skipped.push_back(pid);
            continue;
        }
        monitor.detach(pid);
        detached.push_back(pid);
    }
    if (!detached.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期摘除 pid数=%1 pids=%2")
                   .arg(detached.size())
                   .arg(pidList(detached)));
    if (!skipped.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期跳过（已成 watched）pids=%1").arg(pidList(skipped)));
}

} // namespace velmor
