// The operating-system version the simulation reports: `os version=MAJOR[.MINOR[.PATCH]]`, before
// `start` (code paths chosen by version, such as the panel's glass, read it at launch and later).

#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

namespace velmor::scenario {

namespace {

const CommandRegistrar os("os", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("version")}, {}, 0);
    if (ctx.isStarted()) throw ScriptError(QStringLiteral("os version=…: the version is a fact of launch; give it before start"));
    const QString text = line.required(QStringLiteral("version"));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 3) throw ScriptError(QStringLiteral("os: version= takes MAJOR[.MINOR[.PATCH]], not %1").arg(text));
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < int(parts.size()); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || numbers[i] < 0)
            throw ScriptError(QStringLiteral("os: version= takes MAJOR[.MINOR[.PATCH]], not %1").arg(text));
    }
    ctx.desktop().setOsVersion(numbers[0], numbers[1], numbers[2]);
});

} // namespace

} // namespace velmor::scenario
