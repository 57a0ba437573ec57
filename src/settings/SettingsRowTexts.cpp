/*
 * Builds rows from their definitions and keeps, for each text, a closure that looks it up and
 * applies it again. A language change runs these closures in the order they were registered, so
 * the existing widgets are updated rather than rebuilt.
 */
#include "settings/SettingsRowTexts.h"

#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsToggleRow.h"

#include <QPointer>
#include <QWidget>

namespace velmor {

SettingsRowTexts::SettingsRowTexts(QWidget& view) : QObject(&view)
{
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
}

SettingsChoiceRow* SettingsRowTexts::choice(const SettingsChoiceDefinition& definition)
{
    auto* row = new SettingsChoiceRow(L(definition.title), L(definition.help), localizedChoiceOptions(definition.options), definition.key,
                                      definition.defaultValue);
    row->setObjectName(definition.key);
    // The closure copies the definition, since the caller's may be gone by the next language
    // change, and holds the row weakly, so a deleted row is skipped.
    appliers.push_back([row = QPointer<SettingsChoiceRow>(row), definition] {
        if (!row) return;
        row->setTitleTexts(L(definition.title), L(definition.help));
        row->setOptions(localizedChoiceOptions(definition.options));
    });
    return row;
}

SettingsToggleRow* SettingsRowTexts::toggle(const SettingsToggleDefinition& definition)
{
    auto* row = new SettingsToggleRow(L(definition.title), L(definition.help), definition.key, definition.defaultValue);
    row->setObjectName(definition.key);
    appliers.push_back([row = QPointer<SettingsToggleRow>(row), definition] {
        if (row) row->setTitleTexts(L(definition.title), L(definition.help));
    });
    return row;
}

// Runs apply at once, so its target must already exist. The closure is kept without a guard:
// whatever it captures must stay valid for as long as this object does.
void SettingsRowTexts::text(const QString& source, std::function<void(const QString&)> apply)
{
    apply(L(source));
    appliers.push_back([source, apply = std::move(apply)] { apply(L(source)); });
}

void SettingsRowTexts::relocalize()
{
    for (const auto& apply : appliers) apply();
}

} // namespace velmor
