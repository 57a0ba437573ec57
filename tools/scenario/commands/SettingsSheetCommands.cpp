// The settings sheets in a scenario: see SettingsSheetControls.h.

#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/WidgetClick.h"
#include "scenario/commands/SettingsSheetControls.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsSheetPresenter.h"
#include "settings/SettingsSwitch.h"
#include "settings/WindowExclusionRuleEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace velmor::scenario {

namespace {

// Tries each known sheet class in turn and falls back to the base class's name, so a sheet of
// another class is still named. The stream's lines and sheetJson() both take the name from here,
// so one sheet has the same `sheet` and `type` in both.
QString sheetType(const SettingsSheetFrame& sheet)
{
    if (dynamic_cast<const WindowExclusionRuleEditor*>(&sheet)) return QStringLiteral("WindowExclusionRuleEditor");
    if (dynamic_cast<const WindowExclusionDraftsSheet*>(&sheet)) return QStringLiteral("WindowExclusionDraftsSheet");
    return QStringLiteral("SettingsSheetFrame");
}

// Presents as the cards' default does, and tells each presentation and dismissal.
class StreamingSheetPresenter : public SettingsSheetPresenter {
public:
    // The type name is taken before the sheet is handed over, because the closing callback runs
    // when the sheet may be going away and must not ask it anything. `current` is set and the line
    // written before the base class shows the sheet, so "presented" comes ahead of whatever the
    // showing itself causes.
    void present(SettingsSheetFrame* sheet, QWidget& from, std::function<void()> closed) override
    {
        const QString type = sheetType(*sheet);
        current = sheet;
        sheetLine(type, QStringLiteral("presented"));
        // Capturing `this` relies on the presenter living for the whole run, as the static in
        // streamingPresenter() does.
        SettingsSheetPresenter::present(sheet, from, [this, type, closed = std::move(closed)] {
            // Cleared and reported before the caller's callback runs. If that callback presents
            // another sheet, the new one stays in `current`, and its "presented" line follows this
            // "dismissed".
            current = nullptr;
            sheetLine(type, QStringLiteral("dismissed"));
            if (closed) closed();
        });
    }

    // Borrowed, and null while the stream is off. sheetLine() then writes nothing, but `current`
    // is still kept up to date.
    ScenarioContext* context = nullptr;
    // A QPointer turns null by itself when the sheet is destroyed, so even a sheet that goes
    // without its closing callback leaves no dangling pointer here.
    QPointer<SettingsSheetFrame> current;

private:
    void sheetLine(const QString& type, const QString& state) const
    {
        if (!context) return;
        OutputLine line(QStringLiteral("settings"));
        line.add(QStringLiteral("event"), QStringLiteral("sheet"));
        line.add(QStringLiteral("sheet"), type);
        line.add(QStringLiteral("state"), state);
        context->write(line);
    }
};

// Built on the first call, so it doesn't depend on the order in which the static registrars are
// constructed. The stream, the cards and the sheet commands all share this one object.
StreamingSheetPresenter& streamingPresenter()
{
    static StreamingSheetPresenter presenter;
    return presenter;
}

// Switching the stream on returns the function that switches it off again. The context is only
// borrowed, so that function has to run before the context goes away.
const StreamRegistrar sheetStream("settings-sheets", [](ScenarioContext& ctx) -> std::function<void()> {
    streamingPresenter().context = &ctx;
    // The sheets of the whole settings page (`settings open`) as well as a hosted card's.
    SettingsSheetPresenter* before = SettingsSheetPresenter::installOverWindow(&streamingPresenter());
    // Puts back the presenter that was installed before, then drops the context and the sheet.
    // From then on presentedSheet() is null until the next present().
    return [before] {
        SettingsSheetPresenter::installOverWindow(before);
        streamingPresenter().context = nullptr;
        streamingPresenter().current = nullptr;
    };
});

// An unset number prints as null rather than 0, so a rule with no width is told apart from one
// whose width is 0.
QJsonValue optionalNumberJson(const std::optional<int64_t>& value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue(QJsonValue::Null);
}

// The id is printed in upper case without braces, the same form sheetJson() gives a draft's id, so
// the two can be compared as text.
QJsonObject ruleJson(const WindowExclusionRule& rule)
{
    return QJsonObject{{"id", rule.id.toString(QUuid::WithoutBraces).toUpper()},
                       {"bundleID", rule.bundleID},
                       {"appName", rule.appName},
                       {"titleText", rule.titleText},
                       {"titleMatch", rawValue(rule.titleMatch)},
                       {"width", optionalNumberJson(rule.width)},
                       {"height", optionalNumberJson(rule.height)},
                       {"windowLayer", optionalNumberJson(rule.windowLayer)},
                       {"enabled", rule.enabled}};
}

// Turns a missing sheet into a script error, so callers can use the reference without a null
// check. The message starts with the command, as in "settings sheet press: no sheet is open".
SettingsSheetFrame& openSheetOf(const QString& command)
{
    SettingsSheetFrame* sheet = presentedSheet();
    if (!sheet) throw ScriptError(QStringLiteral("%1: no sheet is open").arg(command));
    return *sheet;
}

// Keeps two failures apart: no sheet at all is reported by openSheetOf(), a sheet of the wrong
// class here. `settings sheet type` on the drafts sheet, for example, says that the open sheet has
// no fields.
template <class Sheet>
Sheet& sheetAs(const QString& command, const char* what)
{
    auto* sheet = dynamic_cast<Sheet*>(&openSheetOf(command));
    if (!sheet) throw ScriptError(QStringLiteral("%1: the open sheet has no %2").arg(command, QLatin1String(what)));
    return *sheet;
}

// The key as the keyboard delivers it: to the widget that has the focus in the sheet, else the sheet.
void pressKey(SettingsSheetFrame& sheet, int key)
{
    QWidget* target = sheet.focusWidget();
    // focusWidget() can be null or the sheet itself, and isAncestorOf() is false for the sheet
    // itself. Both cases end with the sheet as the target.
    if (!target || !sheet.isAncestorOf(target)) target = &sheet;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Delivered before the call returns, so the event can live on the stack. Qt passes a key press
    // that the target ignores on to its parent, so Escape can travel from a field up to the sheet.
    QCoreApplication::sendEvent(target, &press);
}

} // namespace

