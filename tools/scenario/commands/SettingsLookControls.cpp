/*
 * Finds the steppers and colour rows of a card by object name, works them through their own
 * arrows, swatches and popover, and turns what they show into JSON. Lookups start from the card's
 * present rows, so a row outside that list can be neither driven nor reported. The popover is
 * reached through the colour row that owns it and is looked up again after the click that opens
 * it. Nothing is kept between calls: each walks the widgets anew, and the pointers it collects are
 * owned by the card.
 */
#include "scenario/commands/SettingsLookControls.h"

#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/WidgetClick.h"
#include "settings/SettingsColorRow.h"
#include "settings/SettingsColorSwatch.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsStepper.h"
#include "settings/SettingsStepperField.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QAbstractButton>

namespace velmor::scenario {

namespace {

// The steppers of a row, in their order (the views have no meta-object: told apart by C++ type).
std::vector<SettingsStepperField*> stepperFields(const SettingsRow& row)
{
    // findChildren searches the whole subtree, so a stepper nested inside a container of the row
    // is found too.
    std::vector<SettingsStepperField*> fields;
    for (QWidget* child : row.findChildren<QWidget*>())
        if (auto* field = dynamic_cast<SettingsStepperField*>(child)) fields.push_back(field);
    return fields;
}

std::vector<SettingsColorRow*> colorRows(const PreferenceCard& card)
{
    std::vector<SettingsColorRow*> rows;
    for (SettingsRow* row : SettingsRow::presentRows(*card.rowGroup()))
        if (auto* color = dynamic_cast<SettingsColorRow*>(row)) rows.push_back(color);
    return rows;
}

QJsonValue hexJson(const std::optional<Color>& color)
{
    // No colour and a colour without hex text both become JSON null; the key stays in the dump
    // either way.
    const std::optional<QString> text = color ? color->hexString() : std::nullopt;
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

SettingsStepperField* stepperNamed(const PreferenceCard& card, const QString& id)
{
    // The first match wins, by row and then by stepper within the row.
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup()))
        for (SettingsStepperField* field : stepperFields(*row))
            if (field->objectName() == id) return field;
    return nullptr;
}

SettingsColorRow* colorRowNamed(const PreferenceCard& card, const QString& id)
{
    for (SettingsColorRow* row : colorRows(card))
        if (row->objectName() == id) return row;
    return nullptr;
}

void step(ScenarioContext& ctx, const ScriptLine& line, SettingsStepperField& field)
{
    // Word 0 is the subcommand and word 1 the id, so the direction is word 2 and the line may hold
    // three words.
    line.allowOnly({QStringLiteral("times")}, {}, 3);
    const QString direction = line.word(2, QStringLiteral("up or down"));
    if (direction != QLatin1String("up") && direction != QLatin1String("down"))
        throw ScriptError(QStringLiteral("settings step: expected up or down, got %1").arg(direction));
    const int64_t times = line.optionalInteger(QStringLiteral("times")).value_or(1);
    // Zero and negative counts are refused here; the loop below would otherwise pass over them
    // silently.
    if (times < 1) throw ScriptError(QStringLiteral("settings step: times= must be 1 or more"));
    SettingsStepper& stepper = *field.stepper();
    QAbstractButton& arrow = direction == QLatin1String("up") ? *stepper.upArrow() : *stepper.downArrow();
    // A disabled arrow takes the press and does nothing.
    for (int64_t i = 0; i < times; ++i) {
        // Settling after every click lets the next one meet the stepper as the last one left it:
        // times=3 is three separate clicks, and an arrow that becomes disabled after the second
        // swallows the third.
        clickWidget(arrow);
        ctx.settle();
    }
}

void color(ScenarioContext& ctx, const ScriptLine& line, SettingsColorRow& row)
{
    line.allowOnly({QStringLiteral("hex")}, {QStringLiteral("default"), QStringLiteral("cancel")}, 2);
    const bool reset = line.hasWord(QStringLiteral("default"));
    const bool cancel = line.hasWord(QStringLiteral("cancel"));
    const std::optional<QString> hex = line.value(QStringLiteral("hex"));
    // Exactly one form may be given: `hex=… cancel` adds up to 2 and a bare `settings color ID` to
    // 0, and both are refused.
    if (int(reset) + int(cancel) + int(hex.has_value()) != 1)
        throw ScriptError(QStringLiteral("settings color: give one of hex=TEXT, default or cancel"));
    std::optional<Color> draft;
    if (hex) {
        // The text is parsed before the swatch is touched, so a bad value throws without opening
        // the popover.
        draft = Color::fromHex(*hex);
        if (!draft) throw ScriptError(QStringLiteral("settings color: hex=%1 is no hexadecimal colour").arg(*hex));
    }
    // A popover that is already open is worked as it stands, without another click on the swatch.
    if (!row.popover()) clickWidget(*row.swatch());
    ctx.settle();
    // Read only after settling, because the click above may have just created it.
    ClipboardCategoryColorPopover* popover = row.popover();
    if (!popover) return; // a disabled swatch took the click
    if (cancel) popover->cancel();
    else {
        // `draft` is set in the second branch: with neither cancel nor default given, the check
        // above leaves only hex. Both branches change the popover first and then apply it.
        if (reset) popover->resetToDefault();
        else popover->setDraft(*draft);
        popover->apply();
    }
    ctx.settle();
}

} // namespace

