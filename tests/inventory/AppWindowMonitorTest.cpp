// The window monitor's life cycle: start and resync over the watched apps, attach and detach, the
// workspace observers, the stuck-age timer, the readers and the bad-element replacement.

#include "AppWindowMonitorTestWorld.h"

#include "thumbnails/SwitcherThumbnailCache.h"

namespace velmor::test {
namespace {

using Reason = SwitcherThumbnailCache::FrozenReason;

TEST_F(AppWindowMonitorTest, StartAttachesRunningWatchedAppsWithTheirCurrentWindowsInListOrder)
{
    startMonitor();

    EXPECT_TRUE(monitor().isRunning());
    // 103 is missing because it sits on Space 12 while 11 is current, and an app lists only the
    // windows of the current Space.
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_EQ(cached(kNotes), (std::vector<uint32_t>{201}));
    // An unobserved app gives no list at all here. The id list below is merely empty, which an
    // observed app without windows also yields, so it could not prove this alone.
    EXPECT_FALSE(monitor().windows(app(kMusic)).has_value());
    EXPECT_TRUE(cached(kMusic).empty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] start 监听 bundleID 数=2 已挂载 App 数=2")));

    const auto windows = monitor().windows(app(kMail));
    ASSERT_TRUE(windows.has_value());
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0].second.elementId(), sim.window(101)->elementId);
}

TEST_F(AppWindowMonitorTest, StartWithoutAccessibilityObservesNothingAndTheNextStartTriesAgain)
{
    sim.setTrusted(false);
    startMonitor();
    EXPECT_FALSE(monitor().isRunning());
    EXPECT_TRUE(monitor().observedApps().empty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 无辅助功能权限，窗口监听不启动")));

    // Nothing listens: a Space change schedules no reconcile.
    sim.switchSpace(12);
    // One second outlasts both the 0.45 s Space delay and the 0.4 s re-check of empty answers,
    // 0.85 s together, so a scheduled reconcile would have run by now.
    env.advance(1.0);
    EXPECT_FALSE(env.hasLog(QStringLiteral("Space 调和")));

    sim.setTrusted(true);
    startMonitor();
    EXPECT_TRUE(monitor().isRunning());
    EXPECT_EQ(monitor().observedApps().size(), 2u);
}

TEST_F(AppWindowMonitorTest, ResyncAttachesNewAppsAndDetachesOnlyThoseNoLongerWatched)
{
    startMonitor();
    // Taken after the first start, so an unchanged count at the second one proves that apps
    // already attached are not registered again.
    const int addsBefore = callCount(QStringLiteral("ax"), QStringLiteral("addNotification"));

    startMonitor();
    EXPECT_EQ(monitor().observedApps().size(), 2u);
    EXPECT_EQ(callCount(QStringLiteral("ax"), QStringLiteral("addNotification")), addsBefore);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] resync bundleID 数=2 已挂载 App 数=2")));

    // One resync covers three outcomes: Mail is dropped, Notes stays and Music, running since
    // SetUp, is attached with its window.
    startMonitor({QStringLiteral("com.example.notes"), QStringLiteral("com.example.music")});
    EXPECT_FALSE(monitor().observedApps().count(kMail));
    EXPECT_TRUE(monitor().observedApps().count(kNotes));
    EXPECT_EQ(cached(kMusic), (std::vector<uint32_t>{301}));

    // An empty list detaches the remaining apps but does not stop the monitor, which still reports
    // itself as running.
    startMonitor({});
    EXPECT_TRUE(monitor().observedApps().empty());
    EXPECT_TRUE(monitor().isRunning());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] resync bundleID 数=0 已挂载 App 数=0")));
}

TEST_F(AppWindowMonitorTest, ResyncKeepsAnAllAppsPanelsTemporaryObserverOfAnUnwatchedApp)
{
    startMonitor();
    // Music is attached directly, not through the watched list. The next start leaves it alone
    // although its bundle id is not named, while Mail, attached by start itself, is dropped.
    monitor().attach(app(kMusic), false);
    startMonitor({QStringLiteral("com.example.notes")});
    EXPECT_TRUE(monitor().observedApps().count(kMusic));
    EXPECT_FALSE(monitor().observedApps().count(kMail));
}

