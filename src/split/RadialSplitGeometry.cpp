/*
 * Turns pointer positions and wheel events into a ring size, a scale factor and finally a window
 * frame, keeping no state between calls. The units scrollUnits returns are what scaled expects,
 * and a factor from scaled can serve as either scale of frame. The panel functions only place the
 * ring's own square and do not affect the window frame.
 */
#include "split/RadialSplitGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;

std::optional<RadialSplitSize> radialSplitSize(ScreenPoint at, ScreenPoint center)
{
    const double dx = at.x - center.x, dy = at.y - center.y;
    const double d = std::hypot(dx, dy);
    // A NaN fails both comparisons, so it never hits.
    if (!(d >= RadialSplitGeometry::kCenterRadius && d <= RadialSplitGeometry::kOuterRadius)) return std::nullopt;
    // With y up, atan2 grows counter-clockwise from the right; negating makes it clockwise, 90
    // moves zero to straight up, and 45 puts the sector borders on the diagonals. Straight right
    // gives 135, so sector 1, halfWidth.
    double angle = -std::atan2(dy, dx) * 180 / std::numbers::pi + 90 + 45;
    angle = std::fmod(angle, 360.0);
    // fmod keeps the sign: straight left gives -180 + 135 = -45, which becomes 315, sector 3.
    if (angle < 0) angle += 360;
    // A tiny negative angle can round to exactly 360 above; the modulo brings that back to sector
    // 0 instead of indexing past the array.
    const int sector = int(std::floor(angle / 90)) % 4;
    return allRadialSplitSizes()[size_t(sector)];
}

bool RadialSplitGeometry::isInCenterArea(ScreenPoint point, ScreenPoint center)
{
    return std::hypot(point.x - center.x, point.y - center.y) < kCenterRadius;
}

ScreenRect RadialSplitGeometry::keptInside(ScreenPoint origin, const ScreenRect& visibleFrame)
{
    const ScreenRect inside = visibleFrame.insetBy(kScreenMargin, kScreenMargin);
    // The inner max keeps the upper bound from falling below the lower one, so a frame too narrow
    // for the panel pins it to the left margin.
    const double x = std::min(std::max(origin.x, inside.minX()), std::max(inside.minX(), inside.maxX() - kPanelSide));
    const double y = std::min(std::max(origin.y, inside.minY()), std::max(inside.minY(), inside.maxY() - kPanelSide));
    return {x, y, kPanelSide, kPanelSide};
}

ScreenRect RadialSplitGeometry::panelFrame(ScreenPoint center)
{
    return {center.x - kPanelSide / 2, center.y - kPanelSide / 2, kPanelSide, kPanelSide};
}

double RadialSplitGeometry::scrollUnits(bool hasPreciseDeltas, double preciseDeltaY, double lineDeltaY, bool momentum)
{
    // A precise delta of 48 gives 2 units, or 0.4 in momentum.
    const double units = hasPreciseDeltas ? preciseDeltaY / 24 : lineDeltaY * 0.5;
    return momentum ? units * 0.2 : units;
}

double RadialSplitGeometry::scaled(double factor, double units)
{
    // The steps multiply, so equal scrolls up and down cancel unless a limit was hit; 10 units
    // from 1.0 give about 1.34.
    return std::clamp(factor * std::pow(1.03, units), kMinScale, kMaxScale);
}

ScreenRect RadialSplitGeometry::frame(RadialSplitSize size, ScreenPoint center, const ScreenRect& visibleFrame,
                                      double scaleWidth, double scaleHeight)
{
    const double W = visibleFrame.width, H = visibleFrame.height;
    double baseW = W, baseH = H;
    switch (size) {
    case RadialSplitSize::halfHeight: baseH = std::floor(H / 2); break;
    case RadialSplitSize::halfWidth: baseW = std::floor(W / 2); break;
    case RadialSplitSize::quarter:
        baseW = std::floor(W / 2);
        baseH = std::floor(H / 2);
        break;
    case RadialSplitSize::full: break;
    }
    const double w = std::floor(std::min(baseW * scaleWidth, W));
    const double h = std::floor(std::min(baseH * scaleHeight, H));
    double x = std::floor(center.x - w / 2);
    double y = std::floor(center.y - h / 2);
    // Near an edge the window is shifted, not shrunk: in a frame from 0 to 1440, a width of 720
    // centred on 1300 starts at 720 instead of 940. Since w is at most W, the two bounds cannot
    // cross.
    x = std::min(std::max(x, visibleFrame.minX()), visibleFrame.maxX() - w);
    y = std::min(std::max(y, visibleFrame.minY()), visibleFrame.maxY() - h);
    return {x, y, w, h};
}

} // namespace velmor
