/*
 * Stacks the display rows, the colours, the title size and the floating-name rows into one card.
 * The floating rows are always built, but shown only for the float style. The card watches the
 * style's key itself, beside the display rows' own observation of it, and floatShown remembers the
 * last state so that only a real crossing into or out of "float" has an effect.
 */
#include "settings/NameStyleSection.h"

#include "settings/FloatTitlePanelRows.h"
#include "settings/NameDisplayRows.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SwitcherColorRows.h"

#include <QLabel>

namespace velmor {

const SettingsChoiceDefinition& NameStyleSection::titleSizeChoice()
{
    static const SettingsChoiceDefinition definition = {
        "标题大小", "控制卡片下方窗口名称的字号档位。", "switcher.titleSize", "medium",
        {{"small", "小"}, {"medium", "中"}, {"large", "大"}}};
    return definition;
}

NameStyleSection::NameStyleSection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    display = new NameDisplayRows;
    addRow(display);
    colors = new SwitcherColorRows;
    addRow(colors);
    addRow(texts->choice(titleSizeChoice()));
    // The opacity is put on the slider's scale before the rows read it.
    floatShown = NameDisplayRows::titleStyle() == kFloatStyle;
    if (floatShown) FloatTitlePanelRows::normalizeStoredOpacity();
    floatTitle = new FloatTitlePanelRows;
    addRow(floatTitle);
    floatTitle->setVisible(floatShown);
    styleObservation = defaults::Observation(defaults::observe(NameDisplayRows::kTitleStyleKey, [this] { follow(); }));
}

void NameStyleSection::follow()
{
    const bool shown = NameDisplayRows::titleStyle() == kFloatStyle;
    // A change between "normal" and "scroll" gives false both times and stops here. From "scroll"
    // to "float" it goes from false to true, so the opacity is normalized and the rows appear.
    if (shown == floatShown) return;
    floatShown = shown;
    // Coming in, the rows are made afresh: the stored opacity is put on the slider's scale.
    if (shown) FloatTitlePanelRows::normalizeStoredOpacity();
    floatTitle->setVisible(shown);
}

} // namespace velmor
