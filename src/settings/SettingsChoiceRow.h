#pragma once
// A settings row with a pop-up choice bound to a user-defaults key holding a text: the pop-up shows
// the option whose value is stored (the default while the key is absent), and the user's pick
// stores that option's value at once. A stored text that no option offers shows no item and stays
// stored: the row writes only on a pick, never on a redraw. The row follows its key, so rows bound
// to the same key follow each other at once. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsChoiceOption.h"
#include "settings/SettingsRow.h"

#include <vector>

namespace velmor {

class SettingsPopUpButton;

class SettingsChoiceRow : public SettingsRow {
public:
    SettingsChoiceRow(const QString& title, const QString& help, std::vector<SettingsChoiceOption> options,
                      QString storageKey, QString defaultValue, QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 12;

    const QString& storageKey() const { return key; }
    const QString& defaultValue() const { return fallback; }
    // The text the row stands for: stored, else the default.
    QString selection() const;
    const std::vector<SettingsChoiceOption>& options() const { return choices; }
    SettingsPopUpButton* picker() const { return control; }

    // New labels (a new interface language); the values and the item shown stay.
    void setOptions(std::vector<SettingsChoiceOption> options);

private:
    void refresh();

    QString key;
    QString fallback;
    std::vector<SettingsChoiceOption> choices;
    SettingsPopUpButton* control;
    defaults::Observation observation;
};

} // namespace velmor
