/*
 * Shows the edit and remove menu of a tile by parking the two callbacks in the shared instance,
 * where the menu items look them up when chosen.
 */
#include "main-window/DockAppMenu.h"

#include "main-window/MainViewTrace.h"
#include "platform/screens/Menu.h"
#include "services/Localization.h"

namespace velmor {

DockAppMenu& DockAppMenu::shared()
{
    static DockAppMenu instance;
    return instance;
}

void DockAppMenu::show(std::function<void()> edit, std::function<void()> remove)
{
    onEdit = std::move(edit);
    onRemove = std::move(remove);
    screens::Menu menu;
    menu.addItem(launcherMenuItem(QStringLiteral("修改"), [this] { editAction(); }));
    menu.addItem(launcherMenuItem(QStringLiteral("移除"), [this] { removeAction(); }, true, true));
    popUpTracedMenu(menu, QStringLiteral("app"));
    // Cleared after the menu has closed and not before, because the chosen item reads its callback
    // while popUpTracedMenu is still running.
    onEdit = nullptr;
    onRemove = nullptr;
}

void DockAppMenu::editAction()
{
    if (onEdit) onEdit();
}

void DockAppMenu::removeAction()
{
    if (onRemove) onRemove();
}

} // namespace velmor
