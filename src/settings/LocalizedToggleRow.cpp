/*
 * Looks the definition's texts up for the base row at construction and again on every language
 * change. The definition is kept untranslated, because its texts are the lookup keys.
 */
#include "settings/LocalizedToggleRow.h"

#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsControlRow.h"

namespace velmor {

namespace {
QString localizedHelp(const QString& help) { return help.isEmpty() ? QString() : L(help); }
} // namespace

// The base is constructed before the member, so it reads the definition while it is still whole;
// the move into declared comes after.
LocalizedToggleRow::LocalizedToggleRow(SettingsToggleDefinition definition, QWidget* parent)
    : SettingsToggleRow(L(definition.title), localizedHelp(definition.help), definition.key, definition.defaultValue, parent),
      declared(std::move(definition))
{
    setObjectName(declared.key);
    hideEmptyHelp(*this, declared.help);
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this,
            [this] { setTitleTexts(L(declared.title), localizedHelp(declared.help)); });
}

} // namespace velmor
