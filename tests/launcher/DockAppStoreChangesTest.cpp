/*
 * Exercises the operations that change the launcher list: merging batch entries, synchronising
 * with the Dock, clearing, removing and switching auto-listen. Each test puts a list into the
 * defaults first and then obtains the shared store, which loads it; the order matters because the
 * store reads its data at that point. The outcome is compared in the store's list, in the saved
 * bytes and in the log. Several tests also count writes, to show which calls save and which leave
 * the stored list alone.
 */
#include "launcher/DockAppStore.h"

#include "launcher/DockAutoListenManager.h"
#include "launcher/LauncherTestSupport.h"
#include "platform/defaults/Defaults.h"
#include "platform/json/JsonCoding.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using test::autoApp;
using test::batchApp;
using test::bundleIDs;
using test::manualApp;

class DockAppStoreChangesTest : public test::SimTest {
protected:
    // A store loaded from the given list.
    DockAppStore& storeWith(const std::vector<DockApp>& apps)
    {
        test::storeAppsJson(json::encodeList(apps, [](const DockApp& a) { return a.toJson(); }));
        DockAppStore& store = DockAppStore::shared();
        // Loading may log as well, so the log is emptied here and later checks see just the lines
        // of the tested change.
        env.log.clear();
        return store;
    }

    // Counts writes of the launcher list while it lives.
    struct WriteCounter {
        int writes = 0;
        int tap = 0;
        WriteCounter()
        {
            // The tap is called for writes to other defaults too, hence the key comparison. It
            // captures this, so the counter has to stay where it was constructed until the
            // destructor removes the tap.
            tap = defaults::addWriteTap([this](const QString& key, const auto&) {
                if (key == QLatin1String("velmor.addedApps")) ++writes;
            });
        }
        ~WriteCounter() { defaults::removeWriteTap(tap); }
    };

    // Decodes the saved bytes afresh instead of trusting the list in memory; bytes that can't be
    // decoded give an empty list.
    std::vector<DockApp> stored() const
    {
        return json::decodeList<DockApp>(test::storedAppsData(), [](json::ObjectReader& r) { return DockApp::fromJson(r); })
            .value_or(std::vector<DockApp>{});
    }
};

TEST_F(DockAppStoreChangesTest, BatchMergeReplacesChosenAppsOfAnySourceAndKeepsTheRest)
{
    DockAppStore& store = storeWith({manualApp("com.safari", 7), autoApp("com.notes"), manualApp("com.term", 9)});
    DockApp mail = test::withKey(batchApp("com.mail"), 18, 0x100000);
    // Built as a manual entry on purpose, with a date and a new key, to show which of its fields
    // survive the merge.
    DockApp safari = test::withKey(manualApp("com.safari", 123), 19, 0x100000);
    store.syncBatchApps({mail, safari});

    // The batch entries take their Dock positions; the manual Safari is replaced and its date lost.
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.mail", "com.safari", "com.notes", "com.term"));
    // The merge sets the source to batch whatever the passed entry said.
    EXPECT_EQ(store.apps[1].source, DockApp::Source::batch);
    // Neither the stored date 7 nor the passed date 123 is kept, since a batch entry is ordered by
    // the Dock and not by date.
    EXPECT_EQ(store.apps[1].dateAdded, 0);
    EXPECT_EQ(store.apps[1].keyCode, 19);
    EXPECT_EQ(stored(), store.apps);
    // Mail is new, Safari replaces an entry, and Notes and Term are the two others.
    EXPECT_TRUE(env.hasLog(QStringLiteral("批量新增同步：新增 1 个，覆盖 1 个，保留其他应用 2 个")));
}

TEST_F(DockAppStoreChangesTest, AutoSyncReplacesAutoEntriesAndKeepsManualAndBatchOnes)
{
    // A manual entry flagged as auto-owned may be taken over by a sync, which an ordinary manual
    // entry like com.mail may not.
    DockApp owned = manualApp("com.owned", 4);
    owned.autoOwned = true;
    DockApp ownedGone = manualApp("com.gone", 5);
    ownedGone.autoOwned = true;
    DockAppStore& store =
        storeWith({batchApp("com.batch"), autoApp("com.old"), manualApp("com.mail", 3), owned, ownedGone});

    // The first list holds the new auto entries, the second the Dock order. By that order com.new,
    // com.owned and com.batch come first; the manual entries follow by date, com.mail with 3
    // before com.gone with 5.
    store.syncAutoApps({autoApp("com.owned"), autoApp("com.new")}, {"com.new", "com.mail", "com.owned", "com.batch"});

    // The auto-owned entry of an app in the Dock is replaced; the one whose app left the Dock stays.
    // Manual entries stay even when their app is in the Dock; the batch entry stays.
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.new", "com.owned", "com.batch", "com.mail", "com.gone"));
    EXPECT_EQ(store.apps[1].source, DockApp::Source::auto_);
    EXPECT_EQ(stored(), store.apps);
    // The three kept entries are com.batch, com.mail and com.gone; com.old is dropped because it
    // was automatic and is not in the new list.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockAppStore] 自动监听同步 auto=2 保留手动/批量=3")));
}

TEST_F(DockAppStoreChangesTest, AutoSyncWithAnEmptyDockOrderKeepsAutoOwnedEntries)
{
    DockApp owned = manualApp("com.owned", 4);
    owned.autoOwned = true;
    DockAppStore& store = storeWith({autoApp("com.a"), owned});
    // The Dock order names no app, so the auto-owned entry matches nothing and stays, while the
    // plain auto entry com.a still goes.
    store.syncAutoApps({}, {});
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.owned"));
}

