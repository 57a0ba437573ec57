/*
 * Builds the card around one pop-up whose items pair a language's raw value with its display name.
 * A pick is turned back from raw value to language, kept in the card, shown in the pop-up and
 * handed to LocalizationObserver. The callbacks given to SettingsRowTexts write the card's title,
 * the row's texts and the translated option labels.
 */
#include "settings/LanguageSection.h"

#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsControlRow.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsRowTexts.h"

#include <QLabel>

namespace velmor {

namespace {
// Both stay untranslated here: they are the keys that L looks up at each use.
const QString kRowTitle = QStringLiteral("界面语言");
const QString kRowHelp = QStringLiteral("选择 Velmor 界面显示的语言；跟随系统时按 macOS 当前语言自动匹配。");
} // namespace

QStringList LanguageSection::displayNames()
{
    QStringList names;
    for (AppLanguage language : allAppLanguages()) names << displayName(language);
    return names;
}

void LanguageSection::choose(AppLanguage language) { LocalizationObserver::setLanguage(language); }

LanguageSection::LanguageSection(QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent), selected(currentAppLanguage())
{
    popUp = new SettingsPopUpButton;
    languageRow = new SettingsControlRow(L(kRowTitle), L(kRowHelp), popUp, SettingsChoiceRow::kMinimumSpacing);
    languageRow->setObjectName(kRowId);
    showOptions();
    popUp->showValue(rawValue(selected));
    // Qt sends activated for the user's picks alone, so the showValue calls in this class do not
    // come back through this handler.
    connect(popUp, &QComboBox::activated, this, [this](int index) {
        // The item's data is read and not its label, since a label can change with the language.
        // Data that names no language is ignored.
        if (auto language = appLanguageFromRaw(popUp->itemData(index).toString())) setSelectedLanguage(*language);
    });
    addRow(languageRow);

    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kRowTitle, [this](const QString& title) {
        languageRow->setTitleTexts(title, L(kRowHelp));
        // The option list holds a translated label too, so it is filled again along with the row's
        // texts.
        showOptions();
    });
}

void LanguageSection::showOptions()
{
    std::vector<SettingsChoiceOption> options;
    for (AppLanguage language : allAppLanguages()) options.push_back({rawValue(language), displayName(language)});
    popUp->setOptions(options);
}

void LanguageSection::setSelectedLanguage(AppLanguage language)
{
    // Kept and shown before the language is applied, so whatever redraws in response already finds
    // the new pick here.
    selected = language;
    popUp->showValue(rawValue(language));
    choose(language);
}

} // namespace velmor
