#pragma once
// Small builders and printers the launcher tests share.

#include "launcher/DockApp.h"

#include <QByteArray>
#include <QString>

#include <ostream>
#include <vector>

// Readable failures for text (gtest finds the printer by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velmor {

void PrintTo(const DockApp& app, std::ostream* os);

namespace test {

DockApp manualApp(const QString& bundleID, double dateAdded = 0);
DockApp batchApp(const QString& bundleID);
DockApp autoApp(const QString& bundleID);
// The same app with a hot key (its display text left empty).
DockApp withKey(DockApp app, uint16_t keyCode, uint64_t modifiers);

std::vector<QString> bundleIDs(const std::vector<DockApp>& apps);

// The stored launcher list as it is written (JSON data), or empty when nothing is stored.
QByteArray storedAppsData();
void storeAppsJson(const QByteArray& json);

} // namespace test
} // namespace velmor
