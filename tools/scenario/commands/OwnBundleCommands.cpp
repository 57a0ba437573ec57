// Our own bundle's information as the about card and the update check read it:
// `own-bundle [version=TEXT] [build=TEXT] [display-name=TEXT] [localized-name=TEXT]`. An empty text
// (`version=""`) is a missing key; a word not given keeps what the world holds.

#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptLine.h"

namespace velmor::scenario {

namespace {

std::optional<QString> presentText(const std::optional<QString>& given, const std::optional<QString>& kept)
{
    if (!given) return kept;
    return given->isEmpty() ? std::nullopt : given;
}

const CommandRegistrar ownBundle("own-bundle", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("version"), QStringLiteral("build"), QStringLiteral("display-name"), QStringLiteral("localized-name")});
    const sim::World world = ctx.desktop().world();
    ctx.desktop().setOwnVersion(line.value(QStringLiteral("version")).value_or(world.ownShortVersion),
                                line.value(QStringLiteral("build")).value_or(world.ownBundleVersion));
    ctx.desktop().setOwnDisplayNames(presentText(line.value(QStringLiteral("display-name")), world.ownDisplayName),
                                     presentText(line.value(QStringLiteral("localized-name")), world.ownLocalizedDisplayName));
});

} // namespace

} // namespace velmor::scenario
