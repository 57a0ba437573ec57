/*
 * Puts app bundles into a simulated desktop, then writes the Dock preferences listing them; a
 * failed bundle ends the call before the preferences are touched.
 */
#include "support/DockTestWorld.h"

#include "platform/sim/BundleWriter.h"

#include <QFileInfo>

namespace velmor::test {

bool writeDockApps(sim::Desktop& desktop, const QStringList& names, sim::DockPreferencesWriter::Mode mode)
{
    std::vector<sim::DockPreferencesWriter::Tile> tiles;
    for (const QString& name : names) {
        const QString path = desktop.resolvePath(QStringLiteral("/Applications/%1.app").arg(name));
        // A path that already exists is left as it is, whatever it holds.
        if (!QFileInfo::exists(path) && !sim::BundleWriter::write(path, {dockBundleID(name), name})) return false;
        tiles.push_back({path, dockBundleID(name), name, std::nullopt});
    }
    return sim::DockPreferencesWriter::write(desktop.dockPreferencesPath(), tiles,
                                             sim::DockPreferencesWriter::Format::binary, mode);
}

} // namespace velmor::test
