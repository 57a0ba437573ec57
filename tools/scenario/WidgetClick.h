#pragma once
// A left click on one of our widgets as the window system delivers it: while a popup window is
// open, the press goes to the popup first (a press outside it closes it), and reaches the widget
// under the pointer only when the popup lets it through (a popup clears that on a press over the
// control that opened it, so the same click does not open it again). The scenario runner and the
// widget tests both click this way. Main thread.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace velmor::scenario {

// Clicks `target` at `at` (its own coordinates; its centre by default). False when an open popup
// took the press.
inline bool clickWidget(QWidget& target, std::optional<QPointF> at = std::nullopt)
{
    const QPointF local = at.value_or(QPointF(target.width() / 2.0, target.height() / 2.0));
    const QPointF global = target.mapToGlobal(local);
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup == &target || popup->isAncestorOf(&target)) break;
        popup->setAttribute(Qt::WA_NoMouseReplay, false);
        QMouseEvent press(QEvent::MouseButtonPress, popup->mapFromGlobal(global), global, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(popup, &press);
        const bool swallowed = popup->testAttribute(Qt::WA_NoMouseReplay);
        popup->setAttribute(Qt::WA_NoMouseReplay, false);
        if (popup->isVisible()) {
            // The press landed inside the popup, which kept it; the release follows there.
            QMouseEvent release(QEvent::MouseButtonRelease, popup->mapFromGlobal(global), global, Qt::LeftButton,
                                Qt::NoButton, {});
            QCoreApplication::sendEvent(popup, &release);
            return false;
        }
        if (swallowed) return false;
    }
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&target, &press);
    QCoreApplication::sendEvent(&target, &release);
    return true;
}

} // namespace velmor::scenario
