/*
 * Finds the control under a point and replays a left-button press, its moves and its release on it
 * as Qt mouse events. press() stores the root, its origin and the target; drag() and release() go
 * through send() to that same target, wherever the pointer has moved. release() then clears the
 * target and root for the next press.
 */
#include "ui-kit/ControlPointer.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace velmor {

QWidget* ControlPointer::controlAt(QWidget& root, QPointF point)
{
    const QPoint at = point.toPoint();
    const QObjectList& children = root.children();
    // Backwards, because later siblings are stacked on top, so the topmost child at the point
    // wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        // Qt also reports a child as hidden when it was never shown, so only an explicit hide
        // rules it out here.
        if (!child || child->isWindow() || (child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden())) continue;
        if (child->testAttribute(Qt::WA_TransparentForMouseEvents) || !child->geometry().contains(at)) continue;
        if (QWidget* deeper = controlAt(*child, point - QPointF(child->pos()))) return deeper;
        return child;
    }
    return nullptr;
}

bool ControlPointer::press(QWidget& pressedRoot, QPointF rootOrigin, QPointF point)
{
    root = &pressedRoot;
    origin = rootOrigin;
    // Set before the search, so a press on empty ground still counts as under way: release()
    // returns true although send() delivers nothing.
    pressing = true;
    pressed = controlAt(pressedRoot, point - rootOrigin);
    if (!pressed) return false;
    // As Qt gives the focus on a click: to the control, else the nearest ancestor in the root that
    // takes the focus by clicking.
    for (QWidget* w = pressed; w && w != &pressedRoot; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    }
    send(QEvent::MouseButtonPress, point, Qt::LeftButton);
    return true;
}

void ControlPointer::drag(QPointF point)
{
    if (pressing) send(QEvent::MouseMove, point, Qt::LeftButton);
}

bool ControlPointer::release(QPointF point)
{
    if (!pressing) return false;
    send(QEvent::MouseButtonRelease, point, Qt::NoButton);
    pressing = false;
    pressed = nullptr;
    root = nullptr;
    return true;
}

void ControlPointer::click(QWidget& root, QPointF point)
{
    ControlPointer pointer;
    pointer.press(root, {}, point);
    pointer.release(point);
}

void ControlPointer::send(QEvent::Type type, QPointF point, Qt::MouseButtons held)
{
    if (!pressed || !root) return;
    const QPointF inRoot = point - origin;
    // With origin (100, 50), the point (130, 70) is (30, 20) in the root, and a control at (20,
    // 10) gets (10, 10).
    const QPointF local = inRoot - QPointF(pressed->mapTo(root.data(), QPoint(0, 0)));
    // The press, the moves and the release are the left button's.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, pressed->mapToGlobal(local), button, held, {});
    QCoreApplication::sendEvent(pressed.data(), &event);
}

} // namespace velmor
