// `snapshot kit=NAME …`: lays one registered kit view out, forces the appearance and the stored
// theme asked for, and renders it transparent at the picture's scale (see KitViews.h).

#include "scenario/commands/KitViews.h"
#include "scenario/commands/SnapshotKinds.h"
#include "scenario/commands/StoredThemeOverride.h"
#include "scenario/commands/ViewPicture.h"

#include "platform/defaults/Defaults.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "ui-kit/PanelTheme.h"

#include <QWidget>

#include <map>

namespace velmor::scenario {

namespace {

std::map<QString, KitView>& views()
{
    static std::map<QString, KitView> v;
    return v;
}

// A view that only fills what it is offered has no ideal size of its own.
const QSize kFillSize(320, 200);

QSize sizeOf(const ScriptLine& line, const QWidget& view)
{
    if (auto text = line.value(QStringLiteral("size"))) {
        const QStringList wh = text->split(QLatin1Char(','));
        if (wh.size() != 2) throw ScriptError(QStringLiteral("snapshot: size= takes W,H, not %1").arg(*text));
        const int w = int(ScriptLine::toInteger(wh[0], QStringLiteral("size width")));
        const int h = int(ScriptLine::toInteger(wh[1], QStringLiteral("size height")));
        if (w <= 0 || h <= 0 || w > 8192 || h > 8192)
            throw ScriptError(QStringLiteral("snapshot: size %1×%2 is out of range").arg(w).arg(h));
        return QSize(w, h);
    }
    // A fixed width or height counts over the hint, as a layout would honour it.
    const QSize hint = view.sizeHint().expandedTo(view.minimumSize()).boundedTo(view.maximumSize());
    return hint.isValid() && !hint.isEmpty() ? hint : kFillSize;
}

QImage renderKit(ScenarioContext& ctx, const ScriptLine& line)
{
    const QString name = line.required(QStringLiteral("kit"));
    auto it = views().find(name);
    if (it == views().end()) {
        QStringList names;
        for (const auto& [n, v] : views()) names << n;
        throw ScriptError(QStringLiteral("snapshot: kit=%1 is no kit view (%2)").arg(name, names.join(QLatin1Char('|'))));
    }
    const KitView& kit = it->second;
    line.allowOnly(kit.keys + QStringList{QStringLiteral("kit"), QStringLiteral("path"), QStringLiteral("probe"),
                                          QStringLiteral("size"), QStringLiteral("scale"), QStringLiteral("appearance"),
                                          QStringLiteral("theme")},
                   kit.words);
    const double scale = snapshotScale(line);
    std::optional<screens::Appearance> appearance;
    if (auto raw = line.optionalChoice(QStringLiteral("appearance"), {QStringLiteral("light"), QStringLiteral("dark")}))
        appearance = screens::fromRaw<screens::Appearance>(*raw);

    const StoredThemeOverride theme(ctx, line.value(QStringLiteral("theme")));
    return renderViewAlone(ctx, kit.make(ctx, line), scale, appearance, [&line](const QWidget& view) { return sizeOf(line, view); });
}

const SnapshotRegistrar kitSnapshot(QStringLiteral("kit"), SnapshotKind{{}, {}, renderKit, true});

} // namespace

void registerKitView(const QString& name, KitView view) { views()[name] = std::move(view); }

} // namespace velmor::scenario
