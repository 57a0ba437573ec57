#pragma once
// A push button of the settings at the small control size and its ideal size: the title at 11
// points on the raised rounded body the pop-up buttons share. It never takes keyboard focus.
// Dimmed while disabled. Main thread.

#include <QAbstractButton>

namespace velmor {

class SettingsPushButton : public QAbstractButton {
public:
    explicit SettingsPushButton(const QString& title, QWidget* parent = nullptr);

    static constexpr double kTextPoints = 11;
    static constexpr int kHeight = 20;
    static constexpr int kHorizontalPadding = 9;
    static constexpr double kCornerRadius = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmor
