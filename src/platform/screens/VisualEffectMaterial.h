#pragma once
#include <QString>

#include <optional>

namespace velmor::screens {

// The materials of a visual-effect view, by the system's raw values.
enum class VisualEffectMaterial {
    titlebar = 3,
    selection = 4,
    menu = 5,
    popover = 6,
    sidebar = 7,
    headerView = 10,
    sheet = 11,
    windowBackground = 12,
    hudWindow = 13,
    fullScreenUI = 15,
    toolTip = 17,
    contentBackground = 18,
    underWindowBackground = 21,
    underPageBackground = 22,
};

QString caseName(VisualEffectMaterial material);

// Whether the effect blends what lies behind the window or what lies behind the view in it.
enum class VisualEffectBlendingMode { behindWindow = 0, withinWindow = 1 };
QString caseName(VisualEffectBlendingMode mode);

// Whether the effect follows its window's active state or stays active or inactive.
enum class VisualEffectState { followsWindowActiveState = 0, active = 1, inactive = 2 };
QString caseName(VisualEffectState state);

} // namespace velmor::screens
