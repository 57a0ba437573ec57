#pragma once
#include "platform/Geometry.h"

#include <QString>

#include <optional>

namespace velmor {

// What places the switcher panel besides its cards: the title settings' band and bottom inset, the
// position settings and the main screen's visible frame (none without a screen).
struct SwitcherPanelPlacement {
    bool floatTitles = false;   // "switcher.titleStyle" is "float"
    double titleBandAbove = 26; // the non-float band above a thumbnail, by title size
    QString verticalPosition;   // "top", "bottom"; anything else centres
    double offsetX = 0;
    double offsetY = 0;
    std::optional<platform::ScreenRect> visibleFrame;
    bool operator==(const SwitcherPanelPlacement&) const = default;
};

} // namespace velmor
