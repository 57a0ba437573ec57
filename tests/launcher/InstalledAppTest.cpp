/*
 * Checks the scan for installed apps by writing bundles into a simulated file system and comparing
 * the sorted list that comes back. Finder and Velmor belong to the simulated world, so they appear
 * in the expected results although no test writes them. The scan is run directly for its contents
 * and order, and once asynchronously for the thread its answer arrives on.
 */
#include "launcher/InstalledApp.h"

#include "platform/sim/BundleWriter.h"
#include "support/SimEnvironment.h"

#include <QDir>

#include <gmock/gmock.h>

namespace velmor {

// Must stay in the namespace of InstalledApp, outside the unnamed one below: GoogleTest finds it
// by argument-dependent lookup and would otherwise print raw bytes when a match fails.
void PrintTo(const InstalledApp& app, std::ostream* os)
{
    *os << "{" << app.name.toStdString() << " " << app.bundleID.toStdString() << " " << app.path.toStdString() << "}";
}

namespace {

using ::testing::ElementsAre;

class InstalledAppTest : public test::SimTest {
protected:
    // A bundle at a world path (absolute: inside the root; relative: inside home).
    QString bundle(const QString& path, const QString& id, const QString& name, const QString& displayName = {},
                   bool binary = false)
    {
        // The resolved disk path is returned because that is the form the scan reports in the
        // app's path.
        const QString disk = sim.resolvePath(path);
        sim::BundleWriter::write(disk, {id, name, displayName, QStringLiteral("1.0"), binary});
        return disk;
    }
    std::vector<QString> names(const std::vector<InstalledApp>& apps)
    {
        std::vector<QString> out;
        for (const InstalledApp& a : apps) out.push_back(a.name);
        return out;
    }
};

TEST_F(InstalledAppTest, ListsBundlesOfEveryFolderOnceSortedAsTheFinderSorts)
{
    const QString first = bundle("/Applications/Mail.app", "com.apple.mail", "Mail");
    // Has the same bundle id as the entry above, so only one may be listed. The one in the
    // system-wide folder wins, as its name and path in the expectations show.
    bundle("Applications/Mail.app", "com.apple.mail", "Mail copy");
    const QString tool = bundle("/Applications/Utilities/Terminal.app", "com.apple.Terminal", "Terminal", {}, true);
    // Lies inside another bundle. The scan must list Host but not descend into it, and it also
    // skips the dot-named bundle and the one with an empty id below.
    bundle("/Applications/Host.app/Contents/Helpers/Nested.app", "com.nested", "Nested");
    bundle("/Applications/Host.app", "com.host", "Host");
    bundle("/Applications/.Hidden.app", "com.hidden", "Hidden");
    bundle("/Applications/NoId.app", "", "NoId");
    // With "app 2" this pins the sort order: digits compare as numbers and case is ignored, so 2
    // comes before 10. A plain character comparison would put "App 10" first.
    bundle("/System/Applications/App 10.app", "com.app10", "App 10");
    bundle("/System/Library/CoreServices/Applications/App 2.app", "com.app2", "app 2");
    // The display name takes precedence over the bundle name, so the list shows "显示" and not
    // "Shown".
    bundle("/Applications/Shown.app", "com.shown", "Shown", "显示");

    const std::vector<InstalledApp> apps = InstalledApp::scanInstalledApps();
    EXPECT_THAT(names(apps), ElementsAre("app 2", "App 10", "Finder", "Host", "Mail", "Terminal", "Velmor", "显示"));
    EXPECT_THAT(apps, ::testing::Contains(InstalledApp{"Mail", first, "com.apple.mail"}));
    EXPECT_THAT(apps, ::testing::Contains(InstalledApp{"Terminal", tool, "com.apple.Terminal"}));
}

TEST_F(InstalledAppTest, FinderIsListedUnderTheRunningFindersNameElseByTheBundleRule)
{
    sim.mutate([](sim::World& w, sim::Effects&) {
        for (sim::App& a : w.apps)
            if (a.bundleId == QLatin1String("com.apple.finder")) a.name = QStringLiteral("访达");
    });
    EXPECT_THAT(names(InstalledApp::scanInstalledApps()), ElementsAre("Velmor", "访达"));
    // Once that process has ended there is no running name to use, and the entry goes back to
    // "Finder" without leaving the list.
    sim.terminateApp(101);
    env.settle();
    EXPECT_THAT(names(InstalledApp::scanInstalledApps()), ElementsAre("Finder", "Velmor"));
}

TEST_F(InstalledAppTest, TheAsynchronousScanRunsOffMainAndAnswersOnMain)
{
    bundle("/Applications/Mail.app", "com.apple.mail", "Mail");
    std::optional<std::vector<InstalledApp>> result;
    bool onMain = false;
    // The callback writes to locals by reference, so the test has to settle before it returns. The
    // check right after the call proves that the answer is not given from inside it.
    InstalledApp::scanInstalledAppsAsync([&](std::vector<InstalledApp> apps) {
        onMain = dispatch::isMainThread();
        result = std::move(apps);
    });
    EXPECT_FALSE(result);
    env.settle();
    ASSERT_TRUE(result);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result->size(), 3u); // Mail, Finder and our own app
}

} // namespace
} // namespace velmor
