/*
 * Turns a distance in points and a speed factor into an animation length in seconds. The laws
 * share one clamped square root and differ only in scale and base.
 */
#include "switcher-views/SwitcherPanelTiming.h"

#include "services/SwitcherSettings.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// base × min(√(d / scale), 1.9), with the floor of s = 0.55 for short or no moves.
double squareRootLaw(double distance, double scale, double base)
{
    // A negative or NaN distance counts as no move, so the root never sees it.
    const double s = distance > 0 ? std::sqrt(distance / scale) : 0;
    if (!(s > 0.55)) return 0.55 * base;
    return std::min(s, 1.9) * base;
}

} // namespace

double SwitcherPanelTiming::speedFactor(const QString& speed)
{
    if (speed == u"slow") return 0.9;
    if (speed == u"fast") return 0.4;
    return 0.7;
}

double SwitcherPanelTiming::speedFactor() { return speedFactor(SwitcherSettings::panelAnimationSpeed()); }

double SwitcherPanelTiming::cardReflowDuration(double distance, double factor)
{
    // 260 points give s = 1, so 0.28 × 0.7 = 0.196 s at the default speed.
    return squareRootLaw(distance, 260, 0.28) * factor;
}

double SwitcherPanelTiming::panelResizeDuration(double dx, double dy, double factor)
{
    return cardReflowDuration(std::hypot(dx, dy), factor);
}

double SwitcherPanelTiming::panelShrinkDuration(double dx, double dy, double factor)
{
    return squareRootLaw(std::hypot(dx, dy), 130, 0.22) * factor;
}

} // namespace velmor
