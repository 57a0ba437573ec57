#pragma once
// The advanced card's log switch: "app.logEnabled", off when nothing is stored. The log function
// reads the key at each line, so a change applies from the next line on; the file stays. Main
// thread.

#include "settings/LocalizedToggleRow.h"

namespace velmor {

class LogEnabledRow : public LocalizedToggleRow {
public:
    explicit LogEnabledRow(QWidget* parent = nullptr);
    static const SettingsToggleDefinition& declaration();
};

} // namespace velmor
