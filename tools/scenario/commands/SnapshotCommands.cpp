// `snapshot KIND … path=FILE [probe=x,y;x,y…]`: renders what a kind names to a PNG and prints
// {"kind":"snapshot","what":…,"path":…,"pixels":[w,h]} with, when asked, "probes": the written
// image's pixels as unpremultiplied [r,g,b,a].

#include "scenario/commands/SnapshotKinds.h"

#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <map>

namespace velmor::scenario {

namespace {

// A function-local static is built on the first call, so a registrar at namespace scope in another
// source file can add its kind during static initialization, whichever file is initialized first.
// A plain global map could still be unconstructed at that point.
std::map<QString, SnapshotKind>& kinds()
{
    static std::map<QString, SnapshotKind> k;
    return k;
}

// Turns the probe= text into one [r,g,b,a] array per point, in the order written. Empty segments
// are skipped, so "0,0;10,5;" gives two entries. Runs after the PNG is saved, so a malformed or
// outside point throws with the file already on disk and no snapshot line printed.
QJsonArray probes(const QImage& image, const QString& text)
{
    QJsonArray out;
    for (const QString& point : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList xy = point.split(QLatin1Char(','));
        if (xy.size() != 2) throw ScriptError(QStringLiteral("snapshot: probe= takes x,y;x,y…, not %1").arg(point));
        const int x = int(ScriptLine::toInteger(xy[0], QStringLiteral("probe x")));
        const int y = int(ScriptLine::toInteger(xy[1], QStringLiteral("probe y")));
        if (!image.valid(x, y))
            throw ScriptError(QStringLiteral("snapshot: probe %1,%2 lies outside the %3×%4 image")
                                  .arg(x)
                                  .arg(y)
                                  .arg(image.width())
                                  .arg(image.height()));
        // pixelColor gives unpremultiplied channels even when the image is stored in a
        // premultiplied format, which raw pixel data would not.
        const QColor c = image.pixelColor(x, y);
        out.append(QJsonArray{c.red(), c.green(), c.blue(), c.alpha()});
    }
    return out;
}

const CommandRegistrar snapshot("snapshot", [](ScenarioContext& ctx, const ScriptLine& line) {
    QStringList names;
    // Names are collected when the command runs, so the accepted words are whatever kinds have
    // been registered by then.
    for (const auto& [name, kind] : kinds()) names << name;
    // The kit's views are named by an argument, not a word.
    const QString what = line.has(QStringLiteral("kit")) ? QStringLiteral("kit") : line.subcommand(names);
    const SnapshotKind& kind = kinds().at(what);
    if (!kind.checksItsOwnArguments)
        line.allowOnly(kind.keys + QStringList{QStringLiteral("path"), QStringLiteral("probe")}, kind.words, 1);
    const QString path = ctx.resolvePath(line.required(QStringLiteral("path")));
    const QImage image = kind.render(ctx, line);
    // QImage::save does not create directories, so a missing parent is made first.
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG")) throw ScriptError(QStringLiteral("snapshot: cannot write %1").arg(path));

    OutputLine out(QStringLiteral("snapshot"));
    out.add(QStringLiteral("what"), what);
    if (what == QLatin1String("kit")) out.add(QStringLiteral("kit"), line.required(QStringLiteral("kit")));
    out.add(QStringLiteral("path"), ctx.scriptPath(path));
    out.add(QStringLiteral("pixels"), QJsonArray{image.width(), image.height()});
    if (auto probe = line.value(QStringLiteral("probe"))) out.add(QStringLiteral("probes"), probes(image, *probe));
    ctx.write(out);
});

} // namespace

// Registering a name a second time replaces the earlier kind.
void registerSnapshotKind(const QString& what, SnapshotKind kind) { kinds()[what] = std::move(kind); }

} // namespace velmor::scenario
