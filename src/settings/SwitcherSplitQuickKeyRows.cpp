/*
 * Builds a master switch followed by the per-layout rows, and enables or disables those rows from
 * the switch's stored value, at construction and again when the observed key changes.
 */
#include "settings/SwitcherSplitQuickKeyRows.h"

#include "settings/SettingsRowTexts.h"
#include "settings/SettingsToggleRow.h"
#include "settings/SwitcherSplitQuickKeyRow.h"

namespace velmor {

SwitcherSplitQuickKeyRows::SwitcherSplitQuickKeyRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    toggle = texts->toggle({"启用快速分屏键",
                            "开启后，分屏布局选择弹窗中显示各档位快捷键（默认 F1～F9），并可直接按键选中档位、松开全部按键后完成分屏。",
                            kEnabledKey, false});
    addRow(toggle);
    // row() indexes layoutRows by the enum's number, so the rows have to be pushed in that order.
    for (SwitcherSplitQuickKey key : allSwitcherSplitQuickKeys()) {
        layoutRows.push_back(new SwitcherSplitQuickKeyRow(key));
        addRow(layoutRows.back());
    }
    follow();
    enabledObservation = defaults::Observation(defaults::observe(kEnabledKey, [this] { follow(); }));
}

void SwitcherSplitQuickKeyRows::follow()
{
    const bool on = isSplitQuickKeyEnabled();
    for (SwitcherSplitQuickKeyRow* row : layoutRows) row->setEnabled(on);
}

} // namespace velmor