TEST_F(DockAppStoreChangesTest, AutoSyncThatChangesNothingWritesAndLogsNothing)
{
    DockAppStore& store = storeWith({autoApp("com.a"), autoApp("com.b"), manualApp("com.m", 2)});
    int changeSignals = 0;
    QObject::connect(&store, &DockAppStore::appsChanged, [&] { ++changeSignals; });
    WriteCounter counter;
    // The result equals the current list, and the store then skips the save, the signal and the
    // log line. Without that check each Dock read would cause a write and a refresh.
    store.syncAutoApps({autoApp("com.a"), autoApp("com.b")}, {"com.a", "com.b"});
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(changeSignals, 0);
    EXPECT_TRUE(env.logLines().isEmpty());
}

TEST_F(DockAppStoreChangesTest, ClearBatchAppsDropsOnlyBatchEntries)
{
    DockAppStore& store = storeWith({batchApp("com.b1"), autoApp("com.a"), batchApp("com.b2"), manualApp("com.m", 1)});
    store.clearBatchApps();
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.a", "com.m"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("自动监听开启，已清除批量条目 2 个")));

    env.log.clear();
    WriteCounter counter;
    // With no batch entry left the call returns without saving or logging, so repeating it costs
    // nothing.
    store.clearBatchApps();
    EXPECT_EQ(counter.writes, 0);
    EXPECT_TRUE(env.logLines().isEmpty());
}

TEST_F(DockAppStoreChangesTest, RemoveTakesOutEveryEntryOfTheAppAndSavesEvenWithoutMatch)
{
    // Two entries share one bundle identifier but differ in source. Removal goes by the
    // identifier, so the auto entry passed below takes the manual one out as well.
    DockAppStore& store = storeWith({autoApp("com.a"), manualApp("com.a", 1), manualApp("com.b", 2)});
    DockApp a = autoApp("com.a");
    a.name = QStringLiteral("Alpha");
    store.remove(a);
    EXPECT_THAT(bundleIDs(store.apps), ElementsAre("com.b"));

    WriteCounter counter;
    DockApp missing = manualApp("com.zzz");
    missing.name = QStringLiteral("Zed");
    // The log line names Zed, an app the store never held, so the name comes from the passed entry
    // and not from the list.
    store.remove(missing);
    EXPECT_EQ(counter.writes, 1);
    EXPECT_THAT(env.log.matching(QStringLiteral("移除应用")),
                ElementsAre(QStringLiteral("移除应用：Alpha（com.a）"), QStringLiteral("移除应用：Zed（com.zzz）")));
}

TEST_F(DockAppStoreChangesTest, ClearAllEmptiesTheListAndSwitchesAutoListenOff)
{
    DockAppStore& store = storeWith({autoApp("com.a"), manualApp("com.b", 2)});
    // Makes sure the switch starts on; otherwise the check after clearing would prove nothing.
    ASSERT_TRUE(store.autoListenEnabled);
    store.clearAll();
    EXPECT_TRUE(store.apps.empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(store.autoListenEnabled);
    EXPECT_EQ(defaults::boolean(QStringLiteral("app.dockAutoListen")), false);
    EXPECT_FALSE(DockAutoListenManager::shared().isRunning);
    const QStringList lines = env.logLines();
    const qsizetype switched = lines.indexOf(QStringLiteral("[DockAppStore] 自动监听开关变更 enabled=false"));
    // indexOf gives -1 for a missing line, so this shows that the switch change was logged, and
    // the next check that the summary came after it.
    ASSERT_GE(switched, 0);
    EXPECT_EQ(lines.last(), QStringLiteral("全部清除应用：共 2 个"));

    env.log.clear();
    // The list is already empty and the switch already off, so nothing is left to report.
    store.clearAll();
    EXPECT_TRUE(env.logLines().isEmpty());
}

TEST_F(DockAppStoreChangesTest, SettingTheSameAutoListenValueNeitherWritesNorLogs)
{
    DockAppStore& store = storeWith({});
    int writes = 0;
    // This tap counts writes to every key, so a stray save of the app list would be noticed too.
    const int tap = defaults::addWriteTap([&](const QString&, const auto&) { ++writes; });
    // Auto-listen is already on when nothing is stored, so this sets the value it has.
    store.setAutoListenEnabled(true);
    EXPECT_EQ(writes, 0);
    store.setAutoListenEnabled(false);
    EXPECT_EQ(writes, 1);
    defaults::removeWriteTap(tap);
    EXPECT_THAT(env.logLines(), ElementsAre(QStringLiteral("[DockAppStore] 自动监听开关变更 enabled=false")));
}

TEST_F(DockAppStoreChangesTest, AnUnreadableListIsKeptAsideBeforeTheFirstChangeSavesOverIt)
{
    // The source value dock is not a known one, which makes decoding the list fail.
    const QByteArray unreadable = R"([{"name":"Mail","bundleID":"com.apple.mail","path":"/A.app","source":"dock"}])";
    test::storeAppsJson(unreadable);
    DockAppStore& store = DockAppStore::shared();
    ASSERT_TRUE(store.apps.empty());
    store.syncBatchApps({batchApp("com.b")});
    // The original bytes move to a separate key before the save, so entries that could not be
    // decoded are not lost when the new list replaces them.
    EXPECT_EQ(defaults::data(QStringLiteral("velmor.addedApps.unreadable")), unreadable);
    EXPECT_THAT(bundleIDs(stored()), ElementsAre("com.b"));
}

} // namespace
} // namespace velmor
