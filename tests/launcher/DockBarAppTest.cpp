/*
 * Checks the reading of the Dock's app list: the kept apps from its preferences file, and the
 * order the running Dock shows. Each test writes bundles into the simulated disk, writes a
 * preferences file that points at them, then loads the list and compares names, identifiers or
 * paths. Finder heads each list that loads, though no test writes a tile for it. A load that fails
 * gives an empty optional, which is kept apart from a list holding Finder alone.
 */
#include "launcher/DockBarApp.h"

#include "platform/sim/BundleWriter.h"
#include "platform/sim/DockPreferencesWriter.h"
#include "support/SimEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace velmor {

// GoogleTest finds this printer by argument-dependent lookup, so it stays in velmor and outside
// the unnamed namespace; there it would be missed and a failed match would print raw bytes.
void PrintTo(const DockBarApp& app, std::ostream* os)
{
    *os << "{" << app.name.toStdString() << " " << app.bundleID.toStdString() << " " << app.path.toStdString() << "}";
}

namespace {

using ::testing::ElementsAre;
using Tile = sim::DockPreferencesWriter::Tile;

// Keeps order and duplicates, so an ElementsAre on the result checks both.
std::vector<QString> ids(const std::vector<DockBarApp>& apps)
{
    std::vector<QString> out;
    for (const DockBarApp& a : apps) out.push_back(a.bundleID);
    return out;
}

std::vector<QString> names(const std::vector<DockBarApp>& apps)
{
    std::vector<QString> out;
    for (const DockBarApp& a : apps) out.push_back(a.name);
    return out;
}

class DockBarAppTest : public test::SimTest {
protected:
    // A bundle at /Applications/<name>.app inside the world root; its disk path.
    QString bundle(const QString& name, const QString& id, const QString& displayName = {})
    {
        // The returned path is the resolved one, the form in which the loaded apps' paths are
        // compared.
        const QString path = sim.resolvePath(QStringLiteral("/Applications/%1.app").arg(name));
        sim::BundleWriter::write(path, {id, name, displayName});
        return path;
    }
    void writeDock(const std::vector<Tile>& tiles,
                   sim::DockPreferencesWriter::Format format = sim::DockPreferencesWriter::Format::binary)
    {
        // A failed ASSERT_TRUE leaves only this helper, not the calling test, and it needs a
        // function that returns void.
        ASSERT_TRUE(sim::DockPreferencesWriter::write(sim.dockPreferencesPath(), tiles, format));
    }
};

TEST_F(DockBarAppTest, PersistentAppsFollowFileOrderAfterFinderInBinaryAndXml)
{
    const QString mail = bundle("Mail", "com.apple.mail");
    const QString notes = bundle("Notes", "com.apple.Notes");
    for (auto format : {sim::DockPreferencesWriter::Format::binary, sim::DockPreferencesWriter::Format::xml}) {
        // Notes stands before Mail although its bundle was created second, so the expected order
        // can only come from the file. Its label differs from the bundle's name, which shows that
        // the label wins.
        writeDock({{notes, "com.apple.Notes", "便笺"}, {mail, "com.apple.mail", "Mail"}}, format);
        const auto apps = DockBarApp::loadPersistentApps();
        ASSERT_TRUE(apps);
        EXPECT_THAT(*apps, ElementsAre(DockBarApp{"Finder", "com.apple.finder", sim.resolvePath("/System/Library/CoreServices/Finder.app")},
                                       DockBarApp{"便笺", "com.apple.Notes", notes},
                                       DockBarApp{"Mail", "com.apple.mail", mail}));
    }
}

// Six tiles go in and only the last comes out. The usable Mail tile stands behind two broken ones
// for the same bundle, so a rejected tile must not use up its identifier.
TEST_F(DockBarAppTest, TheItemRuleDropsWhatIsNoAppOnDisk)
{
    const QString mail = bundle("Mail", "com.apple.mail");
    const QString noId = bundle("NoId", "");
    const QString gone = bundle("Gone", "com.gone");
    // Removed after being written, so the tile points at a path that no longer exists.
    QDir(gone).removeRecursively();
    const QString folder = sim.resolvePath("/Applications/Utilities");
    // The folder has to exist; otherwise the tile could be dropped as missing rather than for its
    // lacking suffix.
    QDir().mkpath(folder);
    writeDock({
        {folder, "com.folder", "Utilities"},                                          // not an .app
        {mail, std::nullopt, std::nullopt, QStringLiteral("file://%1/Mail.APP/").arg(QFileInfo(mail).path())}, // ".APP" is not ".app"
        {gone, "com.gone", "Gone"},                                                   // deleted bundle
        {noId, std::nullopt, "NoId"},                                                 // no identifier anywhere
        {mail, std::nullopt, std::nullopt, QStringLiteral("::not a url")},           // unparsable
        {mail + "/../Mail.app", std::nullopt, QString()},                              // standardized, named by bundle
    });
    const auto apps = DockBarApp::loadPersistentApps();
    ASSERT_TRUE(apps);
    // Finder is matched by identifier alone. Mail is matched in full: its tile's path,
    // Mail.app/../Mail.app, has to collapse to the plain bundle path, and its empty label has to
    // give way to the bundle's name.
    EXPECT_THAT(*apps, ElementsAre(::testing::Field(&DockBarApp::bundleID, "com.apple.finder"),
                                   DockBarApp{"Mail", "com.apple.mail", mail}));
}

TEST_F(DockBarAppTest, NamesComeFromLabelThenDisplayNameThenBundleNameThenFileName)
{
    const QString shown = bundle("Shown", "com.shown", "显示名");
    const QString plain = bundle("Plain", "com.plain");
    const QString bare = sim.resolvePath("/Applications/Bare.app");
    QDir().mkpath(bare); // no Info.plist at all
    // An empty label and an absent one both fall through to the next source. The first two tiles
    // carry no identifier either, so theirs must come from the bundle. Bare has no Info.plist to
    // supply one, so its tile has to, or it would be dropped.
    writeDock({{shown, std::nullopt, QString()}, {plain, std::nullopt, std::nullopt}, {bare, "com.bare", QString()}});
    const auto apps = DockBarApp::loadPersistentApps();
    ASSERT_TRUE(apps);
    // Shown gives its display name ahead of its bundle name, Plain has no display name, and Bare
    // is left with its file name minus the .app suffix.
    EXPECT_THAT(names(*apps), ElementsAre("Finder", "显示名", "Plain", "Bare"));
}

// Two bundles at different paths share com.same; A comes first in the file, so B is dropped
// although its path and label differ.
TEST_F(DockBarAppTest, TheFirstItemOfABundleIdentifierWins)
{
    const QString a = bundle("A", "com.same");
    const QString b = bundle("B", "com.same");
    writeDock({{a, "com.same", "A"}, {b, "com.same", "B"}});
    EXPECT_THAT(names(*DockBarApp::loadPersistentApps()), ElementsAre("Finder", "A"));
}

TEST_F(DockBarAppTest, AFailedReadIsNoneAndAnEmptyDockIsAList)
{
    EXPECT_FALSE(DockBarApp::loadPersistentApps()) << "no file";
    // The folder is made first because opening a file for writing does not create its parents.
    QDir().mkpath(QFileInfo(sim.dockPreferencesPath()).path());
    QFile file(sim.dockPreferencesPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    file.close();
    EXPECT_FALSE(DockBarApp::loadPersistentApps());
    // The live reader needs the preferences too, so an unreadable file fails it as well.
    EXPECT_FALSE(DockBarApp::loadLiveOrderedApps());

    // Replaces the broken file with a valid one that has no tiles: now a list comes back instead
    // of none.
    writeDock({});
    const auto apps = DockBarApp::loadPersistentApps();
    ASSERT_TRUE(apps);
    EXPECT_THAT(ids(*apps), ElementsAre("com.apple.finder"));
}

TEST_F(DockBarAppTest, LiveOrderComesFromTheDockListAndNamesFromThePreferences)
{
    const QString mail = bundle("Mail", "com.apple.mail");
    const QString notes = bundle("Notes", "com.apple.Notes");
    const QString safari = bundle("Safari", "com.apple.Safari");
    writeDock({{mail, "com.apple.mail", "Mail"}, {notes, "com.apple.Notes", "Notes"}, {safari, "com.apple.Safari", "Safari"}});
    // The file's order until the Dock shows another.
    EXPECT_THAT(ids(*DockBarApp::loadLiveOrderedApps()),
                ElementsAre("com.apple.finder", "com.apple.mail", "com.apple.Notes", "com.apple.Safari"));

    // Finder is third here but still comes first in the result. Trash matches no kept app and is
    // skipped, and Notes drops out because the Dock does not show it.
    sim.setDockLiveTitles(QStringList{"Safari", "Trash", "Finder", "Mail"});
    EXPECT_THAT(ids(*DockBarApp::loadLiveOrderedApps()), ElementsAre("com.apple.finder", "com.apple.Safari", "com.apple.mail"));

    // An empty list of titles is an answer in itself and is not the same as none having been set,
    // which gave the file's order above.
    sim.setDockLiveTitles(QStringList{});
    EXPECT_THAT(ids(*DockBarApp::loadLiveOrderedApps()), ElementsAre("com.apple.finder"));
}

// Live titles are matched to apps by name, and the later app takes over a shared name. Both titles
// therefore lead to com.b, which is listed once.
TEST_F(DockBarAppTest, TwoKeptAppsWithOneLabelLeaveOnlyTheLaterToTheLiveReader)
{
    const QString a = bundle("A", "com.a");
    const QString b = bundle("B", "com.b");
    writeDock({{a, "com.a", "Same"}, {b, "com.b", "Same"}});
    sim.setDockLiveTitles(QStringList{"Same", "Same"});
    EXPECT_THAT(ids(*DockBarApp::loadLiveOrderedApps()), ElementsAre("com.apple.finder", "com.b"));
}

TEST_F(DockBarAppTest, NoLiveTitlesWithoutTrustOrDockOrReadableChildren)
{
    // The preferences are readable throughout, so both failures below come from the live side.
    writeDock({});
    sim.setTrusted(false);
    EXPECT_FALSE(DockBarApp::loadLiveOrderedApps());
    // Trust is given back so that the fault alone can explain the second failure.
    sim.setTrusted(true);
    sim::Fault fault;
    fault.service = QStringLiteral("ax");
    fault.call = QStringLiteral("copyAttribute");
    fault.detail = QStringLiteral("AXChildren");
    fault.pid = 100;
    fault.answer = sim::FaultAnswer::ofStatus(-25204);
    sim.faults().add(fault);
    EXPECT_FALSE(DockBarApp::loadLiveOrderedApps());
}

} // namespace
} // namespace velmor
