#pragma once
// What the window monitor tells the thumbnail cache as windows and apps change, so that frozen and
// cached pictures never outlive what they show. The cache sits above the inventory, so the shell
// installs these once per process (`linkSubsystems`); unset hooks are skipped. Main thread.

#include <cstdint>
#include <functional>

namespace velmor {

struct WindowMonitorCacheHooks {
    // A window came back from the Dock: its minimized picture is stale.
    std::function<void(uint32_t wid)> windowUnminimized;
    // A window number began or ended its life here: a frozen picture under it belongs to another window.
    std::function<void(uint32_t wid)> windowAddedOrDestroyed;
    // The app quit: all its pictures go.
    std::function<void(int32_t pid)> appTerminated;
    // The app was shown again: the pictures taken while it was hidden are stale.
    std::function<void(int32_t pid)> appUnhidden;
};

void installWindowMonitorCacheHooks(WindowMonitorCacheHooks hooks);
const WindowMonitorCacheHooks& windowMonitorCacheHooks();

} // namespace velmor
