#pragma once
// A switch row declared by its definition that looks its own texts up again when the interface
// language changes (its state stays). A definition without help text gives a plain title. Named by
// its key. Main thread.

#include "settings/SettingsRowDefinition.h"
#include "settings/SettingsToggleRow.h"

namespace velmor {

class LocalizedToggleRow : public SettingsToggleRow {
public:
    explicit LocalizedToggleRow(SettingsToggleDefinition definition, QWidget* parent = nullptr);

    const SettingsToggleDefinition& definition() const { return declared; }

private:
    SettingsToggleDefinition declared;
};

} // namespace velmor
