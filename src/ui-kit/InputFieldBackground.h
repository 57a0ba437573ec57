#pragma once
// The fill of text inputs at rest: the record field's box and the text inputs of the main window's
// dialogs. White at 8 % on a dark appearance, at 35 % on a light one (and on any other). Pure; any
// thread.

#include "platform/screens/Appearance.h"

#include <QColor>

namespace velmor {

inline QColor inputFieldBackground(screens::Appearance appearance)
{
    return QColor::fromRgbF(1, 1, 1, appearance == screens::Appearance::dark ? 0.08f : 0.35f);
}

} // namespace velmor
