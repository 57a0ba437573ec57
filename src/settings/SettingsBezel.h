#pragma once
// The raised body of the settings' bordered controls (the pop-up button, the push button): a soft
// shadow line under a filled rounded body with a hairline. Main thread.

#include "platform/screens/Appearance.h"

#include <QRectF>

class QPainter;
class QWidget;

namespace velmor {

void paintRaisedBezel(QPainter& painter, const QRectF& frame, double cornerRadius, bool dark);
// A control's own bezel over its whole frame in the appearance it draws in, the painter set up for
// what the control draws over it (antialiased, half opaque while the control is disabled); answers
// that appearance.
screens::Appearance paintControlBezel(QPainter& painter, const QWidget& control, double cornerRadius);

} // namespace velmor
