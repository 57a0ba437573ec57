#pragma once
// Frames of other apps' windows through Accessibility, and the screens they lie on. Frames are in
// Accessibility coordinates: origin at the top left of the primary screen, y growing downwards.

#include "platform/Geometry.h"
#include "platform/ax/Constants.h"
#include "platform/ax/Element.h"
#include "platform/screens/Screen.h"

#include <cstdint>
#include <optional>

namespace velmor {

// "AXPosition" and "AXSize" read together; none unless both reads succeed with a point and a size.
// Any thread.
std::optional<platform::ServerRect> axWindowFrame(const ax::Element& element);
// Write "AXSize" or "AXPosition" and log a failure with its status and window number. A value that
// cannot be built is logged and answers -25200 without a write. Any thread.
ax::Status writeWindowSize(const ax::Element& element, uint32_t wid, platform::Size size);
ax::Status writeWindowPosition(const ax::Element& element, uint32_t wid, platform::ServerPoint position);
// maxY of the first screen, else of the main screen, else 0: the flip between the two coordinate
// conventions. Any thread.
double primaryScreenMaxY();
// The screen whose frame holds the centre of the frame, else the main screen, else the first one;
// none without any screen. Main thread.
std::optional<screens::Screen> screenForAXFrame(const platform::ServerRect& frame);
// Whether any of x, y, width and height differ by more than 2 points: smaller moves are not worth
// an animation.
bool isFrameVisiblyDifferent(const platform::ServerRect& a, const platform::ServerRect& b);

} // namespace velmor
