// App icons: `icon load path=… [scale=1|2]` does what an app icon view does when it comes on screen
// and prints {"kind":"icon","path":…,"from":"cache"|"rendered"|"unrendered","pixels":[w,h],"cost":…}
// when the icon arrives (cost null for an unrendered picture, which is not cached); `dump icon-cache`
// prints the shared cache.

#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "ui-kit/AppIconCache.h"
#include "ui-kit/AppIconView.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// The empty answer after the switch is reached only by a value outside the three named sources.
QString sourceName(AppIconView::IconSource from)
{
    switch (from) {
    case AppIconView::IconSource::cache: return QStringLiteral("cache");
    case AppIconView::IconSource::rendered: return QStringLiteral("rendered");
    case AppIconView::IconSource::unrendered: return QStringLiteral("unrendered");
    }
    return {};
}

QJsonArray pixels(QSize size) { return QJsonArray{size.width(), size.height()}; }

const CommandRegistrar icon("icon", [](ScenarioContext& ctx, const ScriptLine& line) {
    // The answer is not needed: the call is made for its check that the first word is load.
    line.subcommand({QStringLiteral("load")});
    line.allowOnly({QStringLiteral("path"), QStringLiteral("scale")}, {}, 1);
    const QString path = ctx.resolvePath(line.required(QStringLiteral("path")));
    // Stays empty when the script gives no scale=, and is handed to loadIcon that way, so the
    // choice is left to the view's own code.
    const std::optional<double> scale = line.optionalNumber(QStringLiteral("scale"));
    if (scale && *scale != 1 && *scale != 2) throw ScriptError(QStringLiteral("icon load: scale= is 1 or 2"));
    // The callback may run after this handler has returned, so it holds its own copy of path. The
    // context is held by reference and must still exist when the icon arrives.
    AppIconView::loadIcon(path, scale, [&ctx, path](const QImage& image, AppIconView::IconSource from) {
        OutputLine out(QStringLiteral("icon"));
        // The resolved path is turned back into its script form, which keeps the private root
        // folder out of the output.
        out.add(QStringLiteral("path"), ctx.scriptPath(path));
        out.add(QStringLiteral("from"), sourceName(from));
        out.add(QStringLiteral("pixels"), pixels(image.size()));
        // Cost is computed from the delivered image, for cached and freshly rendered icons alike;
        // an unrendered one writes null.
        out.add(QStringLiteral("cost"), from == AppIconView::IconSource::unrendered ? QJsonValue()
                                                                                     : QJsonValue(qint64(iconCost(image))));
        ctx.write(out);
    });
});

const DumpRegistrar iconCacheDump("icon-cache", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    // The one free word is the dump's own name; anything after it is an error.
    line.allowOnly({}, {}, 1);
    const AppIconCache& cache = AppIconCache::shared();
    QJsonArray entries;
    for (const AppIconCache::Entry& e : cache.entries())
        entries.append(QJsonObject{{"path", ctx.scriptPath(e.path)}, {"pixels", pixels(e.pixels)}, {"cost", qint64(e.cost)}});
    // Count and total cost are the cache's own figures, not sums over the entries listed below, so
    // a test can compare the two.
    out.add(QStringLiteral("count"), cache.count());
    out.add(QStringLiteral("totalCost"), qint64(cache.totalCost()));
    out.add(QStringLiteral("countLimit"), AppIconCache::kCountLimit);
    out.add(QStringLiteral("totalCostLimit"), qint64(AppIconCache::kTotalCostLimit));
    out.add(QStringLiteral("entries"), entries);
});

} // namespace

} // namespace velmor::scenario
