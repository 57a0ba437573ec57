#pragma once
// Reads of a window's accessibility element that several subsystems share (the launcher's
// switchable-window test among them). Each is one attribute read; any thread, blocking as long as
// the app takes to answer.

#include "platform/ax/Element.h"

namespace velmor {

// "AXRole" reads as the text "AXWindow"; false when absent, not text or different.
bool axIsWindowRole(const ax::Element& element);
// The Boolean of "AXMinimized"; false when absent or not a Boolean.
bool axWindowIsMinimized(const ax::Element& element);
// A window whose "AXSubrole" reads as "AXStandardWindow".
bool axIsStandardWindow(const ax::Element& element);

} // namespace velmor
