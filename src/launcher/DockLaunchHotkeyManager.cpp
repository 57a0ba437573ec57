#include "launcher/DockLaunchHotkeyManager.h"

#include "app/AppServices.h"

namespace velmor {

DockLaunchHotkeyManager& DockLaunchHotkeyManager::shared()
{
    return AppServices::current().shared<DockLaunchHotkeyManager>();
}

void DockLaunchHotkeyManager::registerAll(const std::vector<DockApp>& apps)
{
    // FIXME: the hot keys are registered once the switcher's entry points are in.
    (void)apps;
}

} // namespace velmor
