#pragma once
// The timing of the switcher panel's animations: one cubic curve for all of them, a speed factor
// from "switcher.panelAnimationSpeed", and the duration laws of a reflow, which grow with the
// square root of the distance travelled between a floor and a cap. Pure functions; any thread.

#include "platform/screens/TimingCurve.h"

#include <QString>

namespace velmor {

class SwitcherPanelTiming {
public:
    SwitcherPanelTiming() = delete;

    // Resize and glide, page-dots fade, content reload and the presentation fade.
    static constexpr screens::TimingCurve kCurve{0.32, 0.72, 0, 1};
    // The grid's page turns and the selection highlight's glide.
    static constexpr screens::TimingCurve kEaseInOut{0.42, 0, 0.58, 1};
    static constexpr screens::TimingCurve kEaseOut{0, 0, 0.58, 1};

    // "slow" 0.9, "fast" 0.4, "normal" and every other value 0.7.
    static double speedFactor(const QString& speed);
    // The factor of the stored setting, read now.
    static double speedFactor();

    // Cards moving `distance` points: √(d / 260) between 0.55 and 1.9, × 0.28 s; 0.154 s for no move.
    static double cardReflowDuration(double distance, double factor);
    // The panel's size changing by (dx, dy): the card law over the length of the change.
    static double panelResizeDuration(double dx, double dy, double factor);
    // The panel's centre gliding by (dx, dy): √(d / 130) between 0.55 and 1.9, × 0.22 s.
    static double panelShrinkDuration(double dx, double dy, double factor);
    // A content reload outside a reflow: 0.28 s × the factor.
    static double contentReloadDuration(double factor) { return 0.28 * factor; }
};

} // namespace velmor
