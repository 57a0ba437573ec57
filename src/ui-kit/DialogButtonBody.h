#pragma once
// What a dialog button shows: its label in the kit font on a rounded fill of its role, with a
// hairline inside the edge, dimmed when disabled and while pressed. The look is plain functions of
// the body's fields, the appearance and the accent colour, so tests read it without painting.
// Main thread (fonts).

#include "platform/screens/Appearance.h"
#include "ui-kit/DialogButtonRole.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;

namespace velmor {

struct DialogButtonBody {
    bool isEnabled = true;
    DialogButtonRole role = DialogButtonRole::primary;
    bool isPressed = false;
    QString label;

    bool operator==(const DialogButtonBody&) const = default;

    static constexpr double kFontSize = 13;
    static constexpr double kHorizontalPadding = 16;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kCornerRadius = 6;
    static constexpr double kBorderWidth = 0.5;

    static QFont font();
    // The padded label; the same for both roles, since only colours differ.
    QSizeF size() const;

    QColor textColor(screens::Appearance appearance) const;
    QColor fillColor(screens::Appearance appearance, const QColor& accent) const;
    QColor borderColor(screens::Appearance appearance) const;
    // The disabled and the pressed opacity, one over the other.
    double opacity() const;

    // Draws the body centred in `bounds` at its own size.
    void paint(QPainter& painter, const QRectF& bounds, screens::Appearance appearance, const QColor& accent) const;
};

} // namespace velmor
