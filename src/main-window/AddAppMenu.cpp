/*
 * Builds the launcher's add menu anew for each showing and routes its items to callbacks of the
 * caller or to the auto-listen manager. The one shared instance holds the callbacks while the menu
 * is up, and the item actions reach them through `this`.
 */
#include "main-window/AddAppMenu.h"

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "main-window/MainViewTrace.h"
#include "platform/screens/Menu.h"
#include "platform/system/System.h"
#include "services/Localization.h"

namespace velmor {

AddAppMenu& AddAppMenu::shared()
{
    static AddAppMenu instance;
    return instance;
}

void AddAppMenu::show(bool hasApps, std::function<void()> batchAdd, std::function<void()> manualAdd,
                      std::function<void()> clearAll)
{
    onBatchAdd = std::move(batchAdd);
    onManualAdd = std::move(manualAdd);
    onClearAll = std::move(clearAll);
    const bool listening = DockAppStore::shared().autoListenEnabled;
    screens::Menu menu;
    // The auto-listen and batch items exist only where the system has a dock. The batch item
    // depends on listening being off, and clearing depends on there being apps.
    if (system::supports(system::Capability::systemDock)) {
        menu.addItem(launcherMenuItem(listening ? QStringLiteral("自动监听（开启）") : QStringLiteral("自动监听（关闭）"),
                                      [this] { toggleListenAction(); }));
        menu.addSeparator();
        menu.addItem(launcherMenuItem(QStringLiteral("批量新增"), [this] { batchAction(); }, !listening));
    }
    menu.addItem(launcherMenuItem(QStringLiteral("手动新增"), [this] { manualAction(); }));
    menu.addSeparator();
    menu.addItem(launcherMenuItem(QStringLiteral("全部清除"), [this] { clearAllAction(); }, hasApps, true));
    popUpTracedMenu(menu, QStringLiteral("add"));
    // The callbacks are dropped once the menu call returns, so whatever they captured is not kept
    // until the next showing. An item's action must have run by then; later it would find an empty
    // callback and do nothing.
    onBatchAdd = nullptr;
    onManualAdd = nullptr;
    onClearAll = nullptr;
}

// Reads the setting again instead of using the value the menu was built with, so it flips the
// state that holds at the time of the click.
void AddAppMenu::toggleListenAction()
{
    DockAutoListenManager::shared().setEnabled(!DockAppStore::shared().autoListenEnabled);
}

void AddAppMenu::batchAction()
{
    if (onBatchAdd) onBatchAdd();
}

void AddAppMenu::manualAction()
{
    if (onManualAdd) onManualAdd();
}

void AddAppMenu::clearAllAction()
{
    if (onClearAll) onClearAll();
}

} // namespace velmor
