#pragma once
// The colour picker's saturation and brightness field: across, saturation from 0 at the leading
// edge to 1; down, brightness from 1 at the top to 0; drawn over the pure hue of its own HSB state,
// with a ring where the colour lies. A press or drag writes the bound colour (opaque, at the field's
// hue); the field's state follows every change of the bound colour, whoever made it, through
// boundColorChanged(). Main thread.

#include "ui-kit/ColorBinding.h"
#include "ui-kit/HSBAColor.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace velmor {

class ClipboardColorSpectrumField : public QWidget {
public:
    static constexpr double kCornerRadius = 8;
    static constexpr double kIndicatorSide = 12;

    ClipboardColorSpectrumField(ColorBinding color, HSBAColor hsba, QWidget* parent = nullptr);

    const HSBAColor& hsba() const { return state; }
    // The bound colour changed: the state becomes its HSB reading.
    void boundColorChanged();

    // Where the indicator's centre sits in a field of that size.
    static QPointF indicatorCenter(const HSBAColor& hsba, QSizeF size);
    // The colour a drag at the point gives: saturation and brightness from the point, clamped, at
    // the state's hue, opaque.
    static Color dragColor(const HSBAColor& hsba, QPointF point, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drag(QPointF point);

    ColorBinding color;
    HSBAColor state;
};

} // namespace velmor
