#pragma once
// The platform's system font. Sizes are in our points: one point is one device-independent pixel,
// as on the screens the views are laid out for, whatever the toolkit's own dots per inch.

#include "platform/screens/FontDesign.h"

#include <QFont>
#include <QStringList>

namespace velmor::screens {

// A font of the given families (first found wins) at `points` of our points.
QFont fontOfPoints(const QStringList& families, double points, QFont::Weight weight);

// The system font at a size, weight and design; every attribute is set, so a widget given it
// inherits nothing from its parent's font. Interface text is Chinese first: every design falls back
// to a CJK face.
QFont systemFont(double points, QFont::Weight weight, FontDesign design = FontDesign::standard);

} // namespace velmor::screens
