/*
 * Declares the switch and the choices as tables, builds one row from each, and adds the speed row
 * last. That row is built whatever the style is; follow only shows or hides it, once at
 * construction and then at each change of the style's key.
 */
#include "settings/NameDisplayRows.h"

#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsToggleRow.h"
#include "settings/TitleScrollSpeedRow.h"

namespace velmor {

const SettingsToggleDefinition& NameDisplayRows::iconsToggle()
{
    static const SettingsToggleDefinition definition = {
        "窗口图标",
        "在切换器缩略图左上角显示红绿灯角标：黄灯内横杠表示已最小化，绿灯内对角箭头表示全屏状态（箭头向外可进入全屏、向内可退出），绿灯始终为绿色；窗口在其他桌面（含其他全屏空间）时黄灯变灰不可操作，红灯灯内数字为窗口所在桌面（本桌面不标数字）。",
        "switcher.windowIcons", true};
    return definition;
}

// The order of the table is the order of the rows. In each option the first text is the value
// stored, the second the label; changing a stored value would orphan what users have already
// picked.
const std::vector<SettingsChoiceDefinition>& NameDisplayRows::choices()
{
    static const std::vector<SettingsChoiceDefinition> table = {
        {"窗口切换器名称", "完整：显示窗口完整标题；截取：只显示第一段，去掉应用名、项目名等后缀。", "switcher.titleMode",
         "full", {{"full", "完整"}, {"truncated", "截取"}}},
        {"名称显示方式",
         "普通：名称固定在缩略图下方；滚动：选中窗口名称过长时在下方横向滚动；悬浮：缩略图下方不显示名称，只在选中窗口的缩略图上方浮出名称。",
         kTitleStyleKey, kDefaultTitleStyle, {{"normal", "普通"}, {"scroll", "滚动"}, {"float", "悬浮"}}},
    };
    return table;
}

// Only a missing value falls back to the default. A stored text that matches no option is returned
// as it is.
QString NameDisplayRows::titleStyle() { return defaults::string(kTitleStyleKey).value_or(kDefaultTitleStyle); }

NameDisplayRows::NameDisplayRows(QWidget* parent) : PreferenceRowGroup(parent)
{
    auto* texts = new SettingsRowTexts(*this);
    addRow(texts->toggle(iconsToggle()));
    for (const SettingsChoiceDefinition& definition : choices()) addRow(texts->choice(definition));
    scrollSpeed = new TitleScrollSpeedRow;
    addRow(scrollSpeed);
    follow();
    // Held in a member, so the observation ends with the group whose pointer the callback uses.
    styleObservation = defaults::Observation(defaults::observe(kTitleStyleKey, [this] { follow(); }));
}

// The default style is also the one that scrolls, so one constant serves both. With nothing stored
// the style reads "scroll" and the row shows; with "float" it hides. A different default would
// also change which style brings the row in.
void NameDisplayRows::follow() { scrollSpeed->setVisible(titleStyle() == kDefaultTitleStyle); }

} // namespace velmor
