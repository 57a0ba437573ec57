/*
 * Declares the three close-effect choices and hands them to SettingsDependentRows, which shows the
 * later rows depending on the first.
 */
#include "settings/CloseEffectRows.h"

namespace velmor {

const std::vector<SettingsChoiceDefinition>& CloseEffectRows::definitions()
{
    // The order matters: the effect must come first because the direction and speed depend on it.
    // With nothing stored the effect is "particles", so both are shown.
    static const std::vector<SettingsChoiceDefinition> table = {
        {"关闭特效", "在切换器中按关闭键销毁窗口时，消失卡片播放的特效。", kEffectKey, "particles",
         {{"none", "无"}, {"particles", "粒子特效"}, {"wipe", "擦除特效"}}},
        {"消失位置", "关闭特效动画收敛消失的屏幕位置。", "switcher.closeDirection", "left",
         {{"topLeft", "左上"}, {"left", "左边"}, {"bottomLeft", "左下"}}},
        {"特效动画速度", "关闭特效粒子或擦除动画的播放速度。", "switcher.closeAnimationSpeed", "normal",
         {{"slow", "慢"}, {"normal", "正常"}, {"fast", "快"}}},
    };
    return table;
}

CloseEffectRows::CloseEffectRows(QWidget* parent) : SettingsDependentRows(definitions(), parent) {}

} // namespace velmor
