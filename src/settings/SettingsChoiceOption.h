#pragma once
// One item of a settings pop-up: the text stored under the row's key and the label shown for it.

#include <QString>

#include <vector>

namespace velmor {

struct SettingsChoiceOption {
    QString value;
    QString label;
    bool operator==(const SettingsChoiceOption&) const = default;
};

// The options with every label looked up through L() in the current language; values stay as stored.
std::vector<SettingsChoiceOption> localizedChoiceOptions(const std::vector<SettingsChoiceOption>& source);

} // namespace velmor
