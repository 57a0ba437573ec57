#pragma once
// The settings sheets seen from outside: the presenter the hosted cards are given (it shows each
// sheet over the card's window, as a card given no presenter does, and streams
// {"kind":"settings","event":"sheet","sheet":TYPE,"state":"presented"|"dismissed"}), the
// `settings sheet …` commands, the dump's `sheet` and the open sheet for its picture. Main thread.

#include <QJsonValue>

namespace velmor {
class SettingsSheetFrame;
class SettingsSheetPresenter;
} // namespace velmor

namespace velmor::scenario {

class ScenarioContext;
class ScriptLine;

SettingsSheetPresenter& scenarioSheetPresenter();
// The sheet presented now, if any.
SettingsSheetFrame* presentedSheet();
// `settings sheet type|choose|toggle|press|adopt …`; an error line without a sheet.
void driveSheet(ScenarioContext& ctx, const ScriptLine& line);
// null, or the open sheet: its `type` with the editor's `rule`, `widthText`, `heightText`,
// `layerText`, `showInvalidHint`, or the drafts sheet's `drafts` ({id, title, detail}) and
// `listRevision`.
QJsonValue sheetJson();

} // namespace velmor::scenario
