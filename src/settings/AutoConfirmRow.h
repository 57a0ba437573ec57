#pragma once
// The advanced card's auto-confirm switch: "switcher.autoConfirmOnRelease", on when nothing is
// stored. The switcher reads it at each release of the trigger keys. Main thread.

#include "settings/LocalizedToggleRow.h"

namespace velmor {

class AutoConfirmRow : public LocalizedToggleRow {
public:
    explicit AutoConfirmRow(QWidget* parent = nullptr);
    static const SettingsToggleDefinition& declaration();
};

} // namespace velmor