SettingsSheetPresenter& scenarioSheetPresenter() { return streamingPresenter(); }

SettingsSheetFrame* presentedSheet() { return streamingPresenter().current.data(); }

// Word 1 picks the branch and the later words are its arguments; the limit given to allowOnly() is
// one more than the highest word read, as 4 for `type`, which reads up to word 3. A bad word, a
// missing sheet or a missing control throws a ScriptError, which skips the settle at the end.
void driveSheet(ScenarioContext& ctx, const ScriptLine& line)
{
    const QString sub = line.word(1, QStringLiteral("type, choose, toggle, press or adopt"));
    const QString command = QStringLiteral("settings sheet ") + sub;
    if (sub == QLatin1String("type")) {
        line.allowOnly({}, {}, 4);
        const QString name = line.word(2, QStringLiteral("field"));
        const QString text = line.word(3, QStringLiteral("text"));
        auto& editor = sheetAs<WindowExclusionRuleEditor>(command, "fields");
        QLineEdit* field = editor.field(name);
        if (!field)
            throw ScriptError(QStringLiteral("%1: no field %2 (bundleID|appName|titleText|widthText|heightText|layerText)")
                                  .arg(command, name));
        // Typed over the field's whole text.
        field->setFocus();
        // The insert replaces the selection: a field holding `12` that is given `40` ends as `40`,
        // not `1240`, and an empty text clears it. Unlike setText(), insert() counts as an edit,
        // so textEdited is emitted too.
        field->selectAll();
        field->insert(text);
    } else if (sub == QLatin1String("choose")) {
        line.allowOnly({}, {}, 4);
        if (line.word(2, QStringLiteral("titleMatch")) != QLatin1String("titleMatch"))
            throw ScriptError(QStringLiteral("%1: only titleMatch is a choice").arg(command));
        const QString value = line.word(3, QStringLiteral("equal, contains or regex"));
        auto& editor = sheetAs<WindowExclusionRuleEditor>(command, "title match");
        // Checked first, so choose() is only given values the picker lists.
        if (!editor.titleMatchPicker()->values().contains(value))
            throw ScriptError(QStringLiteral("%1: no match %2 (contains|equal|regex)").arg(command, value));
        editor.titleMatchPicker()->choose(value);
    } else if (sub == QLatin1String("toggle")) {
        line.allowOnly({}, {}, 4);
        if (line.word(2, QStringLiteral("enabled")) != QLatin1String("enabled"))
            throw ScriptError(QStringLiteral("%1: only enabled is a switch").arg(command));
        const QString state = line.word(3, QStringLiteral("on or off"));
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            throw ScriptError(QStringLiteral("%1: expected on or off, got %2").arg(command, state));
        auto& editor = sheetAs<WindowExclusionRuleEditor>(command, "switch");
        // A click flips the switch, so it is sent only when the state differs. `toggle enabled on`
        // given twice leaves the switch on.
        if (editor.enabledSwitch()->isChecked() != (state == QLatin1String("on"))) clickWidget(*editor.enabledSwitch());
    } else if (sub == QLatin1String("press")) {
        line.allowOnly({}, {}, 3);
        const QString what = line.word(2, QStringLiteral("save, cancel, done, trash, return or esc"));
        SettingsSheetFrame& sheet = openSheetOf(command);
        if (what == QLatin1String("return") || what == QLatin1String("esc")) {
            // Sent as keys and not turned into button clicks, so the focused widget and the sheet
            // decide what they do.
            pressKey(sheet, what == QLatin1String("return") ? Qt::Key_Return : Qt::Key_Escape);
        } else {
            // Stays null when the sheet lacks the button, including `trash` on a sheet that isn't
            // the drafts sheet. The one check below reports all these cases.
            QAbstractButton* button = nullptr;
            // Footer buttons are found by their text, so these literals must match the labels the
            // sheets use.
            if (what == QLatin1String("save")) button = sheet.footerButton(QStringLiteral("保存"));
            else if (what == QLatin1String("cancel")) button = sheet.footerButton(QStringLiteral("取消"));
            else if (what == QLatin1String("done")) button = sheet.footerButton(QStringLiteral("完成"));
            else if (what == QLatin1String("trash")) {
                if (auto* drafts = dynamic_cast<WindowExclusionDraftsSheet*>(&sheet)) button = drafts->trashButton();
            } else {
                throw ScriptError(QStringLiteral("%1: expected save, cancel, done, trash, return or esc, got %2").arg(command, what));
            }
            if (!button) throw ScriptError(QStringLiteral("%1: the open sheet has no %2 button").arg(command, what));
            // The click may dismiss the sheet, so neither `sheet` nor `button` is used after it.
            clickWidget(*button);
        }
    } else if (sub == QLatin1String("adopt")) {
        line.allowOnly({QStringLiteral("index")}, {}, 2);
        const int64_t index = line.integer(QStringLiteral("index"));
        auto& drafts = sheetAs<WindowExclusionDraftsSheet>(command, "drafts");
        // Compared as signed numbers before the cast to size_t, which would turn -1 into a huge
        // index. With three drafts 0 to 2 pass, while -1 and 3 are refused; with none, every index
        // is.
        if (index < 0 || index >= int64_t(drafts.drafts().size()))
            throw ScriptError(QStringLiteral("%1: index=%2 is no draft shown (%3 shown)")
                                  .arg(command)
                                  .arg(index)
                                  .arg(drafts.drafts().size()));
        clickWidget(*drafts.adoptButton(size_t(index)));
    } else {
        throw ScriptError(QStringLiteral("settings sheet: expected type, choose, toggle, press or adopt, got %1").arg(sub));
    }
    // Lets work that the click, key or edit has queued run before the next script line looks at
    // the result.
    ctx.settle();
}

