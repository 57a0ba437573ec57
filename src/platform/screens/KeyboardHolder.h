#pragma once
#include "platform/events/AppEvent.h"

#include <cstdint>
#include <functional>

namespace velmor::screens {

// Who holds the keyboard while one of our non-activating panels is key on a real display (the X11
// desktop). Such a panel is shown without asking the window manager to activate us, so nothing
// would send it keys: the holder takes every key press and release instead, passes each through
// our local monitors and hands what is left to the key window. The same holder sees that our windows
// that do take the focus get it. Main thread.
class KeyboardHolder {
public:
    virtual ~KeyboardHolder() = default;
    // False when the display refused (another client holds the keyboard). A holder may answer
    // before the display does: it then lets go by itself on a later refusal, with a log line.
    virtual bool holdKeyboard(std::function<void(const events::AppEvent&)> toKeyWindow) = 0;
    virtual void releaseKeyboard() = 0;
    // A window of ours that takes keys (its native id) was just shown key: where the window manager
    // did not give it the focus (focus-stealing prevention may refuse an application's request), it
    // is asked again the way window managers honour a user's own action. Nothing by default.
    virtual void ensureFocus(uint64_t nativeWindow) { (void)nativeWindow; }
};

} // namespace velmor::screens
