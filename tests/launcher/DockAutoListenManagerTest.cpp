/*
 * Runs the manager that keeps the launcher list in step with the Dock, using Dock preference files
 * written into a simulated system. A file change or an explicit request leads to a read of the
 * Dock; the apps found get digit keys under a chosen modifier and go into the shared store, which
 * merges them with the entries it keeps. Time is simulated, so the tests step to just before and
 * exactly onto a delay. Entries to be kept must be stored before the store is first used, because
 * it loads them then.
 */
#include "launcher/DockAutoListenManager.h"

#include "launcher/DockAppStore.h"
#include "support/DockTestWorld.h"
#include "launcher/LauncherTestSupport.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/FileSource.h"
#include "platform/json/JsonCoding.h"
#include "platform/sim/WindowingBackend.h"
#include "support/HostilePropertyLists.h"
#include "support/SimEnvironment.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;
using test::dockBundleID;

// The start of the line the store logs when a sync changes the list; syncs that change nothing are
// not counted by it.
const QString kSyncLine = QStringLiteral("[DockAppStore] 自动监听同步");

// Holds just the fields that matter for key assignment, so that comparisons ignore names, paths
// and dates.
struct Key {
    QString bundleID;
    uint16_t keyCode;
    uint64_t modifiers;
    QString display;
    bool operator==(const Key&) const = default;
};

// GoogleTest finds this function by argument type and uses it to print a failed comparison. The
// stream is set back to decimal so that later numbers are not printed in hex.
void PrintTo(const Key& k, std::ostream* os)
{
    *os << k.bundleID.toStdString() << " " << k.keyCode << "/0x" << std::hex << k.modifiers << std::dec << " "
        << k.display.toStdString();
}

std::vector<Key> keys(const std::vector<DockApp>& apps)
{
    std::vector<Key> out;
    for (const DockApp& a : apps) out.push_back({a.bundleID, a.keyCode, a.modifiers, a.keyDisplay});
    return out;
}

class DockAutoListenManagerTest : public test::SimTest {
protected:
    // Lets work queued while the environment was set up finish before a test begins its own
    // timing.
    void SetUp() override { env.settle(); }

    // Call this before the first use of store() or of the manager; a store that is already loaded
    // would not pick up the new list.
    void storeApps(const std::vector<DockApp>& apps)
    {
        test::storeAppsJson(json::encodeList(apps, [](const DockApp& a) { return a.toJson(); }));
    }
    DockAppStore& store() { return DockAppStore::shared(); }
    DockAutoListenManager& manager() { return DockAutoListenManager::shared(); }
    int syncCount() const { return env.log.matching(kSyncLine).size(); }

    // Starts auto-listen as the launch does and runs until the first synchronisation is applied.
    void startAndSync()
    {
        bool synced = false;
        // The lambda refers to a local variable, so the sync has to finish inside this function;
        // settling runs the queued work until it has.
        manager().start([&] { synced = true; });
        env.settle();
        ASSERT_TRUE(synced);
    }
};

TEST_F(DockAutoListenManagerTest, DockAppsGetModifierDigitsAndKeptAppsKeepTheirEntryAndDigit)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"Safari", "Mail"}));
    // Safari stands second in the Dock, after Finder, which comes first without being written to
    // the file. It keeps its own key, and digit 2 stays unused: Mail gets ⌘3 and does not move up.
    DockApp safari = test::withKey(test::manualApp(dockBundleID("Safari"), 3), 0, 0x80000);
    storeApps({safari});
    startAndSync();
    EXPECT_THAT(keys(store().apps),
                ElementsAre(Key{"com.apple.finder", 18, 0x100000, "⌘1"}, Key{dockBundleID("Mail"), 20, 0x100000, "⌘3"},
                            Key{dockBundleID("Safari"), 0, 0x80000, ""}));
}