// Read afresh from the open sheet on each call. The casts choose which keys are added, so a sheet
// of neither class gives only its `type`.
QJsonValue sheetJson()
{
    SettingsSheetFrame* sheet = presentedSheet();
    if (!sheet) return QJsonValue::Null;
    QJsonObject json{{"type", sheetType(*sheet)}};
    if (auto* editor = dynamic_cast<WindowExclusionRuleEditor*>(sheet)) {
        // The rule is given beside the raw texts of the number fields, so what was typed can be
        // compared with what the rule holds.
        json.insert("rule", ruleJson(editor->rule()));
        json.insert("widthText", editor->widthText());
        json.insert("heightText", editor->heightText());
        json.insert("layerText", editor->layerText());
        json.insert("showInvalidHint", editor->showInvalidHint());
    } else if (auto* drafts = dynamic_cast<WindowExclusionDraftsSheet*>(sheet)) {
        // Kept in the order of drafts(), so a draft's place in this array is the `index=` that
        // `settings sheet adopt` takes.
        QJsonArray shown;
        for (const WindowExclusionDraft& draft : drafts->drafts())
            shown.append(QJsonObject{{"id", draft.id.toString(QUuid::WithoutBraces).toUpper()},
                                     {"title", WindowExclusionDraftsSheet::titleLine(draft)},
                                     {"detail", WindowExclusionDraftsSheet::detailLine(draft)}});
        json.insert("drafts", shown);
        json.insert("listRevision", drafts->listRevision());
    }
    return json;
}

} // namespace velmor::scenario
