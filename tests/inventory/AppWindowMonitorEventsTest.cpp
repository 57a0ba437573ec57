// Accessibility notifications and terminations as the window monitor turns them into cache changes
// and published changes: the fan-out order, which destroys are believed, minimizing, termination.

#include "AppWindowMonitorTestWorld.h"

#include "thumbnails/SwitcherThumbnailCache.h"

#include <set>

namespace velmor::test {
namespace {

using Reason = SwitcherThumbnailCache::FrozenReason;

class AppWindowMonitorEventsTest : public AppWindowMonitorTest {};

TEST_F(AppWindowMonitorEventsTest, CreatedWindowIsCachedAndPublishedToTheSessionFirstThenTheBackgroundHook)
{
    startMonitor();
    listen();
    // The card is frozen before the window exists, so its absence after the creation shows that
    // handling the new window cleared it. Without this line the later check would pass with
    // nothing done.
    SwitcherThumbnailCache::freeze(104, {.pid = kMail, .reasons = SwitcherThumbnailCache::bits(Reason::minimized)});
    sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("Compose"), .spaces = {11}});
    env.settle();

    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102, 104}));
    // Comparing the whole vector fixes the order of the two callbacks and also rules out any extra
    // or repeated event.
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "created", kMail, 104}, {"onWindowCreatedBackground", "created", kMail, 104}}));
    // The count of 3 is taken after the insertion: 101 and 102 from the start, then 104.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 窗口新增 pid=501 id=104 count=3")));
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(104).has_value());
    EXPECT_TRUE(SkyLight::cachedElement(kMail, 104).has_value());

    // The new window's own notifications are registered: its close is heard.
    heard.clear();
    sim.close(104);
    env.settle();
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 104}}));
}

TEST_F(AppWindowMonitorEventsTest, CreatedWindowThatIsNotSwitchableIsIgnored)
{
    struct Case {
        const char* name;
        bool predicateSet;
        QString subrole;
    };
    // Each case leaves a single ground for refusal. The first opens a standard window, so only the
    // absent predicate can turn it away; the second has the predicate and fails on its subrole.
    const Case cases[] = {{"no predicate", false, ax::kAXStandardWindowSubrole},
                          {"a dialog", true, ax::kAXDialogSubrole}};
    startMonitor();
    listen();
    uint32_t wid = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        monitor().setIsSwitchableWindow(c.predicateSet ? AppWindowMonitor::WindowPredicate(axIsStandardWindow) : nullptr);
        // The increment comes first, so the cases open windows 111 and 112 and neither reuses an
        // id the other has left behind.
        sim.openWindow({.wid = ++wid, .pid = kMail, .spaces = {11}, .subrole = c.subrole});
        env.settle();
        EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
        EXPECT_TRUE(heard.empty());
    }
}

TEST_F(AppWindowMonitorEventsTest, BelievedDestroyRemovesBlacklistsAndPublishesOnlyToTheSession)
{
    startMonitor();
    listen();
    sim.close(102);
    env.settle();

    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101}));
    EXPECT_TRUE(blacklisted(kMail, 102));
    EXPECT_FALSE(SkyLight::cachedElement(kMail, 102).has_value());
    // A destroy reaches onChange alone; an onWindowCreatedBackground entry, as a creation
    // produces, would make the vectors differ.
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 102}}));
}

TEST_F(AppWindowMonitorEventsTest, DestroyWhileTheSurfaceIsStillOnScreenIsDisbelieved)
{
    startMonitor();
    listen();
    sim.close(102, {.linger = sim::Linger::onScreen});
    env.settle();

    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 假销毁忽略 pid=501 id=102：surface 仍在屏，保留缓存等调和刷新")));
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    // A disbelieved destroy must not blacklist either, since the window is kept as a live one.
    EXPECT_FALSE(blacklisted(kMail, 102));
    EXPECT_TRUE(heard.empty());
}

