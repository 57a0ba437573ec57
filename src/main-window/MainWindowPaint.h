#pragma once
// The drawing the main window's surfaces share: the themed frosted glass of the dock, the dialog
// cards and the loading overlay (the heads-up material, the stored panel theme's gradient from the
// leading edge, and a tint of black 15 % in the dark appearance, white 45 % in the light one), and
// soft drop shadows. Main thread (fonts and painters).

#include "platform/screens/Appearance.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace velmor::mainpaint {

// Black at an opacity.
inline QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
// The glass tint for an appearance.
QColor glassTint(screens::Appearance appearance);
// Fills `shape` (its bounds give the gradient's axis) with the themed glass.
void themedGlass(QPainter& painter, const QPainterPath& shape, screens::Appearance appearance, bool rightToLeft);
// A blurred shadow of `shape` in `color`, blurred over `radius` points and moved by `offset`.
void softShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset);
// What lies beneath a glass surface as its material shows it: blurred over about `radius` points.
QImage frosted(const QImage& beneath, double radius);
// A rounded rectangle path.
QPainterPath roundedRect(const QRectF& rect, double radius);

} // namespace velmor::mainpaint
