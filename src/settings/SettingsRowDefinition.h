#pragma once
// A settings row as a card declares it: its texts in their Simplified-Chinese source form (looked
// up through L() when shown), the user-defaults key it binds and the default it shows while the
// key is absent, which is the switcher's own default for that key.

#include "settings/SettingsChoiceOption.h"

#include <QString>

#include <vector>

namespace velmor {

struct SettingsChoiceDefinition {
    QString title;
    QString help;
    QString key;
    QString defaultValue;
    std::vector<SettingsChoiceOption> options;
};

struct SettingsToggleDefinition {
    QString title;
    QString help;
    QString key;
    bool defaultValue = false;
};

} // namespace velmor
