#pragma once
// The raised body of the settings' bordered controls (the pop-up button, the push button): a soft
// shadow line under a filled rounded body with a hairline. Main thread.

#include <QRectF>

class QPainter;

namespace velmor {

void paintRaisedBezel(QPainter& painter, const QRectF& frame, double cornerRadius, bool dark);

} // namespace velmor
