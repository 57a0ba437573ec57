// The system appearance: `appearance light|dark [accent=#RRGGBB]` sets the effective appearance and
// the accent colour; after `start` the change is announced by the platform's change signal.

#include "platform/screens/Appearance.h"
#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QRegularExpression>

namespace velmor::scenario {

namespace {

const CommandRegistrar appearance("appearance", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("accent")}, {}, 1);
    const QString name = line.subcommand({QStringLiteral("light"), QStringLiteral("dark")});
    std::optional<QColor> accent;
    if (auto text = line.value(QStringLiteral("accent"))) {
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!pattern.match(*text).hasMatch())
            throw ScriptError(QStringLiteral("appearance: accent= must be #RRGGBB, not %1").arg(*text));
        accent = QColor(*text);
    }
    ctx.desktop().setAppearance(*screens::fromRaw<screens::Appearance>(name), accent);
});

} // namespace

} // namespace velmor::scenario
