/*
 * Feeds the panel themes to a choice row as pairs of stored value and translated label. On a
 * language change the labels are made again, while the values stay as they were.
 */
#include "settings/PanelBackgroundRow.h"

#include "services/Localization.h"
#include "settings/SettingsRowTexts.h"
#include "ui-kit/PanelTheme.h"

namespace velmor {

std::vector<SettingsChoiceOption> PanelBackgroundRow::themeOptions()
{
    std::vector<SettingsChoiceOption> options;
    for (const auto& [value, label] : PanelThemes::localizedOptions()) options.push_back({value, label});
    return options;
}

// themeOptions is static, so it can run for the base's arguments before this object exists.
PanelBackgroundRow::PanelBackgroundRow(QWidget* parent)
    : SettingsChoiceRow(L(kTitle), L(kHelp), themeOptions(), kPanelBackgroundKey, kDefaultPanelBackground, parent)
{
    setObjectName(kPanelBackgroundKey);
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [this](const QString& title) {
        setTitleTexts(title, L(kHelp));
        // The theme names are translated as well, so new row texts alone would leave the list in
        // the former language.
        setOptions(themeOptions());
    });
}

} // namespace velmor