TEST_F(DockAutoListenManagerTest, AKeyTakenByAKeptAppUnderTheSameModifierLeavesTheDockAppWithoutKey)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"Safari", "Mail"}));
    // Key code 20 is the digit 3, the one Mail would get as the third Dock app after Finder and
    // Safari.
    storeApps({test::withKey(test::manualApp("com.other", 1), 20, 0x100000)});
    startAndSync();
    // Mail stays in the list without a key instead of taking the next free digit, so the digits
    // still match the Dock positions.
    EXPECT_EQ(keys(store().apps)[2], (Key{dockBundleID("Mail"), 0, 0, ""}));
    EXPECT_EQ(store().apps[2].source, DockApp::Source::auto_);

    // The kept app holds digit 3 under Command alone; under Option the same digit is free, so the
    // next sync gives it to Mail.
    defaults::set(QStringLiteral("app.dockAutoListen.modifier"), platform::Value(QStringLiteral("option")));
    manager().requestSync(false);
    env.settle();
    EXPECT_EQ(keys(store().apps)[2], (Key{dockBundleID("Mail"), 20, 0x80000, "⌥3"}));
}

TEST_F(DockAutoListenManagerTest, OnlyTheFirstTenDockAppsAreFollowed)
{
    QStringList names;
    // With Finder in front there are twelve apps in the Dock; the ten that are followed end with
    // App9, and App10 and App11 get no entry.
    for (int i = 1; i <= 11; ++i) names << QStringLiteral("App%1").arg(i);
    ASSERT_TRUE(test::writeDockApps(sim, names));
    startAndSync();
    ASSERT_EQ(store().apps.size(), 10u); // Finder and App1…App9
    EXPECT_EQ(store().apps[9].bundleID, dockBundleID("App9"));
    EXPECT_EQ(store().apps[9].keyCode, 29); // the digit 0
}

TEST_F(DockAutoListenManagerTest, StartDropsBatchEntriesAndLogs)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"Mail"}));
    // Batch entries and auto-listen exclude each other, so starting removes them before the Dock's
    // apps come in.
    storeApps({test::batchApp("com.batch")});
    startAndSync();
    EXPECT_TRUE(env.hasLog(QStringLiteral("自动监听开启，已清除批量条目 1 个")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockAutoListenManager] 自动监听已启动")));
    EXPECT_FALSE(store().contains(QStringLiteral("com.batch")));
}

TEST_F(DockAutoListenManagerTest, StartingWhileRunningStillCallsTheCompletion)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"Mail"}));
    startAndSync();
    bool again = false;
    // A caller waiting for the completion must get it even when there is nothing to start. The
    // single log line checked below shows that the manager did not start twice.
    manager().start([&] { again = true; });
    env.settle();
    EXPECT_TRUE(again);
    EXPECT_EQ(env.log.matching(QStringLiteral("自动监听已启动")).size(), 1);
}

TEST_F(DockAutoListenManagerTest, ABurstOfWritesLeadsToOneSyncFourTenthsAfterTheLast)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    startAndSync();
    const int before = syncCount();
    const QStringList orders[] = {{"B"}, {"A", "B"}, {"B", "A"}, {"C"}, {"C", "A"}};
    for (const QStringList& order : orders) {
        ASSERT_TRUE(test::writeDockApps(sim, order));
        env.advance(0.075); // five writes within 0.3 s
    }
    // The last write came at 0.3 s and the loop ended at 0.375 s. This step leads to 0.699 s, one
    // millisecond short of the 0.4 s that must pass after that write.
    env.advance(0.4 - 0.075 - 0.001);
    EXPECT_EQ(syncCount(), before);
    env.advance(0.001);
    EXPECT_EQ(syncCount(), before + 1);
    // The last order written was C, A, so the sync took the final state of the file and not an
    // earlier one.
    EXPECT_EQ(store().apps.back().bundleID, dockBundleID("A"));
    // A longer wait shows that the earlier writes of the burst left no delayed sync behind.
    env.advance(2);
    EXPECT_EQ(syncCount(), before + 1);
}

