#pragma once
#include <QString>

namespace velmor::system {

// What a desktop can do, asked by name instead of by an operating-system version: each desktop
// answers from what it is (a macOS version decides on the simulated desktop; the X11 desktop
// answers from the session it runs in).
enum class Capability {
    // The system's own glass material behind our panels, which needs what lies behind them.
    systemGlass,
    // Window pictures through the screen-capture content (a shareable-content list, then a
    // screenshot per window) rather than through the window server's own window capture.
    shareableContentCapture,
    // Other apps' windows are guarded by permissions the user grants in the system's settings,
    // each with a settings pane that can be opened.
    accessPermissions,
    // A system Dock with a list of apps to follow (its preference file, its live order).
    systemDock,
    // The keyboards name their modifiers Ctrl, Alt, Shift and Super, written "Ctrl+Alt+T" (a PC's),
    // rather than by the symbols ⌃ ⌥ ⇧ ⌘ before the key (a Mac's: "⌃⌥T").
    pcKeyNames,
};

inline QString rawValue(Capability capability)
{
    switch (capability) {
    case Capability::systemGlass: return QStringLiteral("systemGlass");
    case Capability::shareableContentCapture: return QStringLiteral("shareableContentCapture");
    case Capability::accessPermissions: return QStringLiteral("accessPermissions");
    case Capability::systemDock: return QStringLiteral("systemDock");
    case Capability::pcKeyNames: return QStringLiteral("pcKeyNames");
    }
    return {};
}

} // namespace velmor::system
