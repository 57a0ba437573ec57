#pragma once
// The window-scope row of the panel card: whether the switcher counts the windows of every Space
// or only of the current one. It only stores; the switcher reads the key at its next trigger.
// Main thread.

#include "settings/SettingsRowDefinition.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsChoiceRow;

class WindowScopeRows : public PreferenceRowGroup {
public:
    explicit WindowScopeRows(QWidget* parent = nullptr);

    static const SettingsChoiceDefinition& scopeChoice();

    SettingsChoiceRow* scopeRow() const { return scope; }

private:
    SettingsChoiceRow* scope;
};

} // namespace velmor
