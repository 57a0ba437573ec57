#pragma once
// The layout every settings row shares: its title with the help button at the leading end, a
// flexible space of at least `minimumSpacing`, and the row's control at the trailing end, centred
// on one line with 10 points between the parts and 12 points above and below. Main thread.

#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace velmor {

class PreferenceRowGroup;
class SettingsRowTitle;

class SettingsRow : public QWidget {
public:
    static constexpr int kVerticalPadding = 12;
    static constexpr int kSpacing = 10;

    SettingsRowTitle* rowTitle() const { return titleView; }
    QWidget* control() const { return controlView; }
    QString title() const;
    // Replaces the title and help text in place (an open help bubble stays open).
    void setTitleTexts(const QString& title, const QString& help);

    // The rows a group shows now, in order, looking into the groups it holds.
    static std::vector<SettingsRow*> presentRows(const PreferenceRowGroup& group);

protected:
    SettingsRow(const QString& title, const QString& help, int minimumSpacing, QWidget* parent);
    // Puts the control at the trailing end (once).
    void setControl(QWidget* control);

private:
    QHBoxLayout* stack;
    SettingsRowTitle* titleView;
    QWidget* controlView = nullptr;
};

} // namespace velmor
