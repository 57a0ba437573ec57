/*
 * Turns a Qt mouse or wheel event into one AppEvent, working only from the event and the height
 * handed in. The type is checked before the cast to Qt's class, then kind, deltas and flags are
 * filled in, and the location is flipped last, for both classes alike.
 */
#include "platform/screens/QtPointerEvents.h"

#include "platform/screens/QtKeyEvents.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace velmor::screens {

namespace {

// A mouse's notch is 120 eighths of a degree; a precise device's points count ten to a line.
constexpr double kEighthsPerNotch = 120;
constexpr double kPointsPerLine = 10;

std::optional<events::EventType> typeOfMouse(const QMouseEvent& mouse)
{
    // Left wins over right, and right over the rest: a drag with left and right both held is a
    // left drag.
    const auto byButton = [](Qt::MouseButtons button, events::EventType left, events::EventType right, events::EventType other) {
        if (button & Qt::LeftButton) return left;
        if (button & Qt::RightButton) return right;
        return other;
    };
    switch (mouse.type()) {
    case QEvent::MouseButtonPress:
        return byButton(mouse.button(), events::kEventLeftMouseDown, events::kEventRightMouseDown, events::kEventOtherMouseDown);
    case QEvent::MouseButtonRelease:
        return byButton(mouse.button(), events::kEventLeftMouseUp, events::kEventRightMouseUp, events::kEventOtherMouseUp);
    case QEvent::MouseMove:
        // A move has no button of its own, so the buttons held decide it.
        if (mouse.buttons() == Qt::NoButton) return events::kEventMouseMoved;
        return byButton(mouse.buttons(), events::kEventLeftMouseDragged, events::kEventRightMouseDragged,
                        events::kEventOtherMouseDragged);
    default: return std::nullopt;
    }
}

} // namespace

std::optional<events::AppEvent> appEventOfPointer(const QEvent& event, double windowHeight)
{
    events::AppEvent e;
    QPointF at;
    if (event.type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        e.type = events::kEventScrollWheel;
        e.hasPreciseScrollingDeltas = !wheel.pixelDelta().isNull();
        // Pixel deltas win where Qt gives both kinds: 25 points stay 25 in the scrolling delta and
        // make 2.5 lines in the other.
        if (e.hasPreciseScrollingDeltas) {
            e.scrollingDeltaX = wheel.pixelDelta().x();
            e.scrollingDeltaY = wheel.pixelDelta().y();
            e.deltaX = e.scrollingDeltaX / kPointsPerLine;
            e.deltaY = e.scrollingDeltaY / kPointsPerLine;
        } else {
            // One notch of 120 gives 1 in both fields, half a notch 0.5.
            e.deltaX = e.scrollingDeltaX = wheel.angleDelta().x() / kEighthsPerNotch;
            e.deltaY = e.scrollingDeltaY = wheel.angleDelta().y() / kEighthsPerNotch;
        }
        e.momentumPhase = wheel.phase() == Qt::ScrollMomentum ? 2 : 0;
        e.modifierFlags = modifierFlagsOfQt(wheel.modifiers());
        at = wheel.position();
    } else if (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonRelease ||
               event.type() == QEvent::MouseMove) {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const std::optional<events::EventType> type = typeOfMouse(mouse);
        if (!type) return std::nullopt;
        e.type = *type;
        e.modifierFlags = modifierFlagsOfQt(mouse.modifiers());
        at = mouse.position();
    } else {
        return std::nullopt;
    }
    // Qt counts y down from the top: 150 in a window 600 tall becomes 450. For a content in a
    // fitted window the caller passes the content's height and then shifts the result by the
    // content's offset.
    e.locationInWindow = platform::ScreenPoint{at.x(), windowHeight - at.y()};
    return e;
}

} // namespace velmor::screens
