#pragma once
#include "platform/events/AppEvent.h"

#include <functional>

namespace velmor::screens {

// Who holds the keyboard while one of our non-activating panels is key on a real display (the X11
// desktop). Such a panel is shown without asking the window manager to activate us, so nothing
// would send it keys: the holder takes every key press and release instead, passes each through
// our local monitors and hands what is left to the key window. Main thread.
class KeyboardHolder {
public:
    virtual ~KeyboardHolder() = default;
    // False when the display refused (another client holds the keyboard).
    virtual bool holdKeyboard(std::function<void(const events::AppEvent&)> toKeyWindow) = 0;
    virtual void releaseKeyboard() = 0;
};

} // namespace velmor::screens
