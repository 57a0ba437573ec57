#pragma once
// The slider of a settings slider row, 120 points wide, over a closed range of numbers in steps:
// position i stands for start + i × step, so every value it reports is a multiple of the step from
// the range's start, never past its end. Dragging reports each position as it is reached
// (`moved`); setting the shown value from outside reports nothing. Main thread.

#include <QSlider>

#include <functional>

namespace velmor {

class SettingsSlider : public QSlider {
public:
    SettingsSlider(double lower, double upper, double step, QWidget* parent = nullptr);

    static constexpr int kWidth = 120;
    static constexpr int kHeight = 20;
    static constexpr double kTrackHeight = 4;
    static constexpr double kKnobSide = 16;

    double lower() const { return from; }
    double upper() const { return to; }
    double step() const { return by; }

    // The number the slider stands at now.
    double number() const { return numberAt(value()); }
    // Moves the knob to the position nearest `number` (clamped to the range), without reporting.
    void showNumber(double number);
    // The user's drag to `number`: the knob moves through the positions to the nearest one, and
    // each position reached is reported, as a drag does.
    void dragTo(double number);

    double numberAt(int position) const;
    int positionOf(double number) const;

    std::function<void(double)> moved;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double from;
    double to;
    double by;
    bool showing = false;
};

} // namespace velmor
