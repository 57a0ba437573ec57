// The split layouts' pure computations and quick keys: `split frame|classify|screen-at|hit|
// radial-frame|popup-frame`, `quick-key save|clear|match|label` and `dump quick-keys`. Points and
// frames of `split` are screen coordinates (y up), as the layouts compute them.

#include "platform/events/KeyChord.h"
#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/SimWindowCard.h"
#include "scenario/ValueJson.h"
#include "platform/defaults/Defaults.h"
#include "split/RadialSplitGeometry.h"
#include "split/RadialSplitSize.h"
#include "split/SplitLayoutKind.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SplitController.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

using platform::ScreenPoint;
using platform::ScreenRect;

QJsonArray splitRectJson(const ScreenRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

// Reads a required x,y argument into a screen point without flipping y: at=100,-50 gives x 100 and
// y -50. Any count other than two comma-separated parts is rejected, so 1,2,3 throws.
ScreenPoint splitPointOf(const ScriptLine& line, const char* name)
{
    const QString text = line.required(key(name));
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) throw ScriptError(QStringLiteral("split: %1= expects x,y, got \"%2\"").arg(key(name), text));
    return {ScriptLine::toNumber(parts[0], key(name)), ScriptLine::toNumber(parts[1], key(name))};
}

// visible=x,y,w,h (screen coordinates) or display=N's visible frame.
ScreenRect visibleFrameOf(const ScriptLine& line)
{
    // visible= takes precedence; when it is present, display= is not looked at, and the
    // computation does not depend on which displays exist.
    if (const std::optional<QString> text = line.value(key("visible"))) {
        // toRect returns a ServerRect, used here just to carry four numbers. They are copied field
        // by field with no conversion, because the script already wrote them in y-up screen
        // coordinates.
        const platform::ServerRect r = ScriptLine::toRect(*text, key("visible"));
        return {r.x, r.y, r.width, r.height};
    }
    const int64_t id = line.integer(key("display"));
    // Searches the screens as they are at this moment, so the answer follows the current display
    // setup. An ID that matches none falls through to the error below.
    for (const screens::Screen& screen : screens::screens())
        if (screen.displayID == uint32_t(id)) return screen.visibleFrame;
    throw ScriptError(QStringLiteral("split: no display %1").arg(id));
}

// Turns a raw name from the script into a value of enum E, or throws. E has to be named by the
// caller since it appears only in the return type; `what` serves the error text alone.
template <class E>
E splitRawOf(const QString& text, const char* what)
{
    const std::optional<E> value = fromRaw<E>(text);
    if (!value) throw ScriptError(QStringLiteral("unknown %1 \"%2\"").arg(key(what), text));
    return *value;
}

// Starts the line shared by the `split` results and by `quick-key match` and `quick-key label`:
// kind "result", then the command. The caller adds its own fields and writes it.
OutputLine splitResultLine(const QString& command)
{
    OutputLine out(key("result"));
    out.add(key("command"), command);
    return out;
}

void splitFrameCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("layout"), key("visible"), key("display")}, {}, 1);
    // The layout is resolved before the visible frame, so when both are wrong the error names the
    // layout.
    const SplitLayoutKind kind = splitRawOf<SplitLayoutKind>(line.required(key("layout")), "layout");
    OutputLine out = splitResultLine(key("split frame"));
    out.add(key("layout"), rawValue(kind));
    out.add(key("frame"), splitRectJson(SplitController::splitFrame(kind, visibleFrameOf(line))));
    ctx.write(out);
}

void splitClassifyCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("wid")}, {}, 1);
    // The result is optional because the ID may name no window. That is an error here, whereas a
    // window that fits no layout is a normal answer, printed as null.
    const std::optional<sim::Window> window = ctx.desktop().window(widOf(line));
    if (!window) throw ScriptError(QStringLiteral("split classify: no window wid=%1").arg(widOf(line)));
    // The simulated window is first turned into a card, so the controller's own splitLayoutKind
    // does the classifying and the command holds no rules of its own.
    const std::optional<SplitLayoutKind> kind = SplitController::splitLayoutKind(simWindowCard(ctx, *window));
    OutputLine out = splitResultLine(key("split classify"));
    out.add(key("wid"), qint64(widOf(line)));
    out.add(key("layout"), kind ? QJsonValue(rawValue(*kind)) : QJsonValue());
    ctx.write(out);
}

void splitScreenAtCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("at")}, {}, 1);
    // A point for which the controller finds no screen is a valid result: display is printed as
    // null rather than raising an error.
    const std::optional<screens::Screen> screen = SplitController::splitScreen(splitPointOf(line, "at"));
    OutputLine out = splitResultLine(key("split screen-at"));
    out.add(key("display"), screen ? QJsonValue(qint64(screen->displayID)) : QJsonValue());
    ctx.write(out);
}

void splitHitCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("at"), key("center")}, {}, 1);
    // Both points must be in the same y-up screen coordinates, since the hit is judged from one
    // relative to the other. Null in the output means the point selects no size.
    const std::optional<RadialSplitSize> size = velmor::radialSplitSize(splitPointOf(line, "at"), splitPointOf(line, "center"));
    OutputLine out = splitResultLine(key("split hit"));
    out.add(key("size"), size ? QJsonValue(rawValue(*size)) : QJsonValue());
    ctx.write(out);
}

void splitRadialFrameCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("size"), key("center"), key("visible"), key("display"), key("scale-width"), key("scale-height")},
                   {}, 1);
    const RadialSplitSize size = splitRawOf<RadialSplitSize>(line.required(key("size")), "size");
    // Both scales default to 1.0 independently, so a script can give scale-width alone and leave
    // the height unscaled.
    const ScreenRect frame = SplitController::radialSplitFrame(size, splitPointOf(line, "center"), visibleFrameOf(line),
                                                                 line.optionalNumber(key("scale-width")).value_or(1.0),
                                                                 line.optionalNumber(key("scale-height")).value_or(1.0));
    OutputLine out = splitResultLine(key("split radial-frame"));
    out.add(key("size"), rawValue(size));
    out.add(key("frame"), splitRectJson(frame));
    ctx.write(out);
}

void splitPopupFrameCommand(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({}, {}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // The popup is placed from the frame of the open switcher panel, so unlike the other `split`
    // computations this one needs live state, and a script must open the switcher first.
    if (!s.switcherWindow()) throw ScriptError(key("split popup-frame: no switcher panel is open"));
    OutputLine out = splitResultLine(key("split popup-frame"));
    out.add(key("frame"), splitRectJson(s.split().splitLayoutPopupFrame(s.switcherWindow()->window().frame())));
    ctx.write(out);
}

// Dispatches on the first word. The last else stands for popup-frame and relies on the list passed
// to subcommand; a new name needs both an entry in that list and a branch before that else, or it
// would run popup-frame.
const CommandRegistrar split("split", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand(
        {key("frame"), key("classify"), key("screen-at"), key("hit"), key("radial-frame"), key("popup-frame")});
    if (sub == u"frame") splitFrameCommand(ctx, line);
    else if (sub == u"classify") splitClassifyCommand(ctx, line);
    else if (sub == u"screen-at") splitScreenAtCommand(ctx, line);
    else if (sub == u"hit") splitHitCommand(ctx, line);
    else if (sub == u"radial-frame") splitRadialFrameCommand(ctx, line);
    else splitPopupFrameCommand(ctx, line);
});

// --- quick-key save|clear|match|label ---

SwitcherSplitQuickKey quickKeyOf(const ScriptLine& line)
{
    // Word 0 is the subcommand, so the layout is word 1. It is matched against the raw values of
    // the quick keys, not those of SplitLayoutKind.
    const QString raw = line.word(1, key("layout"));
    for (SwitcherSplitQuickKey candidate : velmor::allSwitcherSplitQuickKeys())
        if (rawValue(candidate) == raw) return candidate;
    throw ScriptError(QStringLiteral("quick-key: unknown layout \"%1\"").arg(raw));
}

