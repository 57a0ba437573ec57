#pragma once
// Auto-listen: keeps the launcher apps in step with the first ten apps of the system Dock, bound to
// the auto-listen modifier and the digit keys. One shared instance, main thread only.

#include <functional>

namespace velmor {

class DockAutoListenManager {
public:
    static DockAutoListenManager& shared();

    // Starts watching the Dock and synchronises with it; onFirstSync runs on main once that first
    // synchronisation has been applied.
    void start(std::function<void()> onFirstSync);
    void stop();

    bool isRunning = false;
};

} // namespace velmor
