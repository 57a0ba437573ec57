#pragma once
// One installed application bundle, and the scan that lists them for the app pickers: the
// workspace's own catalogue where the desktop keeps one (desktop entries), else every ".app" in the
// applications folders (the first copy of a bundle identifier wins), then Finder; sorted by name as
// the Finder sorts names. The scan is synchronous and reads only the file system, bundle
// information and the running applications: run it off the main thread (scanInstalledAppsAsync
// does, and hands the result to main).

#include <QString>

#include <functional>
#include <vector>

namespace velmor {

struct InstalledApp {
    QString name;
    QString path;     // the ".app" bundle as found
    QString bundleID; // never empty; unique within one scan

    bool operator==(const InstalledApp&) const = default;

    static std::vector<InstalledApp> scanInstalledApps();
    // The scan on a global queue; completion gets the list on main.
    static void scanInstalledAppsAsync(std::function<void(std::vector<InstalledApp>)> completion);

    // The folders scanned, in order, as disk paths.
    static std::vector<QString> scannedFolders();
};

// Name order as the Finder shows it: negative, 0 or positive.
int finderCompare(const QString& a, const QString& b);

} // namespace velmor