TEST_F(DockAutoListenManagerTest, AFileReplacedByRenameIsWatchedAgain)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    startAndSync();
    // In this mode a new file takes the old one's place under the same name. A watch tied to the
    // old file would hear of this change and of none after it, so the manager has to watch the
    // path anew.
    ASSERT_TRUE(test::writeDockApps(sim, {"B"}, sim::DockPreferencesWriter::Mode::atomic));
    env.advance(0.4);
    EXPECT_EQ(store().apps.back().bundleID, dockBundleID("B"));
    // The new file is the one watched now.
    ASSERT_TRUE(test::writeDockApps(sim, {"C"}));
    env.advance(0.4);
    EXPECT_EQ(store().apps.back().bundleID, dockBundleID("C"));
}

TEST_F(DockAutoListenManagerTest, ADeletedFileIsPickedUpByTheRetriesOrGivenUpOnce)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    startAndSync();
    ASSERT_TRUE(QFile::remove(sim.dockPreferencesPath()));
    // The retries are still going on at this point, so a file that comes back is found.
    env.advance(1.5);
    // The read of a missing file failed and changed nothing.
    EXPECT_EQ(store().apps.back().bundleID, dockBundleID("A"));
    ASSERT_TRUE(test::writeDockApps(sim, {"B"}));
    // A retry finds the new file within 0.1 s, and the usual 0.4 s delay before the sync follows.
    env.advance(0.1 + 0.4);
    EXPECT_EQ(store().apps.back().bundleID, dockBundleID("B"));
    // Exactly one watch is alive: the new file is followed and the watch on the deleted one is
    // gone.
    EXPECT_EQ(dispatch::FileSource::liveCount(), 1);

    const QString giveUp = QStringLiteral("[DockAutoListenManager] dock.plist 重连失败，已达重试上限 path=") + sim.dockPreferencesPath();
    ASSERT_TRUE(QFile::remove(sim.dockPreferencesPath()));
    // This time the file stays away until the retry limit is reached; the manager then logs once
    // and holds no watch.
    env.advance(2.0);
    EXPECT_THAT(env.log.matching(QStringLiteral("重连失败")), ElementsAre(giveUp));
    EXPECT_EQ(dispatch::FileSource::liveCount(), 0);
    env.advance(5);
    EXPECT_EQ(env.log.matching(QStringLiteral("重连失败")).size(), 1);
}

TEST_F(DockAutoListenManagerTest, AnUnreadableDockChangesNothingAndAnEmptyDockDropsAutoEntries)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    startAndSync();
    QFile file(sim.dockPreferencesPath());
    // Overwrites the file in place, so the watch stays valid and the change reaches the manager as
    // an ordinary write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage");
    file.close();
    env.advance(0.4);
    // Finder and A are still there: a failed read must not be taken for an empty Dock, or a
    // damaged file would wipe the list.
    EXPECT_EQ(store().apps.size(), 2u);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockAutoListenManager] 读取 Dock 偏好失败，保持现有条目")));

    // Finder's bundle gone and nothing kept: an empty Dock, which is applied.
    QDir(sim.resolvePath("/System/Library/CoreServices/Finder.app")).removeRecursively();
    ASSERT_TRUE(test::writeDockApps(sim, {}));
    env.advance(0.4);
    // This read succeeded and found no apps, which is a valid result, so the auto entries go.
    EXPECT_TRUE(store().apps.empty());
}

