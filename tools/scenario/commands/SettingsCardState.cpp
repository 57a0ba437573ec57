/*
 * Turns settings cards into JSON for the scenario tool and finds the widgets that a script can act
 * on. Each entry point takes a plain `PreferenceCard` and uses `dynamic_cast` to pick the code for
 * its concrete kind; a kind not handled gives an empty result or a null pointer. `specialRowsJson`
 * and `cardStateJson` describe what the card holds, while `specialIds` lists ids and
 * `specialControl` turns an id into a widget. Those last two have to agree on names and on the
 * conditions under which a control exists, so change them together. Values are read from the live
 * widgets at the time of the call, and nothing is cached.
 */
#include "scenario/commands/SettingsCardState.h"

#include "platform/system/System.h"
#include "services/Localization.h"
#include "settings/AboutInfoColumn.h"
#include "settings/AboutUpdateRow.h"
#include "settings/CommunitySection.h"
#include "settings/ContactLinkRow.h"
#include "settings/ContactSection.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/GroupQRCard.h"
#include "settings/IgnoredAppRow.h"
#include "settings/LanguageSection.h"
#include "settings/PermissionManagementSection.h"
#include "settings/PermissionRow.h"
#include "settings/SettingsPlainButton.h"
#include "settings/SettingsPushButton.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/WindowExclusionRuleRow.h"
#include "settings/WindowExclusionRulesSection.h"

#include <QLabel>

namespace velmor::scenario {

namespace {

// `value` changes type with the state: true once the permission is granted, otherwise the text on
// the request button. `control` changes with it, from `button` to `label`.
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

// A null remove button marks an app that cannot be removed, and the help text then comes from the
// lock instead. The `id` here is the row's own name, while `specialControl` looks for the remove
// button's name, so this id is not the one to act on.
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

// Builds the six keys that the permission, ignored-app and rule rows also carry, so readers can
// treat rows of all cards alike. Extra keys such as `url` are inserted by the caller afterwards.
QJsonObject aboutRowJson(const QString& id, const QString& title, const QString& control, const QJsonValue& value, bool enabled = true)
{
    return QJsonObject{{"id", id}, {"title", title}, {"control", control}, {"value", value}, {"enabled", enabled}, {"showHelp", false}};
}

// The about card's rows: the two links (`value` the address shown, `url` what opens), the version
// and the update row (`value` its state text; its button the control when one shows).
void appendAboutRows(const ContactSection& card, QJsonArray& rows)
{
    const AboutInfoColumn& column = *card.column();
    for (const ContactLinkRow* link : {column.websiteRow(), column.emailRow()}) {
        QJsonObject row = aboutRowJson(link->objectName(), link->title(), QStringLiteral("link"), link->shownValue());
        row.insert("url", link->url());
        rows.append(row);
    }
    rows.append(aboutRowJson(QStringLiteral("version"), L(AboutInfoColumn::kVersionTitle), QStringLiteral("label"),
                             AboutInfoColumn::versionText()));
    // The action button may be absent, so its pointer decides `control` here and guards the
    // reading of its text below. Without a button the row is a `label` and has no `button` key.
    const AboutUpdateRow& update = *column.updateRow();
    QJsonObject row = aboutRowJson(QStringLiteral("update"), update.titleLabel()->text(),
                                   update.actionButton() ? QStringLiteral("button") : QStringLiteral("label"), update.stateText());
    if (update.actionButton()) row.insert("button", update.actionButton()->text());
    rows.append(row);
}

// The image is read only in the success state, where `size` is [width, height]: a 300 by 200 image
// gives [300, 200]. In other states `size` is null, but the state name and opacity are still
// reported.
QJsonValue tileStateJson(const GroupQRCard& tile)
{
    const GroupQRCard::LoadState& state = tile.state();
    return QJsonObject{{"state", tile.stateName()},
                       {"size", state.kind == GroupQRCard::LoadState::Case::success
                                    ? QJsonValue(QJsonArray{state.image.width(), state.image.height()})
                                    : QJsonValue(QJsonValue::Null)},
                       {"opacity", tile.imageOpacity()}};
}

QJsonObject ruleButtonJson(const SettingsSymbolButton& button)
{
    return QJsonObject{{"id", button.objectName()}, {"enabled", button.isEnabled()}, {"help", button.toolTip()}};
}

// `value` comes from the switch and `summaryColor` from the rule the row holds, so the dump shows
// both the widget and the data behind it. The colour is derived from the rule's flag, not read
// from the label.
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
    // Three header buttons plus three controls for each existing row: two rows give nine entries.
    // The pointers are borrowed from the card, so use them at once and do not keep them across a
    // change to the list.
    std::vector<QWidget*> controls{rules.draftsButton(), rules.pasteButton(), rules.newButton()};
    for (WindowExclusionRuleRow* row : rules.rows())
        controls.insert(controls.end(), {row->enabledSwitch(), row->editButton(), row->removeButton()});
    return controls;
}

// Keeps an absent text (null) apart from an empty one ("").
QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

// Keeps the order of its input, so the caller decides the order in the dump.
QJsonArray permissionNames(const std::vector<AppPermission>& permissions)
{
    QJsonArray names;
    for (AppPermission permission : permissions) names.append(caseName(permission));
    return names;
}

} // namespace

