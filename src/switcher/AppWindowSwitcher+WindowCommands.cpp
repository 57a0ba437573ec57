// The switcher's side of its Accessibility window commands: the part needs nothing of the switcher,
// so the switcher only makes it and hands it to the code that writes windows.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "switcher/WindowCommands.h"

namespace velmor {

void AppWindowSwitcher::Parts::makeWindowCommands() { windowCommandsPart = std::make_shared<WindowCommands>(); }

WindowCommands& AppWindowSwitcher::windowCommands() { return *parts->windowCommandsPart; }
const WindowCommands& AppWindowSwitcher::windowCommands() const { return *parts->windowCommandsPart; }

} // namespace velmor
