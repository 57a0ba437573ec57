#pragma once
// The leading part of every settings row: the title at 13 points in the primary colour and, 5
// points after it, the row's help button. Texts are shown as given (callers pass them localised)
// and can be replaced in place, an open help bubble staying open. Main thread.

#include <QWidget>

class QLabel;

namespace velmor {

class SettingsHelpButton;

class SettingsRowTitle : public QWidget {
public:
    SettingsRowTitle(const QString& title, const QString& help, QWidget* parent = nullptr);

    static constexpr double kTitlePoints = 13;
    static constexpr int kSpacing = 5;

    void setTexts(const QString& title, const QString& help);
    QString title() const;
    QLabel* titleLabel() const { return label; }
    SettingsHelpButton* helpButton() const { return button; }

private:
    void followAppearance();

    QLabel* label;
    SettingsHelpButton* button;
};

} // namespace velmor
