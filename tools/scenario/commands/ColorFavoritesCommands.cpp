// The colour picker's favourites: `favorites add TEXT` and `favorites remove TEXT` call the store as
// the picker does (with Color.fromHex of the text); `dump favorites` prints its list.

#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "ui-kit/ClipboardColorFavoritesStore.h"

#include <QJsonArray>

namespace velmor::scenario {

namespace {

const CommandRegistrar favorites("favorites", [](ScenarioContext&, const ScriptLine& line) {
    const QString sub = line.subcommand({QStringLiteral("add"), QStringLiteral("remove")});
    line.allowOnly({}, {}, 2);
    if (line.words.size() != 2) throw ScriptError(QStringLiteral("favorites %1: expected one colour text").arg(sub));
    const std::optional<Color> color = Color::fromHex(line.words[1]);
    if (!color) throw ScriptError(QStringLiteral("favorites %1: %2 is no colour").arg(sub, line.words[1]));
    ClipboardColorFavoritesStore& store = ClipboardColorFavoritesStore::shared();
    if (sub == QLatin1String("add")) store.add(*color);
    else store.remove(*color);
});

const DumpRegistrar favoritesDump("favorites", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonArray colors;
    for (const Color& c : ClipboardColorFavoritesStore::shared().colors())
        colors.append(c.hexString() ? QJsonValue(*c.hexString()) : QJsonValue());
    out.add(QStringLiteral("colors"), colors);
});

} // namespace

} // namespace velmor::scenario
