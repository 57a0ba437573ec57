/*
 * Drives and describes the settings rows that hold a segmented picker or a key record field. A
 * command is turned into real widget clicks and simulated key presses, with the context settled
 * after each step so that the next one sees the widget's new state. After a press, the field
 * itself is asked whether it took the key, and a "record" line is written when there is an answer.
 * The describing functions only read the same rows and put their values and texts into JSON for
 * the dumps.
 */
#include "scenario/commands/SettingsKeyControls.h"

#include "launcher/GlobalHotkeyRegistry.h"
#include "launcher/KeyDisplay.h"
#include "platform/events/KeyChord.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "scenario/WidgetClick.h"
#include "settings/AllAppsHotkeyRow.h"
#include "settings/SettingsRecordRow.h"
#include "settings/SettingsSegmentedRow.h"
#include "ui-kit/HotkeyRecordField.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QAbstractButton>

namespace velmor::scenario {

namespace {

// The record field of an action-key or split quick-key row.
HotkeyRecordField* recordFieldOf(const SettingsRow& row)
{
    // The cast doubles as the test for the kind of row: any other row gives null, and the callers
    // use that to refuse a command or to skip the row.
    auto* record = dynamic_cast<const SettingsRecordRow*>(&row);
    return record ? record->field() : nullptr;
}

QString rowDisplayText(const SettingsRow& row)
{
    auto* record = dynamic_cast<const SettingsRecordRow*>(&row);
    return record ? record->displayText() : QString();
}

// What the field reports once the press has been handled: the key taken, or a refusal.
void writeRecordResult(ScenarioContext& ctx, const HotkeyRecordField& field, const events::KeyChord& chord)
{
    OutputLine out(QStringLiteral("record"));
    // The 0 merely fills in for a chord of modifiers alone. The conflict branch tests
    // chord.keyCode itself first, so the filler is not looked up in the registry as a key.
    const events::KeyCode code = chord.keyCode.value_or(0);
    const events::ModifierFlags mods = chord.modifierFlags & events::kFourModifiersMask;
    // A field that has stopped recording has accepted the press, so the values are read from the
    // field, not from the chord that was sent.
    if (!field.isRecording()) {
        out.add(QStringLiteral("event"), QStringLiteral("recorded"));
        out.add(QStringLiteral("keyCode"), int(field.keyCode()));
        out.add(QStringLiteral("modifiers"), hexText(field.modifiers()));
        // A modifier alone shows as its symbol.
        out.add(QStringLiteral("keyDisplay"), field.inputs().mode == KeyRecorder::Mode::modifierOnly
                                                  ? modifierSymbols(field.modifiers())
                                                  : hotkeyDisplayText(field.keyCode(), field.modifiers()));
    } else if (field.conflicted() && chord.keyCode &&
               GlobalHotkeyRegistry::shared().isRegistered(code, mods, field.inputs().ignoreOwner)) {
        // One of our hot keys: refused at once, as the recorder asks the registry (a refusal shown
        // from an earlier press is no answer to this one).
        out.add(QStringLiteral("event"), QStringLiteral("conflict"));
        // Here the values come from the chord: the field is still recording and has not taken this
        // key.
        out.add(QStringLiteral("keyCode"), int(code));
        out.add(QStringLiteral("modifiers"), hexText(mods));
        out.add(QStringLiteral("keyDisplay"), hotkeyDisplayText(code, mods));
    } else {
        return; // no result yet (a press another app took is judged a moment later)
    }
    ctx.write(out);
}

// Clicks the middle of the part, so the caller must pass a rectangle from the field's current
// geometry.
void clickPart(HotkeyRecordField& field, const QRectF& part) { clickWidget(field, part.center()); }

} // namespace

// Handles `segment` and `clear-record` by name; any other subcommand falls through to the
// recording path at the end, which requires chord=.
void driveKeyControl(ScenarioContext& ctx, const ScriptLine& line, const QString& sub, SettingsRow& row)
{
    const QString command = QStringLiteral("settings ") + sub;
    if (sub == QLatin1String("segment")) {
        line.allowOnly({}, {}, 3);
        const QString value = line.word(2, QStringLiteral("segment value"));
        auto* segmented = dynamic_cast<SettingsSegmentedRow*>(&row);
        if (!segmented) throw ScriptError(QStringLiteral("%1: %2 is no segmented picker").arg(command, row.objectName()));
        // Null means that the picker offers no such value; the error then lists the values it does
        // offer, joined by |.
        QAbstractButton* segment = segmented->picker()->segment(value);
        if (!segment)
            throw ScriptError(QStringLiteral("%1: %2 offers no %3 (%4)")
                                  .arg(command, row.objectName(), value, segmented->picker()->values().join(QLatin1Char('|'))));
        clickWidget(*segment);
        ctx.settle();
        return;
    }
    HotkeyRecordField* field = recordFieldOf(row);
    if (!field) throw ScriptError(QStringLiteral("%1: %2 is no record field").arg(command, row.objectName()));
    if (sub == QLatin1String("clear-record")) {
        // The geometry is asked for again before the second click, because the first one may have
        // changed the layout. If the split box does not appear, nothing is cleared and no error is
        // raised.
        line.allowOnly({}, {}, 2);
        // The clear button stands beside the prompt while recording.
        if (!field->isRecording()) clickPart(*field, field->geometry().textLabel);
        if (field->showsSplitBox()) clickPart(*field, field->geometry().clearLabel);
        ctx.settle();
        return;
    }
    line.allowOnly({QStringLiteral("chord")}, {}, 2);
    QString error;
    const std::optional<events::KeyChord> chord = events::parseKeyChord(line.required(QStringLiteral("chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("%1: %2").arg(command, error));
    // A field still recording, for example after a refused key, is not clicked again; the new
    // chord goes into the recording already open.
    if (!field->isRecording()) clickPart(*field, field->geometry().textLabel);
    ctx.settle();
    // A disabled field took the click and does nothing: nothing is pressed into it.
    if (!field->isRecording()) return;
    // The key goes through the simulated event system, not straight into the field, so the
    // recorder receives it as it would a user's press. Settling afterwards lets the field handle
    // it before its state is read.
    ctx.desktop().events().pressKey(*chord);
    ctx.settle();
    writeRecordResult(ctx, *field, *chord);
}

// Returns false, with the object untouched, when the row is neither kind, so the caller can
// describe it in another way.
bool describeKeyControl(const SettingsRow& row, QJsonObject& json)
{
    if (auto* segmented = dynamic_cast<const SettingsSegmentedRow*>(&row)) {
        const std::optional<QString> value = segmented->picker()->selection();
        json.insert(QStringLiteral("control"), QStringLiteral("segmented"));
        json.insert(QStringLiteral("value"), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
        return true;
    }
    const HotkeyRecordField* field = recordFieldOf(row);
    if (!field) return false;
    json.insert(QStringLiteral("control"), QStringLiteral("record"));
    json.insert(QStringLiteral("value"), rowDisplayText(row));
    // While this is true, `value` still comes from the row's display text, and what the box shows
    // is in `transientText`.
    json.insert(QStringLiteral("isRecording"), field->isRecording());
    // The box's text while it is not the key: the prompt or a refusal.
    json.insert(QStringLiteral("transientText"), field->isRecording() ? QJsonValue(field->boxText()) : QJsonValue(QJsonValue::Null));
    return true;
}

QJsonObject keyControlState(const PreferenceCard& card)
{
    QJsonObject state;
    QJsonObject texts;
    // Looks only at the rows present on the card now. Texts are collected under each row's object
    // name, while `selection` goes straight into the state.
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) {
        if (recordFieldOf(*row)) texts.insert(row->objectName(), rowDisplayText(*row));
        if (auto* allApps = dynamic_cast<const AllAppsHotkeyRow*>(row)) state.insert(QStringLiteral("selection"), rawValue(allApps->selection()));
    }
    // The key is left out when the card has no record rows, so a card with neither kind of row
    // gives {}.
    if (!texts.isEmpty()) state.insert(QStringLiteral("displayText"), texts);
    return state;
}

} // namespace velmor::scenario
