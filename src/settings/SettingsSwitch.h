#pragma once
// The switch of a settings row, at the small control size: a pill that is filled with the accent
// colour while on, with a white knob at the end it points to. It toggles on a click like any
// checkable button; the row decides what a click stores. Dimmed while disabled. Main thread.

#include <QAbstractButton>

namespace velmor {

class SettingsSwitch : public QAbstractButton {
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    static constexpr int kWidth = 32;
    static constexpr int kHeight = 18;
    static constexpr double kKnobInset = 1.5;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmor
