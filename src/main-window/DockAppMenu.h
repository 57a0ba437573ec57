#pragma once
#include <functional>

namespace velmor {

// The pop-up menu of a launcher app's tile: "修改" and "移除" (red). The callbacks are held only
// while the menu is open, so a stray action between menus does nothing. One shared instance for
// the life of the process. Main thread.
class DockAppMenu {
public:
    static DockAppMenu& shared();

    // Builds a fresh menu and shows it modally at the pointer; the chosen item's action runs before
    // this returns. The callbacks are empty again afterwards.
    void show(std::function<void()> edit, std::function<void()> remove);

    void editAction();
    void removeAction();

    std::function<void()> onEdit;
    std::function<void()> onRemove;
};

} // namespace velmor
