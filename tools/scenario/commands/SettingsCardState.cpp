#include "scenario/commands/SettingsCardState.h"

#include "platform/system/System.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppRow.h"
#include "settings/LanguageSection.h"
#include "settings/PermissionManagementSection.h"
#include "settings/PermissionRow.h"
#include "settings/SettingsPushButton.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/WindowExclusionRuleRow.h"
#include "settings/WindowExclusionRulesSection.h"

#include <QLabel>

namespace velmor::scenario {

namespace {

QJsonObject permissionRowJson(const PermissionRow& row)
{
    return QJsonObject{{"id", row.objectName()},
                       {"title", row.titleLabel()->text()},
                       {"control", row.granted() ? QStringLiteral("label") : QStringLiteral("button")},
                       {"value", row.granted() ? QJsonValue(true) : QJsonValue(row.requestButton()->text())},
                       {"enabled", true},
                       {"showHelp", false},
                       {"granted", row.granted()},
                       {"description", row.descriptionLabel()->text()}};
}

QJsonObject ignoredAppRowJson(const IgnoredAppRow& row)
{
    const bool removable = row.removeButton() != nullptr;
    return QJsonObject{{"id", row.objectName()},
                       {"title", row.nameLabel()->text()},
                       {"control", removable ? QStringLiteral("button") : QStringLiteral("label")},
                       {"value", QJsonValue::Null},
                       {"enabled", true},
                       {"showHelp", false},
                       {"removable", removable},
                       {"help", removable ? row.removeButton()->toolTip() : row.lock()->toolTip()}};
}

QJsonObject ruleButtonJson(const SettingsSymbolButton& button)
{
    return QJsonObject{{"id", button.objectName()}, {"enabled", button.isEnabled()}, {"help", button.toolTip()}};
}

QJsonObject ruleRowJson(const WindowExclusionRuleRow& row)
{
    return QJsonObject{{"id", row.objectName()},
                       {"title", row.summaryLabel()->text()},
                       {"control", QStringLiteral("toggle")},
                       {"value", row.enabledSwitch()->isChecked()},
                       {"enabled", row.enabledSwitch()->isEnabled()},
                       {"showHelp", false},
                       {"summaryColor", row.rule().enabled ? QStringLiteral("primary") : QStringLiteral("secondary")},
                       {"edit", ruleButtonJson(*row.editButton())},
                       {"remove", ruleButtonJson(*row.removeButton())}};
}

// The rules card's controls: the header buttons, then each row's switch, edit and remove buttons.
std::vector<QWidget*> ruleControls(const WindowExclusionRulesSection& rules)
{
    std::vector<QWidget*> controls{rules.draftsButton(), rules.pasteButton(), rules.newButton()};
    for (WindowExclusionRuleRow* row : rules.rows())
        controls.insert(controls.end(), {row->enabledSwitch(), row->editButton(), row->removeButton()});
    return controls;
}

QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

QJsonArray permissionNames(const std::vector<AppPermission>& permissions)
{
    QJsonArray names;
    for (AppPermission permission : permissions) names.append(caseName(permission));
    return names;
}

} // namespace

QJsonArray specialRowsJson(const PreferenceCard& card)
{
    QJsonArray rows;
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card))
        for (const PermissionRow* row : permissions->rows()) rows.append(permissionRowJson(*row));
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card))
        for (const IgnoredAppRow* row : ignored->rows()) rows.append(ignoredAppRowJson(*row));
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card))
        for (const WindowExclusionRuleRow* row : rules->rows()) rows.append(ruleRowJson(*row));
    return rows;
}

QJsonObject cardStateJson(const PreferenceCard& card)
{
    if (auto* general = dynamic_cast<const GeneralSection*>(&card)) return {{"launchAtLogin", general->launchAtLogin()}};
    if (auto* language = dynamic_cast<const LanguageSection*>(&card))
        return {{"selectedLanguage", rawValue(language->selectedLanguage())}};
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        std::vector<AppPermission> granted;
        for (AppPermission permission : permissions->permissions())
            if (permissions->granted().count(permission)) granted.push_back(permission);
        return {{"permissions", permissionNames(permissions->permissions())},
                {"granted", permissionNames(granted)},
                {"lastAutoRefresh", permissions->lastAutoRefresh()}};
    }
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card))
        return {{"listRevision", ignored->listRevision()},
                {"dottedLines", ignored->dottedLineCount()},
                {"emptyText", ignored->rows().empty() ? QJsonValue(ignored->emptyText()->text()) : QJsonValue(QJsonValue::Null)}};
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card)) {
        const std::optional<WindowExclusionRule>& editing = rules->editorRule();
        return {{"listRevision", rules->listRevision()},
                {"editorRule", editing ? QJsonValue(editing->id.toString(QUuid::WithoutBraces).toUpper()) : QJsonValue(QJsonValue::Null)},
                {"showDrafts", rules->showDrafts()},
                {"alertMessage", optionalText(rules->alertMessage())},
                {"dottedLines", rules->dottedLineCount()},
                {"emptyText", rules->rows().empty() ? QJsonValue(rules->emptyText()->text()) : QJsonValue(QJsonValue::Null)},
                {"headerButtons", QJsonArray{ruleButtonJson(*rules->draftsButton()), ruleButtonJson(*rules->pasteButton()),
                                             ruleButtonJson(*rules->newButton())}}};
    }
    return {};
}

QWidget* specialControl(const PreferenceCard& card, const QString& id)
{
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        if (id == PermissionManagementSection::kRefreshId) return permissions->refreshButton();
        for (PermissionRow* row : permissions->rows())
            if (row->objectName() == id) return row->granted() ? static_cast<QWidget*>(row) : row->requestButton();
    }
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card)) {
        if (id == GlobalIgnoredAppsSection::kAddId) return ignored->addButton();
        for (IgnoredAppRow* row : ignored->rows())
            if (row->removeButton() && row->removeButton()->objectName() == id) return row->removeButton();
    }
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card))
        for (QWidget* control : ruleControls(*rules))
            if (control->objectName() == id) return control;
    return nullptr;
}

QStringList specialIds(const PreferenceCard& card)
{
    QStringList ids;
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        ids << PermissionManagementSection::kRefreshId;
        for (const PermissionRow* row : permissions->rows()) ids << row->objectName();
    }
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card)) {
        ids << GlobalIgnoredAppsSection::kAddId;
        for (const IgnoredAppRow* row : ignored->rows())
            if (row->removeButton()) ids << row->removeButton()->objectName();
    }
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card))
        for (const QWidget* control : ruleControls(*rules)) ids << control->objectName();
    return ids;
}

} // namespace velmor::scenario
