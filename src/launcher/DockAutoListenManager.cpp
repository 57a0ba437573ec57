/*
 * Turns Dock changes into launcher entries. The file watcher, the drop monitor and start all lead
 * to requestSync, which reads the Dock on a background queue and returns to main, where
 * applyDockApps gives out digit keys and passes the entries to the store. Callbacks reach the
 * manager only through a weak pointer, and the store's switch, not isRunning, decides whether a
 * result is applied.
 */
#include "launcher/DockAutoListenManager.h"

#include "launcher/DockAppStore.h"
#include "launcher/DockDropMonitor.h"
#include "launcher/DockPrefsWatcher.h"
#include "launcher/KeyDisplay.h"
#include "platform/Diagnostics.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/ModifierFlags.h"
#include "platform/screens/Alert.h"
#include "platform/system/System.h"
#include "platform/workspace/Files.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "services/Localization.h"

#include <set>

namespace velmor {

namespace {

using Weak = std::weak_ptr<DockAutoListenManager*>;

// Runs fn on the manager while it still exists.
template <class F>
void withManager(const Weak& weak, F&& fn)
{
    // Both checks are needed: the lock fails once the manager's pointer holder is gone, and a null
    // inside it marks a manager whose destructor has begun while someone else still holds the
    // lock.
    if (auto alive = weak.lock(); alive && *alive) fn(**alive);
}

} // namespace

DockAutoListenManager& DockAutoListenManager::shared()
{
    return AppServices::current().shared<DockAutoListenManager>();
}

DockAutoListenManager::DockAutoListenManager() : self(std::make_shared<DockAutoListenManager*>(this))
{
    const Weak weak = self;
    // Neither source runs until start. A change of the file is answered by reading the
    // preferences, a drop by asking the live Dock first.
    watcher = std::make_unique<DockPrefsWatcher>(system::dockPreferencesFile(), kDebounceInterval, [weak] {
        withManager(weak, [](DockAutoListenManager& m) { m.requestSync(false); });
    });
    dropMonitor = std::make_unique<DockDropMonitor>(
        [weak] { withManager(weak, [](DockAutoListenManager& m) { m.requestSync(true); }); }, kDropTriggerDelay);
}

// Runs before the members are destroyed, so a callback arriving while the watcher or the monitor
// goes down finds no manager.
DockAutoListenManager::~DockAutoListenManager() { *self = nullptr; }

// Read afresh for each application, so a changed setting shows with the next synchronisation. An
// unset value equals neither text and ends at command.
events::ModifierFlags DockAutoListenManager::autoListenModifier()
{
    const std::optional<QString> stored = defaults::string(QStringLiteral("app.dockAutoListen.modifier"));
    if (stored == QLatin1String("control")) return events::kControlFlag;
    if (stored == QLatin1String("option")) return events::kOptionFlag;
    return events::kCommandFlag;
}

void DockAutoListenManager::setEnabled(bool enabled)
{
    // The switch must be on before start, since applyDockApps drops its result while it is off.
    DockAppStore::shared().setAutoListenEnabled(enabled);
    if (!enabled) {
        stop();
        return;
    }
    const Weak weak = self;
    start([weak] {
        dispatch::main().asyncAfter(kEnabledAlertDelay, [weak] {
            withManager(weak, [](DockAutoListenManager& m) { m.showEnabledAlert(); });
        });
    });
}

void DockAutoListenManager::start(std::function<void()> onFirstSync)
{
    if (isRunning) {
        // The caller still waits for a synchronisation to be applied.
        requestSync(true, std::move(onFirstSync));
        return;
    }
    isRunning = true;
    // Has to precede the synchronisation: applyDockApps treats batch entries as kept, so their
    // apps would get no auto entry and their keys would stay taken.
    DockAppStore::shared().clearBatchApps();
    watcher->start();
    dropMonitor->start();
    appLog(QStringLiteral("[DockAutoListenManager] 自动监听已启动"));
    requestSync(true, std::move(onFirstSync));
}

void DockAutoListenManager::stop()
{
    if (!isRunning) return;
    isRunning = false;
    watcher->stop();
    dropMonitor->stop();
    appLog(QStringLiteral("[DockAutoListenManager] 自动监听已停止（自动条目保留）"));
}

// The generation is drawn when the request is made, not when its read ends. If requests 1 and 2
// overlap and 2 finishes first, 2 is applied; 1 then finds the counter at 2 and is dropped.
void DockAutoListenManager::requestSync(bool preferLiveDock, std::function<void()> completion)
{
    const uint64_t generation = ++syncGeneration;
    const Weak weak = self;
    dispatch::global(dispatch::QoS::utility).async([weak, generation, preferLiveDock, completion = std::move(completion)] {
        std::optional<std::vector<DockBarApp>> apps;
        if (preferLiveDock) apps = DockBarApp::loadLiveOrderedApps();
        // The preferences are the fallback when the live Dock was not asked for or could not be
        // read.
        if (!apps) apps = DockBarApp::loadPersistentApps();
        if (apps && apps->size() > kMaxDockApps) apps->resize(kMaxDockApps);
        dispatch::main().async([weak, generation, apps = std::move(apps), completion] {
            withManager(weak, [&](DockAutoListenManager& m) {
                if (!apps) {
                    // An unreadable Dock is no empty Dock: the launcher list stays as it is. A file
                    // that is not there (yet) is the watcher's affair and says so itself.
                    const QString file = system::dockPreferencesFile();
                    if (workspace::files::exists(file))
                        appLog(QStringLiteral("[DockAutoListenManager] 读取 Dock 偏好失败，保持现有条目 path=") + file);
                } else if (generation != m.syncGeneration.load()) {
                    // A newer synchronisation was asked for after this one; only its result counts.
                } else {
                    m.applyDockApps(*apps);
                }
            });
            // Stands outside withManager, so the completion runs even when the manager no longer
            // exists.
            if (completion) completion();
        });
    });
}

// Works in two passes: the first collects the apps and keys that are spoken for, the second walks
// the Dock and fills the remaining positions.
void DockAutoListenManager::applyDockApps(const std::vector<DockBarApp>& dockApps)
{
    VELMOR_CHECK(dispatch::isMainThread(), return);
    DockAppStore& store = DockAppStore::shared();
    if (!store.autoListenEnabled) return;

    const events::ModifierFlags modifier = autoListenModifier();
    std::set<uint16_t> takenKeys;
    std::set<QString> keptBundles;
    for (const DockApp& app : store.apps) {
        // These entries are about to be replaced, so they reserve neither their app nor their key.
        if (app.source == DockApp::Source::auto_ || app.autoOwned) continue;
        keptBundles.insert(app.bundleID);
        // Only the same modifier can clash. With command set, a manual Command-3 takes key code 20
        // and the third Dock app goes without a hot key; a manual Option-3 takes nothing.
        if (app.modifiers == modifier) takenKeys.insert(app.keyCode);
    }

    std::vector<DockApp> made;
    QStringList dockOrder;
    for (size_t position = 0; position < dockApps.size() && position < kMaxDockApps; ++position) {
        const DockBarApp& dockApp = dockApps[position];
        // Kept apps are listed too, because the store sorts batch entries by this order and looks
        // up auto-owned entries in it.
        dockOrder.append(dockApp.bundleID);
        // A kept app keeps its own entry; its digit goes to no one.
        if (keptBundles.count(dockApp.bundleID)) continue;
        DockApp entry;
        entry.name = dockApp.name;
        entry.bundleID = dockApp.bundleID;
        entry.path = dockApp.path;
        entry.source = DockApp::Source::auto_;
        // The digit follows the Dock position, not the count of entries made: position 0 gets code
        // 18 (the 1 key), position 9 gets 29 (the 0 key), and a skipped position leaves a gap.
        const uint16_t keyCode = kDigitKeyCodes[position];
        // When the key is taken the entry is still made, with key code and modifiers left at 0.
        if (!takenKeys.count(keyCode)) {
            entry.keyCode = keyCode;
            entry.modifiers = modifier;
            entry.keyDisplay = modifierSymbols(modifier) + keyDisplayName(keyCode);
        }
        made.push_back(std::move(entry));
    }
    store.syncAutoApps(made, dockOrder);
}

// Called from the delayed step in setEnabled, so the modal alert does not run inside the step that
// applies the synchronisation.
void DockAutoListenManager::showEnabledAlert()
{
    screens::Alert alert;
    alert.setAlertStyle(screens::AlertStyle::informational);
    alert.setShowsApplicationIcon(true);
    alert.setMessageText(L(QStringLiteral("自动监听（开启）")));
    alert.setInformativeText(L(QStringLiteral("将数字键与 Dock 栏的 App 排序对齐")));
    alert.addButton(L(QStringLiteral("确定")));
    alert.runModal();
}

} // namespace velmor
