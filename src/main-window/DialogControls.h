#pragma once
#include "platform/screens/Appearance.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>

class QPainter;
class QWidget;

namespace velmor {

// What the main window's dialogs draw and do alike. Main thread.

// Antialiased shapes, text and images.
void prepareDialogPainter(QPainter& painter);

// The title (semibold, 20 points in, 14 down, 20 high) and the divider across the dialog at y.
void paintDialogHeader(QPainter& painter, const QString& title, double points, double width, double dividerY,
                       screens::Appearance appearance);

// The footer's buttons, 24 high, 12 above the bottom edge: position 0 is the rightmost (Save), 1
// the one left of it (Cancel). Each is 64 wide, or as wide as its title needs in the interface
// language. Right to left, the row is mirrored: Save is leftmost.
QRectF footerButtonFrame(QSizeF dialogSize, int positionFromRight, Qt::LayoutDirection direction = Qt::LeftToRight);

// The width of a button whose title fits in it at the buttons' font, at least `minimum`.
double dialogButtonWidth(const QString& title, double minimum);

// A footer or row button: the default one filled in the accent colour while enabled, a disabled
// one with faded text.
void paintDialogButton(QPainter& painter, const QRectF& frame, const QString& title, bool isDefault, bool enabled,
                       screens::Appearance appearance);

// A click that the main view hands a dialog at a point of it, passed to the child widget there as
// its own press and release (a record field starts or stops recording as a direct click would).
void clickChild(QWidget& child, QPointF inParent);

} // namespace velmor
