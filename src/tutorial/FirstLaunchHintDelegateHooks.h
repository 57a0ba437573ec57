#pragma once
// What the tutorial asks of the application delegate, which lies above it: the delegate hands these
// over when the subsystems are linked. An empty hook means there is no delegate: the main window is
// then neither hidden nor shown, and the bubble hangs below the main screen's top edge.

#include "platform/Geometry.h"

#include <functional>
#include <optional>

namespace velmor {

struct FirstLaunchHintDelegateHooks {
    std::function<void()> showMainWindow;
    std::function<void()> hideMainWindowForFirstLaunchHint;
    std::function<std::optional<platform::ScreenRect>()> statusItemButtonScreenFrame;
};

} // namespace velmor
