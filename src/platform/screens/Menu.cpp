/*
 * Shows the menu through the windowing backend and runs the chosen item's action, after checking
 * the index answered.
 */
#include "platform/screens/Menu.h"

#include "platform/screens/Windowing.h"

namespace velmor::screens {

std::optional<int> Menu::popUp(platform::ScreenPoint location)
{
    const std::optional<int> chosen = windowing().popUpMenu(menuItems, location, layoutDirection);
    if (!chosen || *chosen < 0 || *chosen >= int(menuItems.size())) return std::nullopt;
    // A copy, so the action may change this menu's items while it runs.
    const MenuItem item = menuItems[size_t(*chosen)];
    if (item.isSeparator || !item.isEnabled) return std::nullopt;
    if (item.action) item.action();
    return chosen;
}

} // namespace velmor::screens
