#pragma once
// The look cards' own controls, for the settings page's commands and dump: the offset steppers
// (`settings step ID up|down [times=N]`, each a row of its own in the dump) and the colour rows
// (`settings color ID hex=TEXT|default|cancel`, their swatch, view state and popover). Main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

class QWidget;

namespace velmor {
class PreferenceCard;
class SettingsRow;
} // namespace velmor

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

// `sub`: step or color; `id` names a stepper or a colour row shown on the card.
void driveLookControl(ScenarioContext& ctx, const ScriptLine& line, const QString& sub, const PreferenceCard& card,
                      const QString& id);
// The ids of the steppers a row holds (empty for any other row).
QStringList stepperIds(const SettingsRow& row);
// Appends the dump rows of a row holding steppers (one per stepper); false for any other row.
bool appendStepperRows(const SettingsRow& row, QJsonArray& rows);
// Fills `control` and `value` (the hex text shown) of a colour row; false for any other row.
bool describeColorRow(const SettingsRow& row, QJsonObject& json);
// The colour rows' view state in a card: `currentColor` and `showPopover` by row id; empty for a
// card without them.
QJsonObject colorRowState(const PreferenceCard& card);
// The colour popover open over a row of the card, and its dump ({"kind":"color","id","draft"}).
QWidget* openColorPopover(const PreferenceCard& card);
std::optional<QJsonObject> colorPopoverJson(const PreferenceCard& card);

} // namespace velmor::scenario
