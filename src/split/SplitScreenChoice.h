#pragma once
// Which screen a split works on, chosen over given screens (screen coordinates, y up), pure. The
// switcher hands it the system's screen list in its order. Any thread.

#include "platform/Geometry.h"
#include "platform/screens/Screen.h"

#include <optional>
#include <vector>

namespace velmor {

class SplitScreenChoice {
public:
    SplitScreenChoice() = delete;

    // The first screen whose frame contains the point, else the nearest by the distance to its
    // frame (the earlier on a tie), else none (no screens).
    static std::optional<screens::Screen> screenAt(platform::ScreenPoint point, const std::vector<screens::Screen>& all);

    // The screen a window's layout is computed on: the ring's screen when one was chosen, else the
    // first screen holding the centre of the window's frame, else the fallback (the switcher
    // panel's screen, else the main screen), else none.
    static std::optional<screens::Screen> targetScreen(const std::optional<screens::Screen>& ringScreen,
                                                       const std::optional<platform::ScreenRect>& windowFrame,
                                                       const std::optional<screens::Screen>& panelScreen,
                                                       const std::optional<screens::Screen>& mainScreen,
                                                       const std::vector<screens::Screen>& all);
};

} // namespace velmor