TEST_F(AppWindowMonitorEventsTest, DestroyWithinTheHideGraceIsDisbelievedAndBelievedFromItsEnd)
{
    startMonitor();
    listen();
    SkyLight::markHidden(kMail);
    // This destroy comes 2.999 s after the hide, just inside the grace. The further 0.001 s below
    // brings the clock to 3.000 s, where a destroy is believed, so the limit itself lies outside
    // the grace.
    env.advance(2.999);
    sim.close(102);
    env.settle();
    EXPECT_TRUE(env.hasLog(
        QStringLiteral("[AppWindowMonitor] 假销毁忽略 pid=501 id=102：hide 副作用宽限内，保留缓存等宽限后强制调和")));
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(heard.empty());

    env.advance(0.001);
    sim.close(101);
    env.settle();
    // Window 102 is still cached although it closed earlier: its destroy was ignored, and
    // believing the one for 101 removes 101 alone.
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{102}));
    EXPECT_TRUE(blacklisted(kMail, 101));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 101}}));
}

TEST_F(AppWindowMonitorEventsTest, MinimizeIsPublishedOnlyWhileAPanelIsOpenAndUnminimizeAlwaysUnfreezes)
{
    startMonitor();
    // With false no panel counts as open, so the minimize and restore below must stay unheard
    // while the frozen card is still dropped.
    listen(false);
    SwitcherThumbnailCache::freeze(101, {.pid = kMail, .reasons = SwitcherThumbnailCache::bits(Reason::minimized)});
    sim.minimize(101);
    env.settle();
    sim.restore(101);
    env.settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(101).has_value());
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));

    listen();
    sim.minimize(102);
    env.settle();
    sim.restore(102);
    env.settle();
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "minimized", kMail, 102}, {"onChange", "unminimized", kMail, 102}}));
    // Minimizing is not a removal: the window keeps its place in the cache through both events.
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
}

TEST_F(AppWindowMonitorEventsTest, TerminationPublishesEveryWindowAsDestroyedClearsItsThumbnailsAndDetaches)
{
    startMonitor();
    listen();
    // The three entries cover both thumbnail tables and two owners: 101 is frozen and 102 stored
    // for the app that quits, while 201 belongs to Notes and must survive, which shows the
    // clearing goes by pid.
    SwitcherThumbnailCache::freeze(101, {.pid = kMail, .reasons = SwitcherThumbnailCache::bits(Reason::hidden)});
    SwitcherThumbnailCache::freeze(201, {.pid = kNotes, .reasons = SwitcherThumbnailCache::bits(Reason::hidden)});
    SwitcherThumbnailCache::store(102, {.pid = kMail});

    sim.terminateApp(kMail);
    env.settle();

    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 101}, {"onChange", "destroyed", kMail, 102}}));
    EXPECT_FALSE(monitor().observedApps().count(kMail));
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(101).has_value());
    EXPECT_FALSE(SwitcherThumbnailCache::entry(102).has_value());
    EXPECT_TRUE(SwitcherThumbnailCache::frozenEntry(201).has_value());
    // The number in the log counts the app's cached windows, 101 and 102, not its frozen cards, of
    // which there is just one here.
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[AppWindowMonitor] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] App终止清理冻结卡片 pid=501 windows=2")));
}

TEST_F(AppWindowMonitorEventsTest, TerminationOfAnUnobservedAppStillClearsItsFrozenCards)
{
    startMonitor();
    listen();
    SwitcherThumbnailCache::freeze(301, {.pid = kMusic, .reasons = SwitcherThumbnailCache::bits(Reason::hidden)});
    sim.terminateApp(kMusic);
    env.settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(301).has_value());
    EXPECT_TRUE(env.hasLog(QStringLiteral("App终止清理冻结卡片 pid=503 windows=0")));
}

// The pids every per-process table of the window-server layer holds, the inventory queues included.
std::set<int32_t> pidsInSkyLightTables()
{
    SkyLightState& s = SkyLight::state();
    // The guard is held until the return, so all the tables are read under a single hold.
    auto guard = s.guard();
    std::set<int32_t> pids;
    // The tables come in two shapes: some are keyed by the pid itself, others by a key that
    // carries the pid as a member. Both feed one set, so a pid found in several tables appears
    // once and the result does not tell which table held it.
    auto perPid = [&](const auto& table) {
        for (const auto& entry : table) pids.insert(entry.first);
    };
    auto perWindow = [&](const auto& table) {
        for (const auto& entry : table) pids.insert(entry.first.pid);
    };
    // The tables are listed by hand. A new table keyed by process has to be added here, or the
    // test below will not notice entries left in it.
    perPid(s.inventoryQueues), perPid(s.registeredWindows), perPid(s.pidScanStates), perPid(s.repairGenerations);
    perPid(s.inventoryGenerations), perPid(s.inventoryRefreshMarks), perPid(s.absenceStarts);
    perPid(s.residueFirstSeen), perPid(s.surfaceFirstSeen), perPid(s.closeBlacklist), perPid(s.zombieScanStates);
    perPid(s.exhaustedZombies), perPid(s.orderedOutFirstSeen), perPid(s.orderedOutResidue), perPid(s.unhideTimes);
    perPid(s.hideTimes);
    perWindow(s.cachedElements), perWindow(s.evictedBadElements), perWindow(s.raiseFailures);
    perWindow(s.focusRecords), perWindow(s.closeAttempts);
    return pids;
}

