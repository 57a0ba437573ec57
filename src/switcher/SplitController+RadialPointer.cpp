// The pointer on the radial split popup. While the ring is open, monitors follow every move and
// scroll (nothing is consumed): hovering a sector chooses its size and the preview follows the
// pointer, snapping to the ring's centre in the centre area; the wheel scales the size. The switcher
// panel and the overlays hand over the clicks through the switcher: a press near the ring's centre
// grabs it, a drag moves the ring inside the screen's visible frame, the release lets go; a click
// elsewhere picks which axis the scroll wheel scales.

#include "switcher/SplitController.h"

#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "split/RadialSplitGeometry.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitTrace.h"

#include <algorithm>
#include <cmath>

namespace velmor {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

namespace {

// No axis means that the wheel scales width and height together.
QString modeText(std::optional<RadialSplitAxis> axis) { return axis ? rawValue(*axis) : QStringLiteral("uniform"); }

// A missing centre is written as an empty value, so the entry keeps the same keys in every phase.
void traceRadialDrag(const char* phase, std::optional<ScreenPoint> center)
{
    SplitTrace::shared().trace(QStringLiteral("drag"), [&] {
        return ValueDict{{QStringLiteral("phase"), Value(phase)},
                         {QStringLiteral("center"),
                          center ? Value(ValueArray{Value(center->x), Value(center->y)}) : Value()}};
    });
}

// Button presses are left out of the mask; grabbing, dragging and axis clicks reach the controller
// through the methods further down.
constexpr events::EventMask kRadialMonitorMask =
    events::eventMask(events::kEventMouseMoved) | events::eventMask(events::kEventScrollWheel);

} // namespace

void SplitController::installRadialMouseMonitors()
{
    // Old monitors are dropped first. With two sets installed, one turn of the wheel would be
    // applied twice.
    removeRadialMouseMonitors();
    const std::weak_ptr<SplitController*> weak = weakSelf();
    const auto handle = [weak](const events::AppEvent& event) {
        SplitController* s = alive(weak);
        // An event may still arrive after the controller is gone or the ring has closed; both
        // cases end here.
        if (!s || !s->radialPopupPanel) return;
        if (event.type == events::kEventScrollWheel) s->handleRadialScroll(event);
        else s->updateRadialHit();
    };
    // A global monitor sees events bound for other applications and a local one those bound for
    // this application, so both are needed to follow the pointer everywhere. If one cannot be
    // added, the other still works.
    if (std::optional<events::EventMonitor> global = events::addGlobalMonitor(kRadialMonitorMask, handle))
        radialMouseMonitors.push_back(std::move(*global));
    if (std::optional<events::EventMonitor> local =
            events::addLocalMonitor(kRadialMonitorMask, [handle](const events::AppEvent& event) {
                handle(event);
                // Returning the event passes it on to its normal receiver; returning none would
                // swallow it.
                return std::optional<events::AppEvent>(event);
            }))
        radialMouseMonitors.push_back(std::move(*local));
}

void SplitController::removeRadialMouseMonitors() { radialMouseMonitors.clear(); }

void SplitController::updateRadialHit()
{
    if (!radialCenter || !radialSelection || !radialPopupPanel) return;
    // The position is read afresh instead of taken from an event, so endRadialCenterDrag can call
    // this without one.
    const ScreenPoint mouse = events::mouseLocation();
    const ScreenPoint center = *radialCenter;
    if (const std::optional<RadialSplitSize> hit = radialSplitSize(mouse, center)) {
        // Only a change of size is logged and traced, while the preview below follows every move.
        // The scroll axis is kept here, unlike in setRadialSplitSize.
        if (hit != radialSelection->size()) {
            appLog(QStringLiteral("[AppWindowSwitcher] 圆环命中变化 size=") + rawValue(*hit));
            radialSelection->setSize(*hit);
            SplitTrace::shared().trace(QStringLiteral("selected"), [&] {
                return ValueDict{{QStringLiteral("size"), Value(rawValue(*hit))}, {QStringLiteral("by"), Value("hover")}};
            });
        }
        updateRadialPreview(mouse, false);
        return;
    }
    // Leaving the band keeps the size: the preview goes on following the pointer.
    if (radialSelection->size()) {
        updateRadialPreview(RadialSplitGeometry::isInCenterArea(mouse, center) ? center : mouse, false);
        return;
    }
    // No size has been chosen since the ring opened, so there is no frame to show.
    hideSplitPreview();
}

void SplitController::handleRadialScroll(const events::AppEvent& event)
{
    const double units = RadialSplitGeometry::scrollUnits(event.hasPreciseScrollingDeltas, event.scrollingDeltaY,
                                                          event.deltaY, event.momentumPhase != 0);
    if (units == 0) return;
    const std::optional<RadialSplitAxis> axis = radialSelection ? radialSelection->axis() : std::nullopt;
    // Each side is scaled unless the axis names the other one. With axis width only the width
    // changes, and with no axis both comparisons hold and both change.
    const double width = axis != RadialSplitAxis::height ? RadialSplitGeometry::scaled(radialScaleWidth, units) : radialScaleWidth;
    const double height = axis != RadialSplitAxis::width ? RadialSplitGeometry::scaled(radialScaleHeight, units) : radialScaleHeight;
    // If scaling leaves both factors as they were, there is nothing to trace or redraw.
    if (width == radialScaleWidth && height == radialScaleHeight) return;
    radialScaleWidth = width;
    radialScaleHeight = height;
    SplitTrace::shared().trace(QStringLiteral("scale"), [&] {
        return ValueDict{{QStringLiteral("scaleWidth"), Value(width)}, {QStringLiteral("scaleHeight"), Value(height)}};
    });
    // The new scale is kept even before a size is chosen, and applies once one is.
    if (!radialSelection || !radialSelection->size()) return;
    const ScreenPoint mouse = events::mouseLocation();
    // This uses the same snap to the ring's centre as updateRadialHit, so scrolling does not make
    // the preview jump.
    updateRadialPreview(radialCenter && RadialSplitGeometry::isInCenterArea(mouse, *radialCenter) ? *radialCenter : mouse,
                        false);
}

bool SplitController::beginRadialCenterDrag(ScreenPoint at)
{
    if (!radialCenter || !RadialSplitGeometry::isInCenterArea(at, *radialCenter)) return false;
    // The offset keeps the ring from jumping to the pointer. With the centre at (500, 400) and a
    // press at (510, 395) it is (-10, 5), so dragging to (610, 395) puts the centre at (600, 400).
    radialDragOffset = ScreenPoint{radialCenter->x - at.x, radialCenter->y - at.y};
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环开始中心拖拽 grabX=%1 grabY=%2").arg(int(at.x)).arg(int(at.y)));
    traceRadialDrag("began", radialCenter);
    return true;
}

void SplitController::dragRadialCenter(ScreenPoint to)
{
    // Without a grab by beginRadialCenterDrag there is no offset, and the movement is ignored.
    if (!radialPopupPanel || !radialDragOffset) return;
    const double half = RadialSplitGeometry::kPanelSide / 2;
    const ScreenPoint origin{to.x + radialDragOffset->x - half, to.y + radialDragOffset->y - half};
    // The screen under the pointer sets the limits, so the ring can be dragged across to another
    // screen. Between screens the one chosen at opening is used.
    std::optional<screens::Screen> screen = splitScreen(to);
    if (!screen) screen = pendingSplitTargetScreen;
    const ScreenRect frame = screen ? RadialSplitGeometry::keptInside(origin, screen->visibleFrame)
                                    : ScreenRect{origin.x, origin.y, RadialSplitGeometry::kPanelSide,
                                                 RadialSplitGeometry::kPanelSide};
    // The centre is taken from the frame after it was kept inside the screen, not from the
    // pointer, so hit tests and preview agree with the ring as drawn.
    radialCenter = ScreenPoint{frame.midX(), frame.midY()};
    radialPopupPanel->setFrame(frame, true);
    updateRadialPreview(*radialCenter, false);
    traceRadialDrag("moved", radialCenter);
}

bool SplitController::endRadialCenterDrag()
{
    // False tells the caller that no drag was under way, so the release can be treated as
    // something else.
    if (!radialDragOffset) return false;
    radialDragOffset.reset();
    // The preview stayed at the ring's centre during the drag; this matches size and preview to
    // where the pointer is now.
    updateRadialHit();
    // Closing the popup clears the centre but not the drag offset, so a release can come without a
    // centre. The zero point serves the log line only.
    const ScreenPoint centre = radialCenter.value_or(ScreenPoint{});
    appLog(QStringLiteral("[AppWindowSwitcher] 分屏圆环结束中心拖拽 centerX=%1 centerY=%2")
               .arg(int(centre.x))
               .arg(int(centre.y)));
    traceRadialDrag("ended", radialCenter);
    return true;
}

void SplitController::toggleRadialScaleMode(bool rightButton, ScreenPoint at)
{
    // A left click in the centre area only grabs and lets go of the ring.
    if (!rightButton && radialCenter && RadialSplitGeometry::isInCenterArea(at, *radialCenter)) return;
    if (!radialSelection) radialSelection = std::make_shared<RadialSplitSelection>();
    const std::optional<RadialSplitAxis> current = radialSelection->axis();
    std::optional<RadialSplitAxis> next;
    // Left clicks go from both sides to height, to width and back to both; right clicks run the
    // same cycle the other way, from both to width, to height and back.
    if (!current) next = rightButton ? RadialSplitAxis::width : RadialSplitAxis::height;
    else if (*current == RadialSplitAxis::height) next = rightButton ? std::nullopt : std::optional(RadialSplitAxis::width);
    else next = rightButton ? std::optional(RadialSplitAxis::height) : std::nullopt;
    // Only the axis changes. The factors reached so far stay, so the preview keeps its size until
    // the next scroll.
    radialSelection->setAxis(next);
    appLog(QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=%1 mode=%2")
               .arg(rightButton ? QStringLiteral("right") : QStringLiteral("left"), modeText(next)));
    SplitTrace::shared().trace(QStringLiteral("axis"), [&] {
        return ValueDict{{QStringLiteral("axis"), next ? Value(rawValue(*next)) : Value()}};
    });
}

} // namespace velmor
