#pragma once
#include "platform/events/AppEvent.h"

#include <optional>

class QEvent;

namespace velmor::screens {

// A Qt mouse or wheel event on one of our native windows as our monitors and windows read it: a
// button's down, drag or up (left, right, other), a move without a button, or the wheel: a mouse's
// notches as lines, a precise device's (a touchpad's two-finger scroll) points as its own deltas and
// as lines at ten points each; positive deltas move the content down or right, toward its start.
// The location is y up from the lower-left corner of the window, `windowHeight` tall; the flags are
// those held. None for any other event, and for the double click Qt sends after a second press: the
// press was that click's event.
std::optional<events::AppEvent> appEventOfPointer(const QEvent& event, double windowHeight);

} // namespace velmor::screens
