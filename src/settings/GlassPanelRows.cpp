/*
 * Builds two stored switches from a fixed table and disables the first where the system lacks
 * glass.
 */
#include "settings/GlassPanelRows.h"

#include "platform/system/System.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsToggleRow.h"

namespace velmor {

const std::vector<SettingsToggleDefinition>& GlassPanelRows::definitions()
{
    // Built on the first call and kept for the process, so the returned reference stays valid. The
    // constructor picks entries by index: swapping them would disable the wrong switch.
    static const std::vector<SettingsToggleDefinition> table = {
        {"窗口切换器玻璃面板", "macOS 26 及以上系统支持液态玻璃效果，关闭后使用普通毛玻璃。", "switcher.glassPanelEnabled", true},
        {"窗口切换器高透玻璃", "开启后面板使用经典高透毛玻璃（HUD 材质），背后内容更通透，全系统可用。",
         "switcher.glassHighTransparency", false},
    };
    return table;
}

bool GlassPanelRows::systemHasLiquidGlass() { return system::supports(system::Capability::systemGlass); }

GlassPanelRows::GlassPanelRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    liquidGlass = texts->toggle(definitions()[0]);
    highTransparency = texts->toggle(definitions()[1]);
    liquidGlass->setEnabled(systemHasLiquidGlass());
    addRow(liquidGlass);
    addRow(highTransparency);
}

} // namespace velmor
