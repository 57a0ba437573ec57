#pragma once
// The radial split popup's arithmetic, pure: which size a pointer points at, the ring panel kept
// inside a screen, the scroll wheel's scale steps and the frame a ring size gives at a point. Frames
// and points in screen coordinates (y up). Any thread.

#include "platform/Geometry.h"
#include "split/RadialSplitSize.h"

#include <optional>

namespace velmor {

// The size whose sector of the ring band (32 to 76 points from the centre, both included) holds
// the point: straight up halfHeight, right halfWidth, down quarter, left full; a point on a
// diagonal belongs to the sector after it clockwise on the screen. None off the band.
std::optional<RadialSplitSize> radialSplitSize(platform::ScreenPoint at, platform::ScreenPoint center);

class RadialSplitGeometry {
public:
    RadialSplitGeometry() = delete;

    static constexpr double kPanelSide = 168;
    static constexpr double kCenterRadius = 32; // the centre area ends here; the band begins
    static constexpr double kOuterRadius = 76;
    static constexpr double kScreenMargin = 2;
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 2.0;

    // Whether the point lies in the centre area (closer than 32 points).
    static bool isInCenterArea(platform::ScreenPoint point, platform::ScreenPoint center);
    // The 168-point panel with its lower-left corner at origin, kept 2 points inside the visible frame.
    static platform::ScreenRect keptInside(platform::ScreenPoint origin, const platform::ScreenRect& visibleFrame);
    // The panel centred on the point, unclamped.
    static platform::ScreenRect panelFrame(platform::ScreenPoint center);

    // Wheel units of one scroll event: precise deltas / 24, else lines × 0.5; × 0.2 in momentum.
    static double scrollUnits(bool hasPreciseDeltas, double preciseDeltaY, double lineDeltaY, bool momentum);
    // factor × 1.03^units, kept within 0.5 … 2.0.
    static double scaled(double factor, double units);

    // The frame of a ring size centred on the point inside the visible frame, its base size
    // (halves, quarter, whole of the visible frame, floored) times the factors, at most the visible
    // frame; no gutter.
    static platform::ScreenRect frame(RadialSplitSize size, platform::ScreenPoint center,
                                      const platform::ScreenRect& visibleFrame, double scaleWidth, double scaleHeight);
};

} // namespace velmor
