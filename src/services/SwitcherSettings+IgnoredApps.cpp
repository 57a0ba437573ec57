/*
 * Keeps the list of apps whose windows the all-apps panel leaves out. Saving drops our own app and
 * reading puts it at the head, so the combined list can be edited and passed straight back.
 * ignoredBundleIDs turns that combined list into a set for lookups.
 */
#include "services/SwitcherSettings.h"

#include "platform/system/System.h"
#include "services/StoredRecordList.h"

namespace velmor {

namespace {
const QString& ignoredAppsKey()
{
    static const QString key = QStringLiteral("switcher.globalPanelIgnoredApps");
    return key;
}
} // namespace

std::vector<GlobalIgnoredApp> SwitcherSettings::storedGlobalIgnoredApps()
{
    return StoredRecordList::load<GlobalIgnoredApp>(ignoredAppsKey());
}

std::vector<GlobalIgnoredApp> SwitcherSettings::globalIgnoredApps()
{
    std::vector<GlobalIgnoredApp> stored = storedGlobalIgnoredApps();
    const auto own = GlobalIgnoredApp::currentApp();
    if (!own) return stored;
    std::vector<GlobalIgnoredApp> list{*own};
    for (GlobalIgnoredApp& app : stored)
        if (app.bundleID != own->bundleID) list.push_back(std::move(app));
    return list;
}

void SwitcherSettings::saveGlobalIgnoredApps(const std::vector<GlobalIgnoredApp>& apps)
{
    const QString ownBundleID = system::processInfo().bundleIdentifier;
    std::vector<GlobalIgnoredApp> kept;
    for (const GlobalIgnoredApp& app : apps)
        if (app.bundleID != ownBundleID) kept.push_back(app);
    StoredRecordList::save(ignoredAppsKey(), kept);
}

QSet<QString> SwitcherSettings::ignoredBundleIDs()
{
    QSet<QString> ids;
    for (const GlobalIgnoredApp& app : globalIgnoredApps()) ids.insert(app.bundleID);
    // Added again because globalIgnoredApps may lack our own app when currentApp() yields nothing;
    // otherwise the set absorbs the duplicate.
    const QString ownBundleID = system::processInfo().bundleIdentifier;
    if (!ownBundleID.isEmpty()) ids.insert(ownBundleID);
    return ids;
}

} // namespace velmor
