#include "platform/sim/DockState.h"

#include "platform/sim/World.h"
#include "platform/system/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace velmor::sim {

namespace {

// The Dock holds its items in memory; reading a title must not parse the file again each time (a
// list of n items is read title by title). The titles of the last bytes read, per thread.
struct ParsedFile {
    QByteArray bytes;
    QStringList titles;
};

QStringList keptTitles(const QByteArray& bytes)
{
    QStringList out;
    const auto root = system::PropertyList::fromBytes(bytes);
    if (!root) return out;
    const platform::ValueArray* items = (*root)["persistent-apps"].asArray();
    if (!items) return out;
    for (const platform::Value& item : *items) {
        const platform::Value& tile = item["tile-data"];
        if (auto label = tile["file-label"].asString(); label && !label->isEmpty()) {
            out.append(*label);
            continue;
        }
        const auto url = tile["file-data"]["_CFURLString"].asString();
        if (!url) continue;
        QString path = QUrl(*url).path();
        while (path.endsWith(QLatin1Char('/'))) path.chop(1);
        out.append(QFileInfo(path).fileName().remove(QStringLiteral(".app")));
    }
    return out;
}

const QStringList& fileTitles(const QString& path)
{
    thread_local ParsedFile last;
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.isEmpty() || bytes != last.bytes) last = ParsedFile{bytes, keptTitles(bytes)};
    return last.titles;
}

} // namespace

QStringList DockState::titles(bool withFinder) const
{
    if (liveTitles) return *liveTitles;
    QStringList out;
    if (withFinder) out.append(QStringLiteral("Finder"));
    out.append(fileTitles(preferencesPath));
    return out;
}

platform::ServerRect DockState::listFrame(const World& world) const
{
    if (frame) return *frame;
    if (world.displays.empty()) return {};
    const platform::ServerRect d = world.displays.front().frame;
    return {d.x, d.maxY() - 70, d.width, 70};
}

} // namespace velmor::sim
