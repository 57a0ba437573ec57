// The system appearance: `appearance light|dark [accent=#RRGGBB] [scroller=overlay|legacy]` sets the
// effective appearance, the accent colour and the preferred scroller style; after `start` each change
// is announced by the platform's change signal.

#include "platform/screens/Appearance.h"
#include "platform/screens/ScrollerStyle.h"
#include "platform/sim/Desktop.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QRegularExpression>

namespace velmor::scenario {

namespace {

const CommandRegistrar appearance("appearance", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("accent"), QStringLiteral("scroller")}, {}, 1);
    const QString name = line.subcommand({QStringLiteral("light"), QStringLiteral("dark")});
    std::optional<QColor> accent;
    if (auto text = line.value(QStringLiteral("accent"))) {
        static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!pattern.match(*text).hasMatch())
            throw ScriptError(QStringLiteral("appearance: accent= must be #RRGGBB, not %1").arg(*text));
        accent = QColor(*text);
    }
    std::optional<screens::ScrollerStyle> scroller;
    if (auto text = line.value(QStringLiteral("scroller"))) {
        scroller = screens::fromRaw<screens::ScrollerStyle>(*text);
        if (!scroller) throw ScriptError(QStringLiteral("appearance: scroller= must be overlay or legacy, not %1").arg(*text));
    }
    ctx.desktop().setAppearance(*screens::fromRaw<screens::Appearance>(name), accent);
    if (scroller) ctx.desktop().setScrollerStyle(*scroller);
});

} // namespace

} // namespace velmor::scenario
