/*
 * Builds launcher entries for tests, prints them in failure messages, and reads or writes the
 * stored list as raw bytes. The builders go through one helper that derives name and path from the
 * bundle ID, and callers then set the date or key on the result. The storage functions work on a
 * single defaults key.
 */
#include "launcher/LauncherTestSupport.h"

#include "platform/defaults/Defaults.h"

namespace velmor {

// std::hex stays set on a stream, so std::dec is put back for integers printed later.
void PrintTo(const DockApp& app, std::ostream* os)
{
    *os << "{" << app.bundleID.toStdString() << " " << DockApp::rawValue(app.source).toStdString()
        << " key=" << app.keyCode << "/0x" << std::hex << app.modifiers << std::dec << " \""
        << app.keyDisplay.toStdString() << "\" date=" << app.dateAdded << (app.autoOwned ? " autoOwned" : "") << "}";
}

namespace test {

namespace {
// The part after the last dot becomes the name: com.apple.mail gives mail and
// /Applications/mail.app.
DockApp make(const QString& bundleID, DockApp::Source source)
{
    DockApp app;
    app.name = bundleID.section(QLatin1Char('.'), -1);
    app.bundleID = bundleID;
    app.path = QStringLiteral("/Applications/%1.app").arg(app.name);
    app.source = source;
    return app;
}
} // namespace

DockApp manualApp(const QString& bundleID, double dateAdded)
{
    DockApp app = make(bundleID, DockApp::Source::manual);
    app.dateAdded = dateAdded;
    return app;
}

DockApp batchApp(const QString& bundleID) { return make(bundleID, DockApp::Source::batch); }
DockApp autoApp(const QString& bundleID) { return make(bundleID, DockApp::Source::auto_); }

DockApp withKey(DockApp app, uint16_t keyCode, uint64_t modifiers)
{
    app.keyCode = keyCode;
    app.modifiers = modifiers;
    return app;
}

std::vector<QString> bundleIDs(const std::vector<DockApp>& apps)
{
    std::vector<QString> out;
    for (const DockApp& a : apps) out.push_back(a.bundleID);
    return out;
}

QByteArray storedAppsData() { return defaults::data(QStringLiteral("velmor.addedApps")).value_or(QByteArray()); }

void storeAppsJson(const QByteArray& json) { defaults::set(QStringLiteral("velmor.addedApps"), json); }

} // namespace test
} // namespace velmor
