#pragma once
// Presents HUD toasts: one small panel per toast on the main screen, stacked per identifier, each
// removed after its duration and fade-out. A later toast never replaces an earlier one: it is
// dropped (skip-while-visible) or shown next to it.
//
// One shared instance (AppServices). Main thread only; the switcher's wrapper hops there.

#include "platform/Geometry.h"
#include "platform/screens/Screen.h"
#include "toasts/HUDConfig.h"
#include "toasts/HUDLayout.h"
#include "toasts/HUDPanel.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmor {

class WindowManager {
public:
    static WindowManager& shared();
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // HUD
    void showHUD(const HUDConfig& config);

    // The toasts shown or fading out, per identifier, oldest first. A list may stay empty.
    std::map<QString, std::vector<std::shared_ptr<HUDPanel>>> hudWindows;
    double hudStackGap = 8;
    int hudMaxStack = 5;
    // How toast text is measured (tests give fixed measurements); the system's fonts when none.
    std::optional<HUDLayout::Metrics> hudMetrics;

    // Where a toast of that size goes on the screen, `stackIndex` toasts of its identifier being
    // listed already (at most hudMaxStack counted). Screen coordinates, y up. A toast that would
    // cover one of the frames in `keepClear` moves `gap` above the highest of them, else, where the
    // visible frame has no room there, `gap` below the lowest; with room on neither side it stays.
    static platform::ScreenRect hudFrame(const HUDConfig& config, platform::Size size, const screens::Screen& screen,
                                         int stackIndex, double gap, const std::vector<platform::ScreenRect>& keepClear = {});

    // What toasts keep clear of: the frames our own windows draw on (screen coordinates, y up), asked
    // for at each toast. Process-wide; the application installs it, without it nothing is avoided.
    using KeptClearFrames = std::function<std::vector<platform::ScreenRect>()>;
    static void setKeptClearFrames(KeptClearFrames frames);

    // Observers of every toast shown, called after it is ordered front (the scenario runner's
    // toast lines). Any thread may register; calls come on main.
    using HUDObserver = std::function<void(const HUDPanel& panel, int stackIndex)>;
    static int addHUDObserver(HUDObserver observer);
    static void removeHUDObserver(int token);

private:
    // Teardown with fades in flight finds the manager gone and leaves the lists alone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace velmor
