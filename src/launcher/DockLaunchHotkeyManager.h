#pragma once
// Turns the launcher apps and the all-apps hot-key setting into live global hot keys. registerAll()
// throws away every hot key it made before and builds them all again: the all-apps key first (in the
// Command-Tab tap when the combination is Command-Tab, else in the hot-key registry), then one key per
// launcher app that has one; presses and releases go to the switcher's entry points. It also hands the
// window monitor its switchable-window test and the apps to watch. One shared instance, main thread.

#include "launcher/DockApp.h"
#include "launcher/GlobalHotkeyRegistry.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmor {

class DockLaunchHotkeyManager {
public:
    static DockLaunchHotkeyManager& shared();

    DockLaunchHotkeyManager() = default;
    ~DockLaunchHotkeyManager();
    DockLaunchHotkeyManager(const DockLaunchHotkeyManager&) = delete;
    DockLaunchHotkeyManager& operator=(const DockLaunchHotkeyManager&) = delete;

    // Takes the full list of launcher apps in display order.
    void registerAll(const std::vector<DockApp>& apps);
    // Rebuilds the all-apps hot key alone (after the user changed it); the apps' keys stay. Its three
    // steps show in the entry trace.
    void reregisterAllAppsHotkey();

    // The first two steps of registerAll().
    void unregisterAll();
    void registerAllAppsHotkey();

    // Device-independent flags → the registry's Carbon mask; other bits are dropped.
    static uint32_t carbonModifiers(events::ModifierFlags flags);

    // The callbacks handed to the registry.
    static void handleAppHotkey(bool pressed, const QString& bundleID, const QString& path, events::KeyCode keyCode,
                                events::ModifierFlags modifiers);
    static void handleAllAppsHotkey(bool pressed, events::KeyCode keyCode, events::ModifierFlags modifiers);

    // One slot per launcher app of the last registerAll(), in the apps' order; none for an app
    // without a key or whose registration failed.
    std::vector<std::optional<GlobalHotkeyRegistry::Token>> tokens;
    // The all-apps key when it went through the registry.
    std::optional<GlobalHotkeyRegistry::Token> allAppsToken;
};

} // namespace velmor
