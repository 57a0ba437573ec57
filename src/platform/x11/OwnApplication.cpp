/*
 * Turns Qt's application state into an activation flag and notifications, and passes the
 * activation policy on to the windows. After construction only stateChanged() alters the flag:
 * activate() merely asks for the focus, and the flag follows once Qt reports the change. Both
 * activate() and setActivationPolicy() work from the list that ordinaryWindows() builds afresh on
 * each call.
 */
#include "platform/x11/OwnApplication.h"

#include "platform/notifications/NotificationCenter.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace velmor::x11 {

OwnApplication::OwnApplication(TaskbarPresence taskbar)
    : taskbar(std::move(taskbar)), active(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) { stateChanged(s); });
}

void OwnApplication::stateChanged(Qt::ApplicationState state)
{
    // Qt reports hidden and suspended states too; only the move between focused and not counts.
    const bool nowActive = state == Qt::ApplicationActive;
    if (nowActive == active.load()) return;
    // Stored before the post, so an observer that calls isActive() already reads the new value.
    active.store(nowActive);
    notifications::defaultCenter().post(nowActive ? notifications::kApplicationDidBecomeActive
                                                  : notifications::kApplicationDidResignActive);
}

std::vector<QWindow*> OwnApplication::ordinaryWindows()
{
    std::vector<QWindow*> out;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = w->type();
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog)) out.push_back(w);
    }
    if (QWindow* focused = QGuiApplication::focusWindow()) {
        const auto it = std::find(out.begin(), out.end(), focused);
        // Moves the focused window to the front and keeps the order of the rest: A, B, C with C
        // focused becomes C, A, B.
        if (it != out.end()) std::rotate(out.begin(), it, it + 1);
    }
    return out;
}

void OwnApplication::activate()
{
    const std::vector<QWindow*> windows = ordinaryWindows();
    if (!windows.empty()) windows.front()->requestActivate();
}

void OwnApplication::setActivationPolicy(workspace::ActivationPolicy value)
{
    policy.store(value);
    if (!taskbar) return;
    const bool listed = value == workspace::ActivationPolicy::regular;
    for (QWindow* w : ordinaryWindows()) taskbar(*w, listed);
}

} // namespace velmor::x11
