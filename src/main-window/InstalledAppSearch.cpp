/*
 * Finds apps by a typed text, lower-casing both sides with the default locale before comparing.
 */
#include "main-window/InstalledAppSearch.h"

#include <QLocale>

namespace velmor {

std::vector<InstalledApp> searchInstalledApps(const std::vector<InstalledApp>& apps, const QString& searchText)
{
    const QString needle = searchText.trimmed();
    // Returns early with a copy of the whole list, spaces alone included.
    if (needle.isEmpty()) return apps;
    const QLocale locale;
    const QString folded = locale.toLower(needle);
    std::vector<InstalledApp> shown;
    for (const InstalledApp& app : apps)
        if (locale.toLower(app.name).contains(folded) || locale.toLower(app.bundleID).contains(folded)) shown.push_back(app);
    return shown;
}

} // namespace velmor