TEST_F(AppWindowMonitorTest, OnlyAppsThatMayOwnWindowsAreAttached)
{
    struct Case {
        workspace::ActivationPolicy policy;
        bool attached;
    };
    const Case cases[] = {{workspace::ActivationPolicy::regular, true},
                          {workspace::ActivationPolicy::accessory, true},
                          {workspace::ActivationPolicy::prohibited, false}};
    startMonitor({QStringLiteral("com.example.tool")});
    int32_t pid = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.policy));
        // Launched after the start: the launch notification attaches it.
        ++pid;
        // Each case gets its own pid, 601 to 603, so an app attached by an earlier case cannot
        // satisfy the check for a later one.
        sim.launchApp({.pid = pid, .bundleId = QStringLiteral("com.example.tool"), .name = QStringLiteral("Tool"),
                       .policy = c.policy});
        env.settle();
        EXPECT_EQ(monitor().observedApps().count(pid) > 0, c.attached);
    }
}

TEST_F(AppWindowMonitorTest, LaunchedWatchedAppIsAttachedAndItsNewWindowsAreCached)
{
    startMonitor({QStringLiteral("com.example.mail"), QStringLiteral("com.example.editor")});
    sim.launchApp({.pid = 610, .bundleId = QStringLiteral("com.example.editor"), .name = QStringLiteral("Editor")});
    env.settle();
    ASSERT_TRUE(monitor().observedApps().count(610));
    // Observed but still without windows: the cache fills only when 611 opens below, through the
    // notification that the attach registered.
    EXPECT_TRUE(cached(610).empty());

    sim.openWindow({.wid = 611, .pid = 610, .title = QStringLiteral("Untitled"), .spaces = {11}});
    env.settle();
    EXPECT_EQ(cached(610), (std::vector<uint32_t>{611}));
}

