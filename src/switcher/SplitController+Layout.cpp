// Split layouts as frames of a screen, the screen a split works on, and the reverse question: which
// layout a window already occupies. Computation on screen coordinates (y up).

#include "switcher/SplitController.h"

#include "actions/WindowFrames.h"
#include "platform/screens/Screens.h"
#include "split/RadialSplitGeometry.h"
#include "split/SplitScreenChoice.h"
#include "switcher/SplitHost.h"
#include "platform/windowserver/Constants.h"

#include <cmath>

namespace velmor {

namespace ws = windowserver;

namespace {

// A missing key gives no number instead of a zero, so listedFrame can tell an incomplete
// dictionary from a window at the origin.
std::optional<double> boundsNumber(const platform::ValueDict& bounds, const QString& key)
{
    auto it = bounds.find(key);
    return it == bounds.end() ? std::nullopt : it->second.asDouble();
}

} // namespace

// Coordinates are y up, so the top layouts start above the middle and the bottom ones at minY.
// Each part gives up one point at the middle, and the outer edges stay flush with the visible
// frame.
platform::ScreenRect SplitController::splitFrame(SplitLayoutKind kind, const platform::ScreenRect& visible)
{
    // The halves meet at the floored middle with a 2-point gutter.
    const double minX = visible.minX(), minY = visible.minY(), maxX = visible.maxX(), maxY = visible.maxY();
    // For a visible frame from 0 to 1001 the middle 500.5 becomes 500: left spans 0 to 499, right
    // spans 501 to 1001. An odd point therefore goes to the right or top part.
    const double mx = std::floor(visible.midX()), my = std::floor(visible.midY());
    const double w = visible.width, h = visible.height;
    switch (kind) {
    case SplitLayoutKind::left: return {minX, minY, mx - minX - 1, h};
    case SplitLayoutKind::right: return {mx + 1, minY, maxX - mx - 1, h};
    case SplitLayoutKind::top: return {minX, my + 1, w, maxY - my - 1};
    case SplitLayoutKind::bottom: return {minX, minY, w, my - minY - 1};
    case SplitLayoutKind::maximize: return visible;
    case SplitLayoutKind::topLeft: return {minX, my + 1, mx - minX - 1, maxY - my - 1};
    case SplitLayoutKind::topRight: return {mx + 1, my + 1, maxX - mx - 1, maxY - my - 1};
    case SplitLayoutKind::bottomLeft: return {minX, minY, mx - minX - 1, my - minY - 1};
    case SplitLayoutKind::bottomRight: return {mx + 1, minY, maxX - mx - 1, my - minY - 1};
    }
    return visible;
}

std::optional<screens::Screen> SplitController::splitTargetScreen(const std::optional<ax::Element>& window,
                                                                  const std::optional<platform::ScreenRect>& knownFrame) const
{
    std::optional<platform::ScreenRect> frame = knownFrame;
    // With a pending target screen the accessibility read is skipped. Otherwise a frame read from
    // the window replaces the known one, and a failed read leaves the known one in place.
    if (!pendingSplitTargetScreen && window)
        if (const std::optional<platform::ServerRect> read = axWindowFrame(*window)) frame = screens::toScreen(*read);
    const std::optional<screens::Screen> panelScreen = host.panelScreen();
    return SplitScreenChoice::targetScreen(pendingSplitTargetScreen, frame, panelScreen, screens::mainScreen(),
                                           screens::screens());
}

std::optional<screens::Screen> SplitController::splitScreen(platform::ScreenPoint at)
{
    return SplitScreenChoice::screenAt(at, screens::screens());
}

platform::ScreenRect SplitController::radialSplitFrame(RadialSplitSize size, platform::ScreenPoint center,
                                                         const platform::ScreenRect& visibleFrame, double scaleWidth,
                                                         double scaleHeight)
{
    return RadialSplitGeometry::frame(size, center, visibleFrame, scaleWidth, scaleHeight);
}

std::optional<platform::ScreenRect> SplitController::listedFrame(const AXWindowInfo& card)
{
    if (!card.cgWindowInfo) return std::nullopt;
    auto entry = card.cgWindowInfo->find(ws::kCGWindowBounds);
    // An entry of another type counts as no bounds, so the dereference below always has a
    // dictionary.
    if (entry == card.cgWindowInfo->end() || !entry->second.asDict()) return std::nullopt;
    const platform::ValueDict& bounds = *entry->second.asDict();
    const auto x = boundsNumber(bounds, ws::kCGWindowBoundsX), y = boundsNumber(bounds, ws::kCGWindowBoundsY);
    const auto w = boundsNumber(bounds, ws::kCGWindowBoundsWidth), h = boundsNumber(bounds, ws::kCGWindowBoundsHeight);
    // All four numbers must be present and the size positive; callers can rely on a frame that
    // covers some area.
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    return screens::toScreen(platform::ServerRect{*x, *y, *w, *h});
}

std::optional<SplitLayoutKind> SplitController::splitLayoutKind(const AXWindowInfo& card)
{
    // A minimized window occupies no layout, whatever bounds its entry still lists.
    if (card.isMinimized) return std::nullopt;
    const std::optional<platform::ScreenRect> listed = listedFrame(card);
    if (!listed) return std::nullopt;
    const platform::ScreenRect frame = *listed;
    // The centre decides the screen, so a window that overlaps two screens is compared with the
    // layouts of one only.
    const platform::ScreenPoint centre{frame.midX(), frame.midY()};
    for (const screens::Screen& screen : screens::screens()) {
        if (!screen.frame.contains(centre)) continue;
        // The first match wins, so the order of this list settles which layout is reported when
        // several lie within the tolerance.
        for (SplitLayoutKind kind : kSplitLayoutMatchOrder) {
            const platform::ScreenRect target = splitFrame(kind, screen.visibleFrame);
            constexpr double kTolerance = 6;
            // Edges are compared instead of sizes, and each must be within 6 points, inclusive.
            // Against a target of 0 to 499, a window ending at 505 still matches and one ending at
            // 506 does not.
            if (std::abs(target.minX() - frame.minX()) <= kTolerance && std::abs(target.minY() - frame.minY()) <= kTolerance &&
                std::abs(target.maxX() - frame.maxX()) <= kTolerance && std::abs(target.maxY() - frame.maxY()) <= kTolerance)
                return kind;
        }
        // The search ends with the first screen that holds the centre, even when no layout there
        // fits.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velmor
