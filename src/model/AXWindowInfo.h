#pragma once
#include "model/WindowOwner.h"
#include "platform/Value.h"
#include "platform/ax/Element.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace velmor {

// One window card of a switcher panel. It has no identity beyond `windowID` and no equality: the
// same window is looked up again by its number.
struct AXWindowInfo {
    // Absent for windows known only to the window server (on another Space, say).
    std::optional<ax::Element> window;
    QString title;
    bool isMinimized = false;
    uint32_t windowID = 0;
    // The window server's information dictionary of the window.
    platform::SharedValueDict cgWindowInfo;
    bool isFullscreen = false;
    // The other Space that holds the window; none for windows on a visible Space.
    std::optional<int> desktopIndex;
    WindowOwner owner;
    bool isAppHidden = false;
};

} // namespace velmor
