// Pointer input through the platform's real path (taps, then the window under the pointer and our
// monitors): `mouse move|down|up x,y`, `click x,y`, `scroll [dx=…] dy=…`. Points are in server coordinates.
// Each line then runs the work its events made due now, so a handler reading the pointer reads
// where the line left it.

#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

namespace velmor::scenario {

namespace {

using Button = sim::EventsBackend::MouseButton;

platform::ServerPoint pointOf(const ScriptLine& line, int index)
{
    const QString text = line.word(index, QStringLiteral("point x,y"));
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) throw ScriptError(QStringLiteral("%1: expected a point x,y, got \"%2\"").arg(line.command, text));
    return {ScriptLine::toNumber(parts[0], QStringLiteral("x")), ScriptLine::toNumber(parts[1], QStringLiteral("y"))};
}

Button buttonOf(const ScriptLine& line)
{
    const QString b = line.optionalChoice(QStringLiteral("button"), {QStringLiteral("left"), QStringLiteral("right"),
                                                                     QStringLiteral("other")})
                          .value_or(QStringLiteral("left"));
    return b == QLatin1String("left") ? Button::left : b == QLatin1String("right") ? Button::right : Button::other;
}

const CommandRegistrar mouse("mouse", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("move"), QStringLiteral("down"), QStringLiteral("up")});
    sim::EventsBackend& input = ctx.desktop().events();
    if (sub == QLatin1String("move")) {
        line.allowOnly({}, {}, 2);
        input.moveMouse(pointOf(line, 1));
        ctx.settle();
        return;
    }
    line.allowOnly({QStringLiteral("button")}, {}, 2);
    if (sub == QLatin1String("down")) input.mouseDown(pointOf(line, 1), buttonOf(line));
    else input.mouseUp(pointOf(line, 1), buttonOf(line));
    ctx.settle();
});

const CommandRegistrar click("click", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("button")}, {}, 1);
    ctx.desktop().events().click(pointOf(line, 0), buttonOf(line));
    ctx.settle();
});

const CommandRegistrar scroll("scroll", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("dx"), QStringLiteral("dy")}, {QStringLiteral("precise"), QStringLiteral("momentum")});
    ctx.desktop().events().scroll(line.number(QStringLiteral("dy")), line.hasWord(QStringLiteral("precise")),
                                  line.hasWord(QStringLiteral("momentum")), line.optionalNumber(QStringLiteral("dx")).value_or(0));
    ctx.settle();
});

} // namespace

} // namespace velmor::scenario
