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

SettingsChoiceRow* SettingsRowTexts::choice(const SettingsChoiceSpec& spec)
{
    auto* row = new SettingsChoiceRow(L(spec.title), L(spec.help), localizedChoiceOptions(spec.options), spec.key,
                                      spec.defaultValue);
    row->setObjectName(spec.key);
    appliers.push_back([row = QPointer<SettingsChoiceRow>(row), spec] {
        if (!row) return;
        row->setTitleTexts(L(spec.title), L(spec.help));
        row->setOptions(localizedChoiceOptions(spec.options));
    });
    return row;
}

SettingsToggleRow* SettingsRowTexts::toggle(const SettingsToggleSpec& spec)
{
    auto* row = new SettingsToggleRow(L(spec.title), L(spec.help), spec.key, spec.defaultValue);
    row->setObjectName(spec.key);
    appliers.push_back([row = QPointer<SettingsToggleRow>(row), spec] {
        if (row) row->setTitleTexts(L(spec.title), L(spec.help));
    });
    return row;
}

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
