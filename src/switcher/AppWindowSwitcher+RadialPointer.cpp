// The pointer on the radial split popup, as the switcher panel and the overlays hand it over while
// the ring is open: a press near the ring's centre grabs it, a drag moves the ring inside the
// screen's visible frame, the release lets go; a click elsewhere picks which axis the scroll wheel
// scales.
//
// FIXME: least form on the bare popup state: the ring's hover selection after a move and the
// preview come with the split layouts.

#include "switcher/AppWindowSwitcher.h"

#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "split/RadialSplitSelection.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;

namespace {

double distance(ScreenPoint a, ScreenPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

QString modeText(std::optional<RadialSplitAxis> axis) { return axis ? rawValue(*axis) : QStringLiteral("uniform"); }

} // namespace

bool AppWindowSwitcher::isRadialPopupOpen() const { return radialPopupPanel != nullptr; }

bool AppWindowSwitcher::beginRadialCenterDrag(ScreenPoint at)
{
    if (!radialCenter || distance(at, *radialCenter) >= kRadialCenterDragRadius) return false;
    radialDragOffset = ScreenPoint{radialCenter->x - at.x, radialCenter->y - at.y};
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环开始中心拖拽 grabX=%1 grabY=%2").arg(int(at.x)).arg(int(at.y)));
    return true;
}

void AppWindowSwitcher::dragRadialCenter(ScreenPoint to)
{
    if (!radialPopupPanel || !radialDragOffset) return;
    const double half = kRadialPopupSize / 2;
    ScreenRect frame{to.x + radialDragOffset->x - half, to.y + radialDragOffset->y - half, kRadialPopupSize,
                     kRadialPopupSize};
    std::optional<screens::Screen> screen;
    for (const screens::Screen& candidate : screens::screens())
        if (candidate.frame.contains(to)) {
            screen = candidate;
            break;
        }
    if (!screen) screen = pendingSplitTargetScreen;
    if (screen) {
        const ScreenRect inside = screen->visibleFrame.insetBy(2, 2);
        frame.x = std::min(std::max(frame.x, inside.minX()), std::max(inside.minX(), inside.maxX() - kRadialPopupSize));
        frame.y = std::min(std::max(frame.y, inside.minY()), std::max(inside.minY(), inside.maxY() - kRadialPopupSize));
    }
    radialCenter = ScreenPoint{frame.midX(), frame.midY()};
    radialPopupPanel->setFrame(frame, true);
}

bool AppWindowSwitcher::endRadialCenterDrag()
{
    if (!radialDragOffset) return false;
    radialDragOffset.reset();
    const ScreenPoint centre = radialCenter.value_or(ScreenPoint{});
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环结束中心拖拽 centerX=%1 centerY=%2")
               .arg(int(centre.x))
               .arg(int(centre.y)));
    return true;
}

void AppWindowSwitcher::toggleRadialScaleMode(bool rightButton, ScreenPoint at)
{
    // A left click in the centre area only grabs and lets go of the ring.
    if (!rightButton && radialCenter && distance(at, *radialCenter) < kRadialCenterDragRadius) return;
    if (!radialSelection) radialSelection = std::make_shared<RadialSplitSelection>();
    const std::optional<RadialSplitAxis> current = radialSelection->axis;
    std::optional<RadialSplitAxis> next;
    if (!current) next = rightButton ? RadialSplitAxis::width : RadialSplitAxis::height;
    else if (*current == RadialSplitAxis::height) next = rightButton ? std::nullopt : std::optional(RadialSplitAxis::width);
    else next = rightButton ? std::optional(RadialSplitAxis::height) : std::nullopt;
    radialSelection->axis = next;
    appLog(QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=%1 mode=%2")
               .arg(rightButton ? QStringLiteral("right") : QStringLiteral("left"), modeText(next)));
}

} // namespace velmor
