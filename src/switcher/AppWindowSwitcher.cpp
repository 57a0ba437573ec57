/*
 * Ties the switcher's life to that of its parts: construction makes them all through `Parts`
 * before the weak handle exists, so no link may take `weakSelf()` while it is being made.
 */
#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "platform/Diagnostics.h"
#include "services/AppServices.h"

namespace velmor {

AppWindowSwitcher& AppWindowSwitcher::shared() { return AppServices::current().shared<AppWindowSwitcher>(); }

AppWindowSwitcher::AppWindowSwitcher()
    : parts(std::make_unique<Parts>(*this)), self(std::make_shared<AppWindowSwitcher*>(this))
{
}

// Emptied before the members go, so a delayed step that still locks the handle during teardown
// gets null from `alive`, not a dying switcher.
AppWindowSwitcher::~AppWindowSwitcher() { *self = nullptr; }

AppWindowSwitcher::Parts::Parts(AppWindowSwitcher& switcher)
{
    makePanelWindows(switcher);
    makeWindowCommands();
    makeSplit(switcher);
    makeOpenSession();
    makeTriggerKeys(switcher);
    makeWindowInventory(switcher);
    makePictures(switcher);
    makeWindowCloser(switcher);
    makeCloseBatch(switcher);
    makePanelReflow(switcher);
    makeLiveRefresh(switcher);
    makePrewarm(switcher);
    makeAllApps(switcher);
    makeFocusAndLaunch(switcher);
    makeWindowActions(switcher);
    makePanelKeys(switcher);
    makePanelContent(switcher);
    makeSessionLifeCycle(switcher);
}

AppWindowSwitcher::Parts::~Parts() = default;

} // namespace velmor
