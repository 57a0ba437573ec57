#pragma once
#include "platform/events/AppEvent.h"

#include <Qt>

#include <memory>
#include <optional>

class QKeyEvent;

namespace velmor::screens {

// Qt's keyboard modifiers as device-independent flags (Meta, the Super key on X11, is Command).
events::ModifierFlags modifierFlagsOfQt(Qt::KeyboardModifiers modifiers);

// A Qt key event on one of our windows as our monitors and windows read it: the virtual key code of
// its key (from the key symbol a real X11 display sends, else from Qt's key), the device-independent
// flags, the characters a press typed, and a modifier key's press or release as flags changed, with
// the flags after it. None for a key without a code.
std::optional<events::AppEvent> appEventOfKey(const QKeyEvent& event);

// The other way, for a Qt control of ours that our window hands a key: Qt's key press or release;
// the text a key-down types (the layout's, where the event carries it, else the key's on a US
// layout: Shift or Caps Lock for capitals, Shift for the shifted symbols), none while Command,
// Control or Option is held; and Command and Control both as Qt's shortcut modifier, so ⌘A and
// Ctrl+A select all alike. None for a key a control has no use for.
std::unique_ptr<QKeyEvent> qtKeyEventOf(const events::AppEvent& event);

} // namespace velmor::screens
