#pragma once
// Turns the launcher apps and the all-apps hot-key setting into live global hot keys. registerAll()
// throws away every hot key it made before and builds them all again; the switcher's entry points
// receive the presses and releases. One shared instance, main thread only.

#include "launcher/DockApp.h"

#include <vector>

namespace velmor {

class DockLaunchHotkeyManager {
public:
    static DockLaunchHotkeyManager& shared();

    // Takes the full list of launcher apps in display order.
    void registerAll(const std::vector<DockApp>& apps);
};

} // namespace velmor
