#pragma once
// The rows of the split quick-key card: the master switch, then one row per layout in the layouts'
// order, disabled while the switch is off (their stored keys stay). Follows the switch's key.
// Main thread.

#include "platform/defaults/Defaults.h"
#include "split/SwitcherSplitQuickKey.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SettingsToggleRow;
class SwitcherSplitQuickKeyRow;

class SwitcherSplitQuickKeyRows : public PreferenceRowGroup {
public:
    explicit SwitcherSplitQuickKeyRows(QWidget* parent = nullptr);

    static inline const QString kEnabledKey = QStringLiteral("switcherSplitQuickKey.enabled");

    SettingsToggleRow* enabledRow() const { return toggle; }
    SwitcherSplitQuickKeyRow* row(SwitcherSplitQuickKey key) const { return layoutRows.at(static_cast<size_t>(key)); }
    const std::vector<SwitcherSplitQuickKeyRow*>& all() const { return layoutRows; }

private:
    void follow();

    SettingsToggleRow* toggle;
    std::vector<SwitcherSplitQuickKeyRow*> layoutRows;
    defaults::Observation enabledObservation;
};

} // namespace velmor
