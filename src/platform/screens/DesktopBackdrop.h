#pragma once
#include <QImage>
#include <QRect>

#include <functional>

namespace velmor::screens {

// What shows through our clear windows on a real display. With a compositing manager the desktop
// behind does; without one (a plain X11 window manager) the clear parts would show black, so the
// windowing paints under such a window's content the picture of the screen taken just before the
// window is shown. Main thread.
class DesktopBackdrop {
public:
    virtual ~DesktopBackdrop() = default;
    // Whether a compositing manager runs now.
    virtual bool compositing() const = 0;
    // The screen's pixels in `area` (Qt's screen coordinates), opaque; null when the display refused.
    virtual QImage screenPicture(const QRect& area) = 0;
    // Runs on main whenever a compositing manager starts or stops; null: nobody listens.
    virtual void setCompositingChanged(std::function<void()> changed) = 0;
};

} // namespace velmor::screens
