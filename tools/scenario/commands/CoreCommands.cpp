// The runner's own commands: time, the log, notifications, and the dump and trace dispatchers that
// hand `dump WHAT` and `trace WHAT on|off` to whichever subsystem registered WHAT.

#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/notifications/NotificationCenter.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppLog.h"

namespace velmor::scenario {

namespace {

using Kind = ScenarioCommands::Kind;

// Takes the one positional word as seconds. The messages start with line.command, so the helper
// fits whichever command calls it.
double duration(const ScriptLine& line)
{
    // The 1 is an upper limit on positional words. A bare command gets past it, which is why the
    // word count is checked again before words[0] is read.
    line.allowOnly({}, {}, 1);
    if (line.words.size() != 1) throw ScriptError(QStringLiteral("%1: expected one duration in seconds").arg(line.command));
    const double seconds = ScriptLine::toNumber(line.words[0], line.command);
    // Written as a negated >= so that a NaN fails too: NaN >= 0 is false and the negation throws,
    // whereas seconds < 0 would let it through. 0 is accepted.
    if (!(seconds >= 0)) throw ScriptError(QStringLiteral("%1: the duration must be 0 or more").arg(line.command));
    return seconds;
}

const CommandRegistrar advance("advance", [](ScenarioContext& ctx, const ScriptLine& line) {
    // duration() runs before the clock is touched, so a bad argument throws with virtual time
    // unchanged.
    ctx.environment().fastForwardBy(duration(line));
});

const CommandRegistrar settle("settle", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({});
    ctx.settle();
});

const CommandRegistrar log("log", [](ScenarioContext&, const ScriptLine& line) {
    line.allowOnly({}, {}, 1);
    // Unquoted text with spaces arrives as several words and is turned down rather than logged in
    // part, hence the hint about quotes.
    if (line.words.size() != 1) throw ScriptError(QStringLiteral("log: expected one text (quote it)"));
    appLog(line.words[0]);
});

// Workspace notifications go to the workspace centre, where their observers listen; every other
// name to the default centre.
const CommandRegistrar post("post", [](ScenarioContext&, const ScriptLine& line) {
    // Both options carry JSON text. They are parsed in full before anything is posted, so a
    // mistake in either one means that no observer hears the notification.
    line.allowOnly({QStringLiteral("object"), QStringLiteral("userInfo")}, {}, 1);
    if (line.words.size() != 1) throw ScriptError(QStringLiteral("post: expected one notification name"));
    const QString name = line.words[0];
    // Stays a default-constructed Value when object= is absent; userInfo likewise stays an empty
    // dictionary.
    platform::Value object;
    if (auto text = line.value(QStringLiteral("object"))) object = valueFromJson(parseJson(*text, QStringLiteral("object=")));
    platform::ValueDict userInfo;
    if (auto text = line.value(QStringLiteral("userInfo"))) {
        const platform::Value v = valueFromJson(parseJson(*text, QStringLiteral("userInfo=")));
        // Valid JSON of another shape, such as [1,2], parses well but gives no dictionary, and
        // asDict() is dereferenced on the next line.
        if (!v.asDict()) throw ScriptError(QStringLiteral("post: userInfo= must be a JSON object"));
        userInfo = *v.asDict();
    }
    auto& center = name.startsWith(QLatin1String("NSWorkspace")) ? notifications::workspaceCenter()
                                                                 : notifications::defaultCenter();
    center.post(name, object, userInfo);
});

// There is no allowOnly here because the permitted arguments differ by subsystem: each handler
// receives the whole line and checks it itself. words[0] is still the dump's name there, so a
// handler that takes nothing more allows one word, and its own arguments start at words[1].
const CommandRegistrar dump("dump", [](ScenarioContext& ctx, const ScriptLine& line) {
    if (line.words.isEmpty()) {
        throw ScriptError(QStringLiteral("dump: expected one of %1").arg(ScenarioCommands::names(Kind::dump).join(QLatin1Char('|'))));
    }
    const QString what = line.words[0];
    const DumpHandler* handler = ScenarioCommands::dump(what);
    if (!handler) {
        // A name without a handler may still be on the planned list. Such a name gets its own
        // message, so a script's author can tell a dump that is yet to come from a misspelt one.
        if (auto subsystem = ScenarioCommands::plannedSubsystem(Kind::dump, what)) {
            throw ScriptError(QStringLiteral("dump %1: not built yet; it comes with the %2 subsystem").arg(what, *subsystem));
        }
        throw ScriptError(QStringLiteral("dump: unknown \"%1\" (known: %2)")
                              .arg(what, ScenarioCommands::names(Kind::dump).join(QLatin1Char('|'))));
    }
    // The handler only adds fields after "what"; the line is written once it has returned. A
    // handler that throws therefore leaves no partial dump line in the output.
    OutputLine out(QStringLiteral("dump"));
    out.add(QStringLiteral("what"), what);
    (*handler)(ctx, line, out);
    ctx.write(out);
});

const CommandRegistrar trace("trace", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({}, {}, 2);
    const QString what = line.word(0, QStringLiteral("what to trace"));
    const QString state = line.word(1, QStringLiteral("on|off"));
    // Checked before the name is looked up, so `trace foo maybe` complains about on|off even if
    // foo is unknown. The handler receives just a bool, so a wrong word let through here would
    // silently count as off.
    if (state != QLatin1String("on") && state != QLatin1String("off")) {
        throw ScriptError(QStringLiteral("trace %1: expected on|off").arg(what));
    }
    const TraceHandler* handler = ScenarioCommands::trace(what);
    if (!handler) {
        if (auto subsystem = ScenarioCommands::plannedSubsystem(Kind::trace, what)) {
            throw ScriptError(QStringLiteral("trace %1: not built yet; it comes with the %2 subsystem").arg(what, *subsystem));
        }
        throw ScriptError(QStringLiteral("trace: unknown \"%1\"").arg(what));
    }
    (*handler)(ctx, state == QLatin1String("on"));
});

} // namespace

} // namespace velmor::scenario