// Hundreds of apps launched, shown and quit over a long session: the tables keep only the processes
// still running, and a pid the system hands out again starts with nothing of its predecessor's.
TEST_F(AppWindowMonitorEventsTest, TablesForgetEveryProcessThatQuit)
{
    startMonitor({QStringLiteral("com.example.mail"), QStringLiteral("com.example.notes"),
                  QStringLiteral("com.example.app")});
    const std::set<int32_t> running{kMail, kNotes};
    // This runs 400 processes, pids 1000 to 1399, each with a window id of ten times its pid
    // (10000 to 13990), well away from the ids of the starting windows.
    for (int32_t pid = 1000; pid < 1400; ++pid) {
        sim.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.app"), .name = QStringLiteral("App")});
        sim.openWindow({.wid = uint32_t(pid * 10), .pid = pid, .title = QStringLiteral("Doc"), .spaces = {11}});
        env.settle();
        // Nothing settles between these requests and the quit, so the process can end with work
        // still queued for it; that work must not bring its entries back.
        SkyLight::markHidden(pid);
        SkyLight::requestInventoryRefresh(pid);
        SkyLight::scheduleElementRepair(pid, uint32_t(pid * 10));
        sim.terminateApp(pid);
        // The clock moves 1 s at every fiftieth pid, eight times in all, so quits happen both in
        // bursts and across passing time.
        if (pid % 50 == 0) env.advance(1);
    }
    // The work still queued for them (inventory passes, element repairs) takes its time first.
    env.advance(10);
    std::set<int32_t> held = pidsInSkyLightTables();
    std::erase_if(held, [&](int32_t pid) { return running.count(pid) > 0 || pid == kMusic; });
    // The message is evaluated only when the expectation fails, that is when the set is not empty,
    // so dereferencing begin() is valid there. The set is ordered, so it names the lowest pid.
    EXPECT_TRUE(held.empty()) << "first left over: " << *held.begin();

    // Mail quits after a hide and a purge; a new process with its pid starts clean.
    SkyLight::markHidden(kMail);
    {
        // purgeWindow is called with the guard held, and the inner block releases it before the
        // calls that follow.
        auto guard = SkyLight::state().guard();
        SkyLight::purgeWindow(kMail, 101);
    }
    // The generation must be above zero before the quit; otherwise finding 0 for the new process
    // would prove nothing.
    ASSERT_GT(SkyLight::repairGeneration(kMail), 0u);
    sim.terminateApp(kMail);
    env.advance(10);
    sim.launchApp({.pid = kMail, .bundleId = QStringLiteral("com.example.other"), .name = QStringLiteral("Other")});
    env.settle();
    EXPECT_EQ(SkyLight::repairGeneration(kMail), 0u);
    EXPECT_FALSE(SkyLight::isInHideGrace(kMail));
    // The 10 s wait alone outlasts the hide grace, so this check reads the table keys themselves
    // and also catches an entry that has expired without being removed.
    EXPECT_FALSE(pidsInSkyLightTables().count(kMail));
}

TEST_F(AppWindowMonitorEventsTest, FailedWindowRegistrationIsLoggedAndTheWindowStaysCached)
{
    // The fault is set before the monitor starts because the windows' notifications are registered
    // during the start. It is limited to one notification of window 102, leaving the other
    // registrations to succeed.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("addNotification"),
                      .detail = ax::kAXWindowMiniaturizedNotification, .wid = 102,
                      .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    startMonitor();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] AXWindowMiniaturized 注册失败 pid=501 status=-25204")));
    // The other notifications of the window were registered all the same.
    listen();
    sim.close(102);
    env.settle();
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 102}}));
}

} // namespace
} // namespace velmor::test