// The rows of the cards handled here, in the order each card gives them. The tests are separate
// `if`s that append to one array, and a card matching none of them gives an empty array.
QJsonArray specialRowsJson(const PreferenceCard& card)
{
    QJsonArray rows;
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card))
        for (const PermissionRow* row : permissions->rows()) rows.append(permissionRowJson(*row));
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card))
        for (const IgnoredAppRow* row : ignored->rows()) rows.append(ignoredAppRowJson(*row));
    if (auto* about = dynamic_cast<const ContactSection*>(&card)) appendAboutRows(*about, rows);
    if (auto* community = dynamic_cast<const CommunitySection*>(&card)) {
        const GroupQRCard& tile = *community->tile();
        // The tile counts as a button only after a failed load, the same condition under which
        // `specialIds` lists `qr` and `specialControl` resolves it.
        rows.append(aboutRowJson(QStringLiteral("qr"), community->caption()->text(),
                                 tile.state().kind == GroupQRCard::LoadState::Case::failure ? QStringLiteral("button") : QStringLiteral("label"),
                                 tile.stateName()));
    }
    // Only rows that exist now are listed. A rule outside the reach of the list's view has no row
    // and so does not appear until the list is scrolled to it.
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card))
        for (const WindowExclusionRuleRow* row : rules->rows()) rows.append(ruleRowJson(*row));
    return rows;
}

// State that belongs to the card as a whole rather than to one row. The first matching kind
// returns its own set of keys.
QJsonObject cardStateJson(const PreferenceCard& card)
{
    if (auto* general = dynamic_cast<const GeneralSection*>(&card)) return {{"launchAtLogin", general->launchAtLogin()}};
    if (auto* language = dynamic_cast<const LanguageSection*>(&card))
        return {{"selectedLanguage", rawValue(language->selectedLanguage())}};
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        // Walks the full permission list and picks out the granted ones, so `granted` follows the
        // same order as `permissions`. With permissions A, B, C and A and C granted, the result is
        // A, C whatever order the granted container uses.
        std::vector<AppPermission> granted;
        for (AppPermission permission : permissions->permissions())
            if (permissions->granted().count(permission)) granted.push_back(permission);
        return {{"permissions", permissionNames(permissions->permissions())},
                {"granted", permissionNames(granted)},
                {"lastAutoRefresh", permissions->lastAutoRefresh()}};
    }
    if (auto* about = dynamic_cast<const ContactSection*>(&card)) {
        // `version` is filled only in the `available` state and is null in the others;
        // `currentVersion` is reported in every state.
        const AboutUpdateRow& update = *about->column()->updateRow();
        const AboutUpdateRow::UpdateState& state = update.updateState();
        return {{"updateState", update.stateName()},
                {"version", state.kind == AboutUpdateRow::UpdateState::Case::available ? QJsonValue(state.version)
                                                                                         : QJsonValue(QJsonValue::Null)},
                {"currentVersion", AboutUpdateRow::currentVersion()}};
    }
    if (auto* community = dynamic_cast<const CommunitySection*>(&card))
        return {{"refreshTrigger", community->refreshTrigger()}, {"tile", tileStateJson(*community->tile())}};
    // `emptyText` is null as soon as there is one row, so a string there means the list is showing
    // no apps.
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card))
        return {{"listRevision", ignored->listRevision()},
                {"dottedLines", ignored->dottedLineCount()},
                {"emptyText", ignored->rows().empty() ? QJsonValue(ignored->emptyText()->text()) : QJsonValue(QJsonValue::Null)}};
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card)) {
        // Empty when no rule is being edited, which prints as null. Otherwise the id is printed in
        // upper case without braces, because Qt's own text form is lower case.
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
    // Reached by card kinds with no state of their own here; the caller gets an empty object.
    return {};
}