// Parses the required chord= and guarantees that the returned chord has a key code, which lets
// callers dereference keyCode without a check of their own.
events::KeyChord quickKeyChordOf(const ScriptLine& line)
{
    QString error;
    const std::optional<events::KeyChord> chord = events::parseKeyChord(line.required(key("chord")), &error);
    // A chord can parse and still hold no key, for instance modifiers alone. The parser may then
    // have left no error text, so the message falls back to "a key is needed".
    if (!chord || !chord->keyCode) throw ScriptError(QStringLiteral("quick-key: %1").arg(error.isEmpty() ? key("a key is needed") : error));
    return *chord;
}

// Save and clear change the stored keys and print no result line; match and label change nothing
// and print one. The last argument of allowOnly is 2 where a layout word follows the subcommand,
// and 1 for match, whose layout is the answer.
const CommandRegistrar quickKey("quick-key", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("save"), key("clear"), key("match"), key("label")});
    if (sub == u"save") {
        line.allowOnly({key("chord")}, {}, 2);
        const events::KeyChord chord = quickKeyChordOf(line);
        // quickKeyOf is evaluated as an argument, before save is entered, so an unknown layout
        // throws without storing anything.
        velmor::save(*chord.keyCode, chord.modifierFlags, quickKeyOf(line));
        ctx.settle();
        return;
    }
    if (sub == u"clear") {
        line.allowOnly({}, {}, 2);
        const SwitcherSplitQuickKey which = quickKeyOf(line);
        // A quick key is kept under two defaults keys, and both are removed together so that no
        // key code or modifiers remain without the other.
        defaults::remove(velmor::keyCodeDefaultsKey(which));
        defaults::remove(velmor::modifiersDefaultsKey(which));
        ctx.settle();
        return;
    }
    if (sub == u"match") {
        line.allowOnly({key("chord")}, {}, 1);
        const events::KeyChord chord = quickKeyChordOf(line);
        // Flag bits outside the four-modifier mask are dropped before the lookup, so they cannot
        // make an otherwise equal chord miss. No match is printed as null.
        const std::optional<SplitLayoutKind> kind =
            velmor::matchingLayoutKind(*chord.keyCode, chord.modifierFlags & events::kFourModifiersMask);
        OutputLine out = splitResultLine(key("quick-key match"));
        out.add(key("layout"), kind ? QJsonValue(rawValue(*kind)) : QJsonValue());
        ctx.write(out);
        return;
    }
    line.allowOnly({}, {}, 2);
    // Label takes a SplitLayoutKind, while save and clear take a SwitcherSplitQuickKey, so the
    // names accepted here are those of the layouts.
    const SplitLayoutKind kind = splitRawOf<SplitLayoutKind>(line.word(1, key("layout")), "layout");
    OutputLine out = splitResultLine(key("quick-key label"));
    out.add(key("layout"), rawValue(kind));
    out.add(key("label"), velmor::keyLabel(kind));
    ctx.write(out);
});

// Prints whether quick keys are enabled, then one object per quick key under its raw value. Key
// codes and modifiers are printed whether or not anything is stored; "stored" is true only when
// both defaults keys exist, so one of the two alone counts as not stored.
const DumpRegistrar quickKeysDump("quick-keys", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    out.add(key("enabled"), velmor::isSplitQuickKeyEnabled());
    for (SwitcherSplitQuickKey which : velmor::allSwitcherSplitQuickKeys())
        out.add(rawValue(which),
                QJsonObject{{"keyCode", int(velmor::keyCode(which))},
                            {"modifiers", hexText(velmor::modifiers(which))},
                            {"stored", defaults::exists(velmor::keyCodeDefaultsKey(which)) && defaults::exists(velmor::modifiersDefaultsKey(which))},
                            {"title", velmor::title(which)},
                            {"keyLabel", velmor::keyLabel(velmor::layoutKind(which))}});
});

} // namespace

} // namespace velmor::scenario
