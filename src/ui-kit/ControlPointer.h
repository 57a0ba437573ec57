#pragma once
// Hands the pointer a view receives from its window to the Qt controls inside a part of it (the
// settings page, a sheet), as Qt hands a real display's pointer to widgets: the button's press goes
// to the deepest control under it that takes clicks, with the focus where the control's policy
// takes it on a click; the drags and the release go to that control wherever the pointer is, so a
// slider follows the pointer and a button released off itself is not clicked. The events are sent
// to the control, never to a window, so none of them comes back through the window's input. One
// press at a time. Main thread.

#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace velmor {

class ControlPointer {
public:
    // The control a press at a point of `root` reaches: the deepest child there that shows whenever
    // `root` shows (it may be off screen) and lets clicks land; null on empty ground.
    static QWidget* controlAt(QWidget& root, QPointF point);

    // A press at `point` over `root`, whose top-left lies at `rootOrigin` (both in the caller's
    // coordinates, which the drags and the release keep). True when a control took it.
    bool press(QWidget& root, QPointF rootOrigin, QPointF point);
    void drag(QPointF point);
    // Ends the press; false when none was under way (the caller's click is its own then).
    bool release(QPointF point);
    // A press and a release at one point of `root`.
    static void click(QWidget& root, QPointF point);

private:
    void send(QEvent::Type type, QPointF point, Qt::MouseButtons held);

    QPointer<QWidget> root;
    QPointF origin;
    QPointer<QWidget> pressed;
    bool pressing = false;
};

} // namespace velmor