// Finds the widget to act on for an id, or null if the card has no such control at the moment.
// Callers must handle null, since several ids resolve only in certain states. For a rule id the
// call can also scroll the list.
QWidget* specialControl(const PreferenceCard& card, const QString& id)
{
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        // A permission row answers to one id in both states: the request button while the
        // permission is missing, the row itself once granted. The cast gives both branches of the
        // conditional a common pointer type.
        if (id == PermissionManagementSection::kRefreshId) return permissions->refreshButton();
        for (PermissionRow* row : permissions->rows())
            if (row->objectName() == id) return row->granted() ? static_cast<QWidget*>(row) : row->requestButton();
    }
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card)) {
        if (id == GlobalIgnoredAppsSection::kAddId) return ignored->addButton();
        // Rows without a remove button are skipped before its name is read, which also avoids
        // following a null pointer.
        for (IgnoredAppRow* row : ignored->rows())
            if (row->removeButton() && row->removeButton()->objectName() == id) return row->removeButton();
    }
    if (auto* about = dynamic_cast<const ContactSection*>(&card)) {
        const AboutInfoColumn& column = *about->column();
        if (id == column.websiteRow()->objectName()) return column.websiteRow();
        if (id == column.emailRow()->objectName()) return column.emailRow();
        // May be null: the update row has an action button only in some states, and `specialIds`
        // leaves out `update` when there is none.
        if (id == QLatin1String("update")) return column.updateRow()->actionButton();
    }
    if (auto* community = dynamic_cast<const CommunitySection*>(&card)) {
        if (id == CommunitySection::kRefreshId) return community->refreshButton();
        if (id == QLatin1String("qr") && community->tile()->state().kind == GroupQRCard::LoadState::Case::failure)
            return community->tile()->failureButton();
    }
    // For an id such as `rule.ID.edit`, `mid(5)` drops the five characters of `rule.`, and
    // `section` keeps what precedes the next dot, giving `ID`. Text that is not a UUID parses to a
    // null one and causes no scrolling. The cast removes `const` because revealing a rule changes
    // the card's view.
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card)) {
        // A rule's row exists only within reach of the list's view: the list is scrolled to it first.
        if (id.startsWith(QLatin1String("rule.")))
            if (const QUuid rule = QUuid::fromString(id.mid(5).section(QLatin1Char('.'), 0, 0)); !rule.isNull())
                const_cast<WindowExclusionRulesSection*>(rules)->revealRule(rule);
        // Collected only after the rule has been revealed, so that a row created by the scrolling
        // is included. A list taken earlier would miss it.
        for (QWidget* control : ruleControls(*rules))
            if (control->objectName() == id) return control;
    }
    return nullptr;
}

// The ids that can be acted on now, under the same state conditions as in `specialControl`. Rules
// are the exception: only existing rows are listed here, while `specialControl` can also reach a
// rule further down by scrolling to it.
QStringList specialIds(const PreferenceCard& card)
{
    QStringList ids;
    if (auto* permissions = dynamic_cast<const PermissionManagementSection*>(&card)) {
        ids << PermissionManagementSection::kRefreshId;
        for (const PermissionRow* row : permissions->rows()) ids << row->objectName();
    }
    if (auto* ignored = dynamic_cast<const GlobalIgnoredAppsSection*>(&card)) {
        ids << GlobalIgnoredAppsSection::kAddId;
        // Uses the remove button's name, not the row's, because that is what `specialControl`
        // compares. Apps that cannot be removed add nothing.
        for (const IgnoredAppRow* row : ignored->rows())
            if (row->removeButton()) ids << row->removeButton()->objectName();
    }
    if (auto* about = dynamic_cast<const ContactSection*>(&card)) {
        // Written as literals here, while `specialControl` compares with the rows' object names,
        // so a renamed row needs the same change here.
        ids << QStringLiteral("website") << QStringLiteral("email");
        if (about->column()->updateRow()->actionButton()) ids << QStringLiteral("update");
    }
    if (auto* community = dynamic_cast<const CommunitySection*>(&card)) {
        ids << CommunitySection::kRefreshId;
        if (community->tile()->state().kind == GroupQRCard::LoadState::Case::failure) ids << QStringLiteral("qr");
    }
    if (auto* rules = dynamic_cast<const WindowExclusionRulesSection*>(&card))
        for (const QWidget* control : ruleControls(*rules)) ids << control->objectName();
    return ids;
}

} // namespace velmor::scenario
