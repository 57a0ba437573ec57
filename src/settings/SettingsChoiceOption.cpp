/*
 * Copies the options and replaces each label with its L() lookup; the caller's list keeps its
 * untranslated labels.
 */
#include "settings/SettingsChoiceOption.h"

#include "services/Localization.h"

namespace velmor {

std::vector<SettingsChoiceOption> localizedChoiceOptions(const std::vector<SettingsChoiceOption>& source)
{
    std::vector<SettingsChoiceOption> options = source;
    for (SettingsChoiceOption& option : options) option.label = L(option.label);
    return options;
}

} // namespace velmor
