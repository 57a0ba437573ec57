#pragma once
// Reads of a window's accessibility element that several subsystems share (the launcher's
// switchable-window test among them). Each is one attribute read; any thread, blocking as long as
// the app takes to answer.

#include "platform/ax/Element.h"

#include <QString>

namespace velmor {

// The text of "AXTitle"; empty when absent, not text, or the window is gone (never absent: callers
// treat empty text as no title).
QString axWindowTitle(const ax::Element& element);
// "AXRole" reads as the text "AXWindow"; false when absent, not text or different.
bool axIsWindowRole(const ax::Element& element);
// The Boolean of "AXMinimized"; false when absent or not a Boolean.
bool axWindowIsMinimized(const ax::Element& element);
// A window (by its role) whose "AXSubrole" reads as "AXStandardWindow"; the subrole is read only
// once the role passed.
bool axIsStandardWindow(const ax::Element& element);

} // namespace velmor