TEST_F(AppWindowMonitorTest, FailedAttachLeavesTheAppUnobservedUntilTheNextStart)
{
    struct Case {
        const char* call;
        const char* line;
    };
    // The two cases break attach at different steps: creating the observer, and registering
    // windowCreated on an observer that already exists. Both must leave no entry for the app
    // behind.
    const Case cases[] = {{"createObserver", "[AppWindowMonitor] attach pid=501 AXObserverCreate 失败 status=-25204"},
                          {"addNotification", "[AppWindowMonitor] attach pid=501 windowCreated 注册失败 status=-25204"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The fault answers a single time and for Mail only, so Notes attaches normally and the
        // second start finds a working service.
        const int token = sim.faults().add({.service = QStringLiteral("ax"), .call = QString::fromLatin1(c.call),
                                            .pid = kMail, .answer = sim::FaultAnswer::ofStatus(-25204), .once = true});
        startMonitor();
        EXPECT_FALSE(monitor().observedApps().count(kMail));
        EXPECT_TRUE(monitor().windows(app(kMail)) == std::nullopt);
        EXPECT_TRUE(env.hasLog(QString::fromUtf8(c.line)));
        sim.faults().remove(token);
        startMonitor();
        EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
        // Puts Mail back to unobserved for the next case. Start skips apps that are already
        // attached, so without this the second fault would never be reached.
        monitor().detach(kMail);
    }
}

TEST_F(AppWindowMonitorTest, DetachDropsTheObserverAndTheLayersRecordsWithoutPublishing)
{
    startMonitor();
    listen();
    monitor().detach(kMail);
    EXPECT_FALSE(monitor().windows(app(kMail)).has_value());
    // Detaching also empties the element cache that SkyLight keeps for the app, not just the
    // monitor's own list.
    EXPECT_FALSE(SkyLight::cachedElement(kMail, 101).has_value());
    EXPECT_TRUE(heard.empty());

    // No longer observed: its windows' notifications reach no one.
    sim.close(101);
    env.settle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(AppWindowMonitorTest, HiddenAndUnhiddenAppsReachTheSessionHookAfterTheThumbnailsAreCleared)
{
    startMonitor();
    // 101 is frozen for one reason and 102 for two. Unhiding takes away the hidden reason, so 101
    // loses its frozen entry while 102 keeps one that says minimized.
    SwitcherThumbnailCache::freeze(101, {.pid = kMail, .reasons = SwitcherThumbnailCache::bits(Reason::hidden)});
    SwitcherThumbnailCache::freeze(102, {.pid = kMail, .reasons = SwitcherThumbnailCache::bits(Reason::hidden) |
                                                                  SwitcherThumbnailCache::bits(Reason::minimized)});
    SwitcherThumbnailCache::store(101, {.pid = kMail});
    SwitcherThumbnailCache::store(201, {.pid = kNotes});

    std::vector<std::pair<int32_t, bool>> hook;
    bool clearedFirst = false;
    // The cache is inspected inside the hook, because a look after settling could not tell whether
    // the clearing came before or after the call.
    monitor().onApplicationHiddenStateChange = [&](const workspace::RunningApplication& a, bool hidden) {
        hook.emplace_back(a.processIdentifier(), hidden);
        if (!hidden)
            clearedFirst = !SwitcherThumbnailCache::entry(101) && !SwitcherThumbnailCache::frozenEntry(101) &&
                           SwitcherThumbnailCache::frozenEntry(102)->reasons == SwitcherThumbnailCache::bits(Reason::minimized);
    };

    sim.hideApp(kMail);
    env.settle();
    // Hiding alone leaves the stored thumbnail in place; only the unhide below clears it.
    EXPECT_TRUE(SwitcherThumbnailCache::entry(101).has_value());
    sim.unhideApp(kMail);
    env.settle();

    EXPECT_EQ(hook, (std::vector<std::pair<int32_t, bool>>{{kMail, true}, {kMail, false}}));
    EXPECT_TRUE(clearedFirst);
    // Clearing is limited to the windows of the app that was unhidden, so the entry of Notes
    // survives.
    EXPECT_TRUE(SwitcherThumbnailCache::entry(201).has_value());
}

TEST_F(AppWindowMonitorTest, ApplicationNotificationWithoutItsAppIsIgnored)
{
    startMonitor({QStringLiteral("com.example.mail"), QStringLiteral("com.example.editor")});
    // The launch is still announced, but the notification carries no application, so there is
    // nothing to attach even though the editor is watched.
    sim.faults().add({.service = QStringLiteral("workspace"),
                      .call = QStringLiteral("NSWorkspaceDidLaunchApplicationNotification"),
                      .answer = sim::FaultAnswer::none()});
    sim.launchApp({.pid = 610, .bundleId = QStringLiteral("com.example.editor"), .name = QStringLiteral("Editor")});
    env.settle();
    EXPECT_FALSE(monitor().observedApps().count(610));
}

TEST_F(AppWindowMonitorTest, StuckAgeTimerSweepsObservedWindowsOnlyWhileNoPanelIsOpen)
{
    startMonitor();
    sim.recorder().setTraceReads(true);
    // Lists the queue of each recorded window-server snapshot. These are reads, which the recorder
    // keeps only while tracing is on.
    auto snapshots = [&] { return sim.recorder().queuesOf(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")); };

    // Stops 1 ms short of the two-second period; the next step of 0.001 s reaches it exactly.
    env.advance(1.999);
    EXPECT_TRUE(snapshots().isEmpty());
    env.advance(0.001);
    // Asserted rather than expected, since front() on an empty list below would be undefined.
    ASSERT_FALSE(snapshots().isEmpty());
    EXPECT_EQ(snapshots().front(), QStringLiteral("com.vorn.skyLight.cgs"));

    sim.recorder().clear();
    // Installing onChange is what counts as an open panel here. The 4 s that follow span two
    // periods, and neither may take a snapshot.
    listen();
    env.advance(4.0);
    EXPECT_TRUE(snapshots().isEmpty());

    // Without any observed window nothing is sent to the window-server queue.
    monitor().onChange = nullptr;
    // With onChange cleared the panel no longer holds the timer back, so the silence below can
    // only come from having no observed windows.
    monitor().detach(kMail);
    monitor().detach(kNotes);
    env.advance(4.0);
    EXPECT_TRUE(snapshots().isEmpty());
}

TEST_F(AppWindowMonitorTest, BadElementIsReplacedByTheAppsFreshElementOrKeptWhenNoneIsListed)
{
    startMonitor();
    sim.replaceElement(101);
    // Still the handle from before the replacement: the monitor has heard nothing of the new
    // element until the eviction below makes it look.
    const ax::Element old = monitor().windows(app(kMail))->front().second;
    SkyLight::evictBadElement(kMail, 101, old);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 坏元素已替换 pid=501 id=101")));
    const ax::Element now = monitor().windows(app(kMail))->front().second;
    EXPECT_EQ(now.elementId(), sim.window(101)->elementId);
    // The monitor's list and SkyLight's cache must both move to the new element, or the two would
    // hand out different handles for one window.
    EXPECT_EQ(SkyLight::cachedElement(kMail, 101)->elementId(), sim.window(101)->elementId);

    // Moved to another Space, the window is not listed: the old element stays for a later reconcile.
    sim.moveToSpaces(102, {12});
    // The list is in front-to-back order 101, 102, so the last entry is Drafts.
    const ax::Element drafts = monitor().windows(app(kMail))->back().second;
    SkyLight::evictBadElement(kMail, 102, drafts);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 坏元素刷新未枚举到窗口，维持旧指针待下次调和 pid=501 id=102")));
    // Tests for the very same handle object, which is stricter than equality: a fresh handle to
    // the same window would compare equal and yet fail here.
    EXPECT_TRUE(monitor().windows(app(kMail))->back().second.same(drafts));
}

} // namespace
} // namespace velmor::test
