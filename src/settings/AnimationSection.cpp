/*
 * Assembles the animation card: the close-effect group first, then one choice row for each entry
 * of the panelChoices table. SettingsRowTexts creates those rows and keeps the card's title in the
 * interface language.
 */
#include "settings/AnimationSection.h"

#include "settings/CloseEffectRows.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"

#include <QLabel>

namespace velmor {

const std::vector<SettingsChoiceDefinition>& AnimationSection::panelChoices()
{
    // Each entry holds title, help, key, default and options. The default must be the first text
    // of one of the option pairs, as "normal" is in slow, normal, fast.
    static const std::vector<SettingsChoiceDefinition> table = {
        {"面板动画速度", "切换器面板补位、收缩、归中动画的速度。", "switcher.panelAnimationSpeed", "normal",
         {{"slow", "慢"}, {"normal", "正常"}, {"fast", "快"}}},
        {"翻页动画", "切换器卡片翻页时的动画方向。", "switcher.pageAnimation", "horizontal",
         {{"horizontal", "左右滑动"}, {"vertical", "上下滑动"}, {"fade", "淡入淡出"}}},
    };
    return table;
}

AnimationSection::AnimationSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    closeEffect = new CloseEffectRows;
    addRow(closeEffect);
    for (const SettingsChoiceDefinition& definition : panelChoices()) addRow(texts->choice(definition));
}

} // namespace velmor