// Hostile Dock files: the live reader (a drop on the Dock) and the file reader both meet them, as
// does the simulated Dock that shows the same file; the launcher list stays as it was.
TEST_F(DockAutoListenManagerTest, AHostileDockFileIsUnreadableAndChangesNothing)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"1.4 MB of nested arrays", test::unclosedXmlArrays(1400000)},
        {"shared references 24 levels deep", test::sharedReferenceChain(24)},
        {"a binary chain of 20000 arrays", test::nestedBinaryArrays(20000)},
    };
    ASSERT_TRUE(test::writeDockApps(sim, {"A", "B"}));
    startAndSync();
    const std::vector<DockApp> before = store().apps;
    // Finder, A and B; with a filled list to begin with, an unwanted change would be seen.
    ASSERT_EQ(before.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the count of two below covers one failure of the file reader
        // and one of the live reader.
        env.log.clear();
        ASSERT_TRUE(test::writeFile(sim.dockPreferencesPath(), c.bytes));
        env.advance(0.4); // the file reader
        manager().requestSync(true, nullptr); // the live reader, as after a drop on the Dock
        env.settle();
        EXPECT_EQ(env.log.matching(QStringLiteral("读取 Dock 偏好失败，保持现有条目")).size(), 2);
        EXPECT_EQ(store().apps, before);
    }
}

TEST_F(DockAutoListenManagerTest, OnlyTheNewestOfOverlappingSyncsIsApplied)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A", "B"}));
    startAndSync();
    // The live order is the reverse of the one in the file, so the final list tells which of the
    // two reads was applied.
    sim.setDockLiveTitles(QStringList{"B", "A"});
    // The live read is slow; the preference read asked for after it finishes first.
    sim::Fault slow;
    slow.service = QStringLiteral("ax");
    slow.call = QStringLiteral("copyAttribute");
    // Each attribute the live read asks for now costs half a second, so the request made first
    // finishes last.
    slow.cost = 0.5;
    const int token = sim.faults().add(slow);
    manager().requestSync(true);
    manager().requestSync(false);
    // Long enough for the slow read to finish as well; its late result must be dropped, or it
    // would overwrite the newer one.
    env.advance(5);
    sim.faults().remove(token);
    // The order of the file, A before B, has stayed in place, so the older live result was
    // ignored.
    EXPECT_THAT(test::bundleIDs(store().apps), ElementsAre("com.apple.finder", dockBundleID("A"), dockBundleID("B")));
}

TEST_F(DockAutoListenManagerTest, ASyncEndingAfterSwitchingOffChangesNothing)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    manager().setEnabled(true);
    manager().requestSync(false);
    // The switch goes off while the sync is still pending. Its result is checked against the
    // switch when it arrives and dropped, so the list stays empty.
    store().setAutoListenEnabled(false);
    env.settle();
    EXPECT_TRUE(store().apps.empty());
}

TEST_F(DockAutoListenManagerTest, SwitchingOnShowsTheAlertAfterTheFirstSyncAndLaunchingDoesNot)
{
    ASSERT_TRUE(test::writeDockApps(sim, {"A"}));
    startAndSync();
    env.advance(1);
    // Starting directly, as at launch, shows no alert; turning the setting on through setEnabled
    // does.
    EXPECT_TRUE(sim.windowing().alertsShown().empty());

    manager().setEnabled(false);
    env.settle();
    EXPECT_FALSE(manager().isRunning);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[DockAutoListenManager] 自动监听已停止（自动条目保留）")));
    EXPECT_EQ(store().apps.size(), 2u); // auto entries stay
    // Stopping ends the watch on the file, while the entries already in the list remain.
    EXPECT_EQ(dispatch::FileSource::liveCount(), 0);

    manager().setEnabled(true);
    env.settle();
    // The alert is due 0.15 s after the sync: at 0.149 s nothing is shown yet, and one millisecond
    // later it is there.
    env.advance(0.149);
    EXPECT_TRUE(sim.windowing().alertsShown().empty());
    env.advance(0.001);
    ASSERT_EQ(sim.windowing().alertsShown().size(), 1u);
    const screens::AlertSpec& alert = sim.windowing().alertsShown()[0];
    EXPECT_EQ(alert.messageText, QStringLiteral("自动监听（开启）"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("将数字键与 Dock 栏的 App 排序对齐"));
    EXPECT_EQ(alert.style, screens::AlertStyle::informational);
    // Switching off and on again leaves one watch, not a second one beside the first.
    EXPECT_EQ(dispatch::FileSource::liveCount(), 1);
}

} // namespace
} // namespace velmor
