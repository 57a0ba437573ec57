/*
 * Builds one sorted list of installed applications, from the workspace's catalogue or else from
 * the application folders with the Finder added last. Both routes collect into a Scan, whose set
 * of seen identifiers admits the first app with a given identifier and turns later ones away.
 * finderCompare supplies the order by walking two names chunk by chunk. The asynchronous form runs
 * the same scan on a background queue and moves the result to main.
 */
#include "launcher/InstalledApp.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/system/System.h"
#include "platform/workspace/Bundle.h"
#include "platform/workspace/Files.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <set>

namespace velmor {

namespace {

const QString kFinderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");

struct Scan {
    std::vector<InstalledApp> apps;
    std::set<QString> seen;

    // Skips a path that does not open as a bundle, has no identifier or repeats one. The first
    // name present wins: the forced one, the bundle's display name, its plain name, then the
    // file's display name without ".app".
    void add(const QString& path, const std::optional<QString>& forcedName)
    {
        const std::optional<workspace::Bundle> bundle = workspace::Bundle::open(path);
        if (!bundle) return;
        const std::optional<QString> bundleID = bundle->bundleIdentifier();
        if (!bundleID || bundleID->isEmpty() || seen.count(*bundleID)) return;
        QString name;
        if (forcedName) name = *forcedName;
        else if (auto display = bundle->infoValue(QStringLiteral("CFBundleDisplayName")).asString()) name = *display;
        else if (auto bundleName = bundle->infoValue(QStringLiteral("CFBundleName")).asString()) name = *bundleName;
        else name = workspace::files::displayName(path).remove(QStringLiteral(".app"));
        seen.insert(*bundleID);
        apps.push_back({name, path, *bundleID});
    }
};

// One run of digits or of other characters.
QStringView chunkAt(QStringView s, qsizetype at)
{
    // The position must lie inside the text, since this character is read unchecked. A chunk
    // therefore has at least one character, which keeps finderCompare's loop moving forward.
    const bool digits = s[at].isDigit();
    qsizetype end = at;
    while (end < s.size() && s[end].isDigit() == digits) ++end;
    return s.mid(at, end - at);
}

std::vector<InstalledApp> sortedByName(std::vector<InstalledApp> apps);

} // namespace

int finderCompare(const QString& a, const QString& b)
{
    // As the Finder sorts names: runs of digits by their value, the rest without regard to case in
    // the user's language. The collator's own numeric mode needs ICU, which not every Qt has.
    const QString x = a.toCaseFolded(), y = b.toCaseFolded();
    qsizetype i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        const QStringView cx = chunkAt(x, i), cy = chunkAt(y, j);
        int order = 0;
        if (cx[0].isDigit() && cy[0].isDigit()) {
            // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
            QStringView nx = cx, ny = cy;
            while (nx.size() > 1 && nx[0] == u'0') nx = nx.mid(1);
            while (ny.size() > 1 && ny[0] == u'0') ny = ny.mid(1);
            // Without leading zeros the longer run is the larger number, so no conversion is
            // needed that a long run could overflow. "App 2" and "App 10" tie on "app ", then one
            // digit against two puts "App 2" first.
            order = nx.size() != ny.size() ? (nx.size() < ny.size() ? -1 : 1) : nx.compare(ny);
        } else {
            order = QString::localeAwareCompare(cx, cy);
        }
        if (order != 0) return order < 0 ? -1 : 1;
        // Each side advances by its own length, because equal chunks can differ in size, as "007"
        // and "7" do.
        i += cx.size();
        j += cy.size();
    }
    // At least one name is used up here. If both are, they are equal; otherwise the shorter comes
    // first, as "Note" before "Note 2".
    return x.size() - i == y.size() - j ? 0 : (i == x.size() ? -1 : 1);
}

namespace {

std::vector<InstalledApp> sortedByName(std::vector<InstalledApp> apps)
{
    // Stable, so names that compare equal, such as "App 1" and "App 01", stay in the order they
    // were found.
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp& a, const InstalledApp& b) { return finderCompare(a.name, b.name) < 0; });
    return apps;
}

} // namespace

// The order decides which duplicate is kept: a copy in /Applications wins over one in the home
// folder.
std::vector<QString> InstalledApp::scannedFolders()
{
    return {system::systemPath(QStringLiteral("/Applications")),
            QDir(system::homeDirectory()).filePath(QStringLiteral("Applications")),
            system::systemPath(QStringLiteral("/System/Applications")),
            system::systemPath(QStringLiteral("/System/Library/CoreServices/Applications"))};
}

std::vector<InstalledApp> InstalledApp::scanInstalledApps()
{
    workspace::willScanInstalledApps();
    Scan scan;
    // An empty catalogue still counts as one; the folders are searched only when there is none.
    if (std::optional<std::vector<workspace::InstalledApplication>> listed = workspace::installedApplications()) {
        // A desktop with a catalogue of its own lists each app once, by its own identifier.
        for (workspace::InstalledApplication& app : *listed)
            if (!app.identifier.isEmpty() && scan.seen.insert(app.identifier).second)
                scan.apps.push_back({std::move(app.name), std::move(app.path), std::move(app.identifier)});
        return sortedByName(std::move(scan.apps));
    }
    for (const QString& folder : scannedFolders()) {
        workspace::files::enumerate(folder, [&](const QString& path) {
            if (QFileInfo(path).suffix() == QLatin1String("app")) scan.add(path, std::nullopt);
        });
    }
    // The Finder lies directly in CoreServices, outside the folders listed above, so it is added
    // by its path.
    const QString finder = system::systemPath(kFinderPath);
    if (workspace::files::exists(finder)) {
        std::optional<QString> name;
        // A running Finder supplies its localized name. Without one, add() falls back on the names
        // in the bundle.
        const auto running = workspace::runningApplications(QStringLiteral("com.apple.finder"));
        if (!running.empty()) name = running.front().localizedName();
        scan.add(finder, name);
    }

    return sortedByName(std::move(scan.apps));
}

void InstalledApp::scanInstalledAppsAsync(std::function<void(std::vector<InstalledApp>)> completion)
{
    // Both lambdas are mutable so that the callback and the list can be moved along instead of
    // copied.
    dispatch::global(dispatch::QoS::userInitiated).async([completion = std::move(completion)]() mutable {
        std::vector<InstalledApp> apps = scanInstalledApps();
        dispatch::main().async([completion = std::move(completion), apps = std::move(apps)]() mutable {
            if (completion) completion(std::move(apps));
        });
    });
}

} // namespace velmor
