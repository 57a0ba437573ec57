#pragma once
// A system Dock for launcher tests: app bundles in the world root and the Dock's real preference
// file listing them, written as the Dock writes it.

#include "platform/sim/Desktop.h"
#include "platform/sim/DockPreferencesWriter.h"

#include <QString>
#include <QStringList>

namespace velmor::test {

// Writes /Applications/<name>.app with bundle identifier "com.test.<name>" for every name, then
// the Dock file keeping them in the given order (labels = names). Returns false on a write error.
bool writeDockApps(sim::Desktop& desktop, const QStringList& names,
                   sim::DockPreferencesWriter::Mode mode = sim::DockPreferencesWriter::Mode::inPlace);
// The bundle identifier writeDockApps gives a name.
inline QString dockBundleID(const QString& name) { return QStringLiteral("com.test.") + name; }

} // namespace velmor::test
