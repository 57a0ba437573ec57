#pragma once
// A group of choice rows whose first row switches the others off: the rows after the first are
// present exactly while the first row's key holds anything but "none" (its default, and values no
// option names, included). The group follows that key, so choosing "none" removes the rows at once
// and any other choice brings them back; hidden rows keep their stored values. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsChoiceRow;

class SettingsDependentRows : public PreferenceRowGroup {
public:
    SettingsChoiceRow* rowAt(size_t index) const { return choiceRows.at(index); }
    // Whether the rows after the first show for what the first row's key holds now.
    bool showsDependentRows() const;

protected:
    // `definitions`: the switching row first.
    SettingsDependentRows(const std::vector<SettingsChoiceDefinition>& definitions, QWidget* parent);

private:
    void follow();

    SettingsChoiceDefinition lead;
    std::vector<SettingsChoiceRow*> choiceRows;
    defaults::Observation leadObservation;
};

} // namespace velmor
