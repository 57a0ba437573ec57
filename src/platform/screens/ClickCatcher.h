#pragma once
#include "platform/events/AppEvent.h"

#include <QRect>

#include <cstdint>
#include <functional>

namespace velmor::screens {

// Who shows our windows that draw nothing and only take clicks (the switcher's click-outside
// overlays), and the clear parts of a window cut to what it draws, on a real display. Such a window is an input-only window there: no pixels to paint or
// clear, and nothing shown where it lies (a see-through window needs a compositor, which an X11
// session may not run: without one it would show black). Main thread.
class ClickCatcher {
public:
    virtual ~ClickCatcher() = default;
    // An input-only window over `area` (Qt's screen coordinates), in front of every window there,
    // that hands each mouse button's down, drag and up to `sink` (the location in the window's own
    // coordinates, y up from its lower-left corner, and the modifier flags held). 0 when the display
    // refused.
    virtual uint32_t catchClicks(const QRect& area, std::function<void(const events::AppEvent&)> sink) = 0;
    // The same over `area`, but right under a window of ours (its native window; under the frame a
    // window manager puts around it), following it as it is restacked and shown only while it is:
    // the clicks beside a window cut to what it draws, which would otherwise reach the windows
    // behind it. 0 when the display refused.
    virtual uint32_t catchClicksUnder(const QRect& area, uint64_t nativeWindow, std::function<void(const events::AppEvent&)> sink) = 0;
    // Takes it away; an unknown one is ignored.
    virtual void stopCatching(uint32_t catcher) = 0;
    // An unmanaged window of ours (its native window) just ordered in front: it stays in front of the
    // catchers shown before it, whatever order the display takes our requests in. Nothing while no
    // catcher is shown.
    virtual void keepInFront(uint64_t nativeWindow) = 0;
};

} // namespace velmor::screens
