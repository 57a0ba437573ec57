/*
 * Holds the operations that change the launcher list. Each builds the complete next list beside
 * the current one and hands it to commit, so `apps` still shows the old state while the new one is
 * put together. Auto-listen and the batch dialog supply Dock apps, which sortApps places ahead of
 * the manual entries.
 */
#include "launcher/DockAppStore.h"

#include "launcher/DockAutoListenManager.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "platform/defaults/Defaults.h"
#include "services/AppLog.h"

#include <set>

namespace velmor {

// The assignment has to come first, since save and registerAll both read `apps`. It also emits
// appsChanged, so directly connected views react before the list is stored and the hot keys
// follow.
void DockAppStore::commit(std::vector<DockApp> next)
{
    assignApps(std::move(next));
    save();
    DockLaunchHotkeyManager::shared().registerAll(apps);
}

void DockAppStore::setAutoListenEnabled(bool enabled)
{
    if (enabled == autoListenEnabled) return;
    autoListenEnabled = enabled;
    defaults::set(kAutoListenKey, platform::Value(enabled));
    emit autoListenEnabledChanged();
    appLog(QStringLiteral("[DockAppStore] 自动监听开关变更 enabled=") + logBool(enabled));
}

bool DockAppStore::contains(const QString& bundleID) const
{
    return std::any_of(apps.begin(), apps.end(), [&](const DockApp& a) { return a.bundleID == bundleID; });
}

void DockAppStore::syncBatchApps(const std::vector<DockApp>& chosen)
{
    std::set<QString> chosenIDs;
    QStringList dockOrder;
    for (const DockApp& app : chosen) {
        chosenIDs.insert(app.bundleID);
        dockOrder.append(app.bundleID);
    }

    std::vector<DockApp> next;
    for (const DockApp& app : apps) {
        if (!chosenIDs.count(app.bundleID)) next.push_back(app);
    }
    const size_t kept = next.size();

    int added = 0, overwritten = 0;
    for (const DockApp& app : chosen) {
        // contains still looks at the old list here. With A and B stored and B and C chosen, A is
        // kept, B counts as overwritten and C as added.
        contains(app.bundleID) ? ++overwritten : ++added;
        DockApp entry = app;
        entry.source = DockApp::Source::batch;
        entry.dateAdded = 0;
        next.push_back(std::move(entry));
    }

    commit(sortApps(next, dockOrder));
    appLog(QStringLiteral("批量新增同步：新增 %1 个，覆盖 %2 个，保留其他应用 %3 个").arg(added).arg(overwritten).arg(kept));
}

void DockAppStore::syncAutoApps(const std::vector<DockApp>& autoApps, const QStringList& dockOrder)
{
    const std::set<QString> dock(dockOrder.begin(), dockOrder.end());
    std::vector<DockApp> next;
    for (const DockApp& app : apps) {
        if (app.source == DockApp::Source::auto_) continue;
        // An auto-owned entry goes only while its app is in the Dock; once the app has left, the
        // entry stays in the list.
        if (app.autoOwned && dock.count(app.bundleID)) continue;
        next.push_back(app);
    }
    const size_t kept = next.size();
    for (const DockApp& app : autoApps) {
        DockApp entry = app;
        entry.source = DockApp::Source::auto_;
        entry.dateAdded = 0;
        next.push_back(std::move(entry));
    }

    std::vector<DockApp> sorted = sortApps(next, dockOrder);
    // Compares every field and the order, so a Dock change that alters nothing here causes no save
    // and no new hot-key registration.
    if (sorted == apps) return;
    commit(std::move(sorted));
    appLog(QStringLiteral("[DockAppStore] 自动监听同步 auto=%1 保留手动/批量=%2").arg(autoApps.size()).arg(kept));
}

void DockAppStore::clearBatchApps()
{
    std::vector<DockApp> next;
    for (const DockApp& app : apps) {
        if (app.source != DockApp::Source::batch) next.push_back(app);
    }
    const size_t removed = apps.size() - next.size();
    if (removed == 0) return;
    commit(std::move(next));
    appLog(QStringLiteral("自动监听开启，已清除批量条目 %1 个").arg(removed));
}

void DockAppStore::remove(const DockApp& app)
{
    std::vector<DockApp> next;
    for (const DockApp& a : apps) {
        if (a.bundleID != app.bundleID) next.push_back(a);
    }
    commit(std::move(next));
    appLog(QStringLiteral("移除应用：%1（%2）").arg(app.name, app.bundleID));
}

void DockAppStore::clearAll()
{
    if (apps.empty()) return;
    const size_t count = apps.size();
    commit({});
    // With the switch off, a synchronisation still under way cannot refill the list, because
    // applyDockApps checks it before doing anything.
    if (autoListenEnabled) {
        setAutoListenEnabled(false);
        DockAutoListenManager::shared().stop();
    }
    appLog(QStringLiteral("全部清除应用：共 %1 个").arg(count));
}

} // namespace velmor
