/*
 * Builds one choice row per definition and ties the visibility of the rows after the first to the
 * first row's stored value. The constructor sets the visibility once, then the observation runs
 * follow again on changes of the key.
 */
#include "settings/SettingsDependentRows.h"

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"

namespace velmor {

// The list must not be empty, since front() has no meaning then. The first definition is copied,
// so its key and default outlive the caller's list.
SettingsDependentRows::SettingsDependentRows(const std::vector<SettingsChoiceDefinition>& definitions, QWidget* parent)
    : PreferenceRowGroup(parent), lead(definitions.front())
{
    auto* texts = new SettingsRowTexts(*this);
    for (const SettingsChoiceDefinition& definition : definitions) {
        choiceRows.push_back(texts->choice(definition));
        addRow(choiceRows.back());
    }
    // Sets the starting state from the stored value, without waiting for a first change.
    follow();
    leadObservation = defaults::Observation(defaults::observe(lead.key, [this] { follow(); }));
}

bool SettingsDependentRows::showsDependentRows() const
{
    // An absent key counts as the default: with default "none" the rows hide, while a stored text
    // that no option names still shows them.
    return defaults::string(lead.key).value_or(lead.defaultValue) != QLatin1String("none");
}

void SettingsDependentRows::follow()
{
    const bool shown = showsDependentRows();
    // Starts at 1 because the first row must stay reachable to switch the others back on.
    for (size_t i = 1; i < choiceRows.size(); ++i) choiceRows[i]->setVisible(shown);
}

} // namespace velmor
