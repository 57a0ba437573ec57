#pragma once
// The one way views set a font: the system font at an explicit point size, weight and design,
// replacing whatever font the view would inherit. Toast texts, dialog buttons, the switcher cards'
// titles, the floating title and the colour picker's captions all go through it. Main thread.

#include "platform/screens/FontDesign.h"

#include <QFont>

class QWidget;

namespace velmor {

// The font itself, for views that paint their text.
QFont appFont(double size, QFont::Weight weight, screens::FontDesign design = screens::FontDesign::standard);
// Gives the view that font; answers the view.
QWidget& appFont(QWidget& view, double size, QFont::Weight weight,
                 screens::FontDesign design = screens::FontDesign::standard);

} // namespace velmor
