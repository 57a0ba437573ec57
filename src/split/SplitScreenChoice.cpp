/*
 * Picks a screen for a point or for a window by testing the given list in order. Both choices
 * begin from the same containment search where they need one; after it, screenAt falls back to
 * distance, while targetScreen falls back to the other screens it was handed.
 */
#include "split/SplitScreenChoice.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;
using screens::Screen;

namespace {

std::optional<Screen> firstContaining(ScreenPoint point, const std::vector<Screen>& all)
{
    for (const Screen& screen : all)
        if (screen.frame.contains(point)) return screen;
    return std::nullopt;
}

double gapDistance(ScreenPoint p, const ScreenRect& frame)
{
    // For a frame from 0 to 1920 and p.x = 2000 this is max(-2000, 80, 0) = 80; between the edges
    // the 0 wins.
    const double dx = std::max({frame.minX() - p.x, p.x - frame.maxX(), 0.0});
    const double dy = std::max({frame.minY() - p.y, p.y - frame.maxY(), 0.0});
    return std::hypot(dx, dy);
}

} // namespace

std::optional<Screen> SplitScreenChoice::screenAt(ScreenPoint point, const std::vector<Screen>& all)
{
    if (std::optional<Screen> holding = firstContaining(point, all)) return holding;
    std::optional<Screen> nearest;
    double best = 0;
    for (const Screen& screen : all) {
        const double d = gapDistance(point, screen.frame);
        // The first screen is taken at whatever distance, so the starting value of best does not
        // matter.
        if (!nearest || d < best) {
            nearest = screen;
            best = d;
        }
    }
    return nearest;
}

std::optional<Screen> SplitScreenChoice::targetScreen(const std::optional<Screen>& ringScreen,
                                                      const std::optional<ScreenRect>& windowFrame,
                                                      const std::optional<Screen>& panelScreen,
                                                      const std::optional<Screen>& mainScreen,
                                                      const std::vector<Screen>& all)
{
    if (ringScreen) return ringScreen;
    // A centre that lies on no screen falls through to the panel's screen, not to the nearest one.
    if (windowFrame)
        if (std::optional<Screen> holding = firstContaining({windowFrame->midX(), windowFrame->midY()}, all))
            return holding;
    return panelScreen ? panelScreen : mainScreen;
}

} // namespace velmor
