#pragma once
// The small stepper of a settings row: two arrow buttons, one above the other, in a raised rounded
// body. A press of an arrow is reported (`pressed`, true for up); the stepper does not hold a
// value: its owner decides what a press does and which arrows can act. Each arrow is dimmed and
// takes no press while disabled. Main thread.

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace velmor {

class SettingsStepper : public QWidget {
public:
    explicit SettingsStepper(QWidget* parent = nullptr);

    static constexpr int kWidth = 13;
    static constexpr int kHeight = 22;
    static constexpr double kCornerRadius = 4;

    QAbstractButton* upArrow() const { return up; }
    QAbstractButton* downArrow() const { return down; }
    void setArrowsEnabled(bool upEnabled, bool downEnabled);

    std::function<void(bool up)> pressed;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* up;
    QAbstractButton* down;
};

} // namespace velmor
