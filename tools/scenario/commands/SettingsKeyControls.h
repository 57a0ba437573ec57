#pragma once
// The recorded-key and segmented controls of the settings cards, for the settings page's commands
// and dump: `settings segment|record|clear-record ID …` on a row found by the page, and what such a
// row and its card show. Main thread.

#include <QJsonObject>

class QWidget;

namespace velmor {
class PreferenceCard;
class SettingsRow;
} // namespace velmor

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

// `sub`: segment, record or clear-record.
void driveKeyControl(ScenarioContext& ctx, const ScriptLine& line, const QString& sub, SettingsRow& row);
// Fills `control`, `value` (and a record field's `transientText`, `isRecording`) of a segmented or
// record row; false for any other row.
bool describeKeyControl(const SettingsRow& row, QJsonObject& json);
// The view state of the record and segmented rows in a card: `displayText` by row id, the all-apps
// row's `selection`; empty for a card without them.
QJsonObject keyControlState(const PreferenceCard& card);

} // namespace velmor::scenario