void driveLookControl(ScenarioContext& ctx, const ScriptLine& line, const QString& sub, const PreferenceCard& card,
                      const QString& id)
{
    // Any other `sub` is handled as color, so the caller must have checked the word already.
    if (sub == QLatin1String("step")) {
        SettingsStepperField* field = stepperNamed(card, id);
        if (!field) throw ScriptError(QStringLiteral("settings step: %1 is no stepper shown").arg(id));
        return step(ctx, line, *field);
    }
    SettingsColorRow* row = colorRowNamed(card, id);
    if (!row) throw ScriptError(QStringLiteral("settings color: %1 is no colour row shown").arg(id));
    color(ctx, line, *row);
}

QStringList stepperIds(const SettingsRow& row)
{
    QStringList ids;
    for (const SettingsStepperField* field : stepperFields(row)) ids << field->objectName();
    return ids;
}

bool appendStepperRows(const SettingsRow& row, QJsonArray& rows)
{
    // On false `rows` is untouched, and the caller can append the row's ordinary entry instead.
    const std::vector<SettingsStepperField*> fields = stepperFields(row);
    if (fields.empty()) return false;
    for (const SettingsStepperField* field : fields)
        rows.append(QJsonObject{{"id", field->objectName()},
                                {"title", field->label()},
                                {"control", "stepper"},
                                {"value", static_cast<qint64>(field->shownNumber())},
                                {"enabled", field->isEnabled()},
                                {"showHelp", false}});
    return true;
}

bool describeColorRow(const SettingsRow& row, QJsonObject& json)
{
    auto* color = dynamic_cast<const SettingsColorRow*>(&row);
    if (!color) return false;
    json.insert(QStringLiteral("control"), QStringLiteral("swatch"));
    json.insert(QStringLiteral("value"), hexJson(color->shownColor()));
    return true;
}

QJsonObject colorRowState(const PreferenceCard& card)
{
    QJsonObject current;
    QJsonObject shown;
    for (const SettingsColorRow* row : colorRows(card)) {
        current.insert(row->objectName(), hexJson(row->currentColor()));
        shown.insert(row->objectName(), row->showPopover());
    }
    // An empty object, not two empty maps, so merging it into a card's state adds no keys.
    if (current.isEmpty()) return {};
    return QJsonObject{{"currentColor", current}, {"showPopover", shown}};
}

QWidget* openColorPopover(const PreferenceCard& card)
{
    for (const SettingsColorRow* row : colorRows(card))
        if (row->popover()) return row->popover();
    return nullptr;
}

std::optional<QJsonObject> colorPopoverJson(const PreferenceCard& card)
{
    // Walks the rows in the same order as openColorPopover, so the dump and the picture agree on
    // the popover within a card.
    for (const SettingsColorRow* row : colorRows(card))
        if (const ClipboardCategoryColorPopover* popover = row->popover())
            return QJsonObject{{"kind", "color"}, {"id", row->objectName()}, {"draft", hexJson(popover->draft())}};
    return std::nullopt;
}

} // namespace velmor::scenario
