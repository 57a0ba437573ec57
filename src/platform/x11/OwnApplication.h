#pragma once
#include "platform/workspace/ActivationPolicy.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <vector>

class QWindow;

namespace velmor::x11 {

// Our own application on the X11 session: it is active while one of our windows has the input
// focus, as Qt's application state says. Each change of that state is posted on the default centre
// (kApplicationDidBecomeActive / kApplicationDidResignActive, on main) the moment Qt reports it,
// every time, as the system does for an app that is switched to and away from. Activating
// ourselves asks the window manager to focus our frontmost ordinary window. The activation policy
// decides whether our ordinary windows on screen are listed in the desktop's task bar (regular)
// or not, the session's counterpart of an icon in the Dock. Needs a Qt GUI application; main
// thread, reads from any thread.
class OwnApplication final : public QObject {
public:
    // Lists a window of ours in the task bar, or takes it out.
    using TaskbarPresence = std::function<void(QWindow& window, bool listed)>;
    explicit OwnApplication(TaskbarPresence taskbar = {});

    bool isActive() const { return active.load(); }
    void activate();
    workspace::ActivationPolicy activationPolicy() const { return policy.load(); }
    void setActivationPolicy(workspace::ActivationPolicy value);

    // Our top-level windows on screen that may take the focus and stand in a task bar (no panels,
    // pop-ups or tool tips), the focused one first.
    static std::vector<QWindow*> ordinaryWindows();

private:
    void stateChanged(Qt::ApplicationState state);

    TaskbarPresence taskbar;
    std::atomic<bool> active = false;
    std::atomic<workspace::ActivationPolicy> policy = workspace::ActivationPolicy::regular;
};

} // namespace velmor::x11
