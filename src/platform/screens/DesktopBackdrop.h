#pragma once
#include <functional>

namespace velmor::screens {

// What shows through our clear windows on a real display. With a compositing manager the desktop
// behind does; without one (a plain X11 window manager) the clear parts would show black, so the
// windowing cuts such a window to what it draws. Main thread.
class DesktopBackdrop {
public:
    virtual ~DesktopBackdrop() = default;
    // Whether a compositing manager runs now.
    virtual bool compositing() const = 0;
    // Runs on main whenever a compositing manager starts or stops; null: nobody listens.
    virtual void setCompositingChanged(std::function<void()> changed) = 0;
};

} // namespace velmor::screens
