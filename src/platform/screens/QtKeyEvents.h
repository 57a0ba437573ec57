#pragma once
#include "platform/events/AppEvent.h"

#include <optional>

class QKeyEvent;

namespace velmor::screens {

// A Qt key event on one of our windows as our monitors and windows read it: the virtual key code of
// its key (from the key symbol a real X11 display sends, else from Qt's key), the device-independent
// flags, and a modifier key's press or release as flags changed, with the flags after it. None for a
// key without a code.
std::optional<events::AppEvent> appEventOfKey(const QKeyEvent& event);

} // namespace velmor::screens
