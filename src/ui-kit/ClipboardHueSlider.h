#pragma once
// The colour picker's hue bar: a rainbow capsule with a white thumb at the bound colour's hue. A
// press or drag sets the bound colour's hue from the pointer and keeps its saturation and
// brightness (so a grey stays grey), opaque. Keeps no colour of its own. Main thread.

#include "ui-kit/ColorBinding.h"

#include <QWidget>

namespace velmor {

class ClipboardHueSlider : public QWidget {
public:
    static constexpr double kThumbSide = 14;

    explicit ClipboardHueSlider(ColorBinding color, QWidget* parent = nullptr);

    // The bound colour changed: the thumb moves.
    void boundColorChanged() { update(); }

    // How far right of the leading edge the thumb's leading edge sits: hue × max(w − 14, 1).
    static double thumbOffset(const Color& color, double width);
    // The colour a drag at x gives: hue x / w, clamped, with the colour's saturation and brightness.
    static Color dragColor(const Color& color, double x, double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drag(double x);

    ColorBinding color;
};

} // namespace velmor
