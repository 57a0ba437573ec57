// Reconciles of the window monitor and what sets them off: empty answers, session suppression, the
// keep verdicts, element refreshes, the Space-change debounce with its re-check of empty answers, the
// reconcile after a hide and the close-death confirmation.

#include "AppWindowMonitorTestWorld.h"

#include "platform/notifications/NotificationCenter.h"

#include <map>
#include <string>
#include <vector>

namespace velmor::test {
namespace {

class AppWindowMonitorReconcileTest : public AppWindowMonitorTest {
protected:
    // The app's window list cannot be read from now on.
    int failWindowList(int32_t pid)
    {
        return sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("copyMultipleAttributes"),
                                 .pid = pid, .answer = sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete)});
    }

    // Changes the world without any notification reaching the monitor, so only a reconcile sees it.
    template <class F>
    void quietly(F&& change)
    {
        sim.setQuiet(true);
        change();
        sim.setQuiet(false);
        env.settle();
    }

    void postSpaceChange() { notifications::workspaceCenter().post(notifications::kWorkspaceActiveSpaceDidChange); }

    // The monitor's window-list reads for one app since the recorder was cleared (reads are
    // traced); they run on a global queue, never on main (the inventory makes its own on its queue).
    int listReads(int32_t pid)
    {
        int n = 0;
        for (const sim::CallRecord& r : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("copyMultipleAttributes"))) {
            EXPECT_NE(r.queue, QStringLiteral("main"));
            if (r.arg(QStringLiteral("pid")).asInt32() == pid && r.queue == QStringLiteral("global.userInitiated")) ++n;
        }
        return n;
    }

    std::optional<bool> verdict;
    auto answer()
    {
        return [this](bool died) {
            EXPECT_TRUE(dispatch::isMainThread());
            EXPECT_FALSE(verdict.has_value()) << "answered twice";
            verdict = died;
        };
    }
};

TEST_F(AppWindowMonitorReconcileTest, EmptyListIsTrustedOnlyWhenTheCallerSaysSoAndNeverDuringASession)
{
    struct Case {
        const char* name;
        bool suppress;
        bool allowEmpty;
        bool answer;
        bool judged; // the cached windows went through the keep verdicts
    };
    const Case cases[] = {{"session", true, true, false, false},
                          {"untrusted", false, false, true, false},
                          {"trusted", false, true, false, true}};
    startMonitor();
    failWindowList(kMail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.log.clear();
        monitor().suppressReconcileRemoval = c.suppress;
        AppWindowMonitor::ObservedApp& mail = const_cast<AppWindowMonitor::ObservedApp&>(monitor().observedApps().at(kMail));
        EXPECT_EQ(monitor().reconcile(mail, c.allowEmpty, std::nullopt), c.answer);
        // Both windows are alive on screen: the verdicts keep them.
        EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
        EXPECT_EQ(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和保留窗口 pid=501 id=101：未达移除判据")), c.judged);
        EXPECT_FALSE(env.hasLog(QStringLiteral("会话中调和跳过窗口移除")));
    }
}

TEST_F(AppWindowMonitorReconcileTest, DuringASessionMissingWindowsStayWhileNewOnesAreAddedAndNoZombieCheckRuns)
{
    startMonitor();
    listen();
    monitor().suppressReconcileRemoval = true;
    quietly([&] {
        sim.moveToSpaces(102, {12});
        sim.openWindow({.wid = 105, .pid = kMail, .title = QStringLiteral("Compose"), .spaces = {11}});
    });
    sim.recorder().setTraceReads(true);
    monitor().reconcileAllObservedApps();
    env.settle();

    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 会话中调和跳过窗口移除 pid=501 跳过数=1")));
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102, 105}));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "created", kMail, 105}, {"onWindowCreatedBackground", "created", kMail, 105}}));
    EXPECT_EQ(callCount(QStringLiteral("windowserver"), QStringLiteral("copyWindowInfo")), 0);
}

TEST_F(AppWindowMonitorReconcileTest, MissingWindowIsRemovedOnlyOnceTheKeepVerdictsLetItGo)
{
    startMonitor();
    listen();
    // Closed behind the monitor's back: gone from the window server, its element stale.
    quietly([&] { sim.close(102); });

    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和保留窗口 pid=501 id=102：未达移除判据")));

    env.advance(5.0);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和移除窗口 pid=501 id=102 count=1")));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 102}}));
    // Unlike a believed destroy, a reconcile removal does not blacklist.
    EXPECT_FALSE(blacklisted(kMail, 102));
}

TEST_F(AppWindowMonitorReconcileTest, MinimizedWindowMissingFromTheListStaysCached)
{
    startMonitor();
    monitor().setIsSwitchableWindow(axIsStandardWindow);
    sim.minimize(102);
    env.settle();
    // The app stops listing it (it now lists only the focused window).
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("copyMultipleAttributes"), .pid = kMail,
                      .answer = sim::FaultAnswer::of(platform::Value(platform::ValueArray{
                          platform::Value(platform::ValueArray{platform::Value(*monitor().windowElements(app(kMail))->begin())})}))});
    env.advance(6.0);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和保留窗口 pid=501 id=102：未达移除判据")));
}

TEST_F(AppWindowMonitorReconcileTest, NewElementObjectOfAListedWindowReplacesTheCachedOne)
{
    startMonitor();
    sim.replaceElement(101);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和刷新窗口元素 pid=501 id=101")));
    EXPECT_EQ(monitor().windows(app(kMail))->front().second.elementId(), sim.window(101)->elementId);

    // The new element carries the window's notifications.
    listen();
    sim.close(101);
    env.settle();
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 101}}));
}

TEST_F(AppWindowMonitorReconcileTest, AfterASpaceChangeEveryListedWindowTakesTheNewHandleWithItsNotifications)
{
    startMonitor();
    const auto before = monitor().windows(app(kMail));
    env.log.clear();
    sim.recorder().clear();
    postSpaceChange();
    env.advance(AppWindowMonitor::kSpaceReconcileDelay - 0.05);
    EXPECT_FALSE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和刷新窗口元素")));
    env.advance(0.05);
    env.settle();

    // Every read hands out new handles, equal to the cached ones and never the same objects: each
    // window the apps list now (Archive is on the other Space) is refreshed once.
    std::vector<std::string> refreshed;
    for (const QString& line : env.logLines())
        if (line.startsWith(QStringLiteral("[AppWindowMonitor] 调和刷新窗口元素"))) refreshed.push_back(line.toStdString());
    EXPECT_EQ(refreshed, (std::vector<std::string>{"[AppWindowMonitor] 调和刷新窗口元素 pid=501 id=101",
                                                   "[AppWindowMonitor] 调和刷新窗口元素 pid=501 id=102",
                                                   "[AppWindowMonitor] 调和刷新窗口元素 pid=502 id=201"}));
    const auto after = monitor().windows(app(kMail));
    ASSERT_EQ(after->size(), before->size());
    for (size_t i = 0; i < after->size(); ++i) {
        EXPECT_EQ((*after)[i].second, (*before)[i].second);
        EXPECT_FALSE((*after)[i].second.same((*before)[i].second));
    }

    // The three per-window notifications are registered on each new handle.
    std::map<uint32_t, std::vector<std::string>> registered;
    for (const sim::CallRecord& r : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("addNotification")))
        registered[r.arg(QStringLiteral("wid")).asUInt32().value_or(0)].push_back(
            r.arg(QStringLiteral("notification")).asString().value_or(QString()).toStdString());
    const std::vector<std::string> perWindow{"AXUIElementDestroyed", "AXWindowMiniaturized", "AXWindowDeminiaturized"};
    EXPECT_EQ(registered, (std::map<uint32_t, std::vector<std::string>>{{101, perWindow}, {102, perWindow}, {201, perWindow}}));
}

TEST_F(AppWindowMonitorReconcileTest, AHandleGivenUpAsBadIsNotKeptOnceTheAppListsItsWindowAgain)
{
    startMonitor();
    const ax::Element drafts = monitor().windows(app(kMail))->back().second;
    // Given up as bad while the app did not list the window: once a reconcile lists it again, the
    // handle the monitor keeps is no longer refused.
    sim.moveToSpaces(102, {12});
    SkyLight::evictBadElement(kMail, 102, drafts);
    env.settle();
    ASSERT_TRUE(SkyLight::isEvictedBadElement(kMail, 102, monitor().windows(app(kMail))->back().second));
    sim.moveToSpaces(102, {11});
    monitor().reconcileAllObservedApps();
    env.settle();
    const ax::Element kept = monitor().windows(app(kMail))->back().second;
    EXPECT_EQ(kept, drafts);
    EXPECT_FALSE(SkyLight::isEvictedBadElement(kMail, 102, kept));
    EXPECT_EQ(SkyLight::cachedElement(kMail, 102), std::optional<ax::Element>(drafts));
}

TEST_F(AppWindowMonitorReconcileTest, ZombiesOfEveryReconciledAppAreRemovedOnceTheirAbsenceLasts)
{
    sim.openWindow({.wid = 106, .pid = kMail, .spaces = {11}, .element = sim::ElementKind::husk});
    sim.openWindow({.wid = 206, .pid = kNotes, .spaces = {11}, .element = sim::ElementKind::husk});
    env.settle();
    startMonitor();
    ASSERT_EQ(cached(kMail), (std::vector<uint32_t>{106, 101, 102}));
    ASSERT_EQ(cached(kNotes), (std::vector<uint32_t>{206, 201}));
    listen();
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copyWindowInfo"),
                      .answer = sim::FaultAnswer::of(platform::Value(platform::ValueArray{}))});

    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_TRUE(heard.empty());

    env.advance(5.0);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_EQ(cached(kNotes), (std::vector<uint32_t>{201}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和移除僵尸窗 pid=501 id=106 count=2")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和移除僵尸窗 pid=502 id=206 count=1")));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 106}, {"onChange", "destroyed", kNotes, 206}}));
}

TEST_F(AppWindowMonitorReconcileTest, ListedZombieIsRemovedByTheBackgroundCheckOnceItsAbsenceLasts)
{
    // A husk the app still lists (0×0, unreadable as a live window) that the window server has lost.
    sim.openWindow({.wid = 106, .pid = kMail, .spaces = {11}, .element = sim::ElementKind::husk});
    env.settle();
    startMonitor();
    ASSERT_EQ(cached(kMail), (std::vector<uint32_t>{106, 101, 102}));
    listen();
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copyWindowInfo"),
                      .answer = sim::FaultAnswer::of(platform::Value(platform::ValueArray{}))});

    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{106, 101, 102}));

    env.advance(5.0);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和移除僵尸窗 pid=501 id=106 count=2")));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 106}}));

    // During a session the check does not run at all: 107, absent as long, stays; 106, still listed
    // by the app, is taken back as any listed window is.
    monitor().suppressReconcileRemoval = true;
    sim.openWindow({.wid = 107, .pid = kMail, .spaces = {11}, .element = sim::ElementKind::husk});
    env.settle();
    env.advance(6.0);
    monitor().reconcileAllObservedApps();
    env.settle();
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102, 107, 106}));
}

TEST_F(AppWindowMonitorReconcileTest, BurstOfSpaceChangesLeadsToOneBatchReadOffMainAfterTheLast)
{
    startMonitor();
    sim.recorder().setTraceReads(true);
    sim.recorder().clear();
    for (int i = 0; i < 3; ++i) {
        postSpaceChange();
        env.advance(i < 2 ? 0.2 : 0.0);
    }
    env.advance(0.449);
    EXPECT_EQ(listReads(kMail) + listReads(kNotes), 0);
    env.advance(0.001);
    EXPECT_EQ(listReads(kMail), 1);
    EXPECT_EQ(listReads(kNotes), 1);
    env.advance(2.0);
    EXPECT_EQ(listReads(kMail), 1);
}

TEST_F(AppWindowMonitorReconcileTest, EmptyAnswerAfterASpaceChangeIsReadAgainOnceAndThenTrusted)
{
    startMonitor();
    quietly([&] {
        sim.close(101);
        sim.close(102);
    });
    failWindowList(kMail);
    sim.recorder().setTraceReads(true);
    sim.recorder().clear();
    postSpaceChange();
    env.advance(0.45);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] Space 调和空结果，安排 0.4s 复查 pids=[501]")));
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_FALSE(env.hasLog(QStringLiteral("调和保留窗口 pid=501")));

    env.advance(0.399);
    EXPECT_EQ(listReads(kMail), 1);
    env.advance(0.001);
    EXPECT_EQ(listReads(kMail), 2);
    EXPECT_EQ(listReads(kNotes), 1);
    // Trusted now: the closed windows go through the verdicts (their absence clock has just started).
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 调和保留窗口 pid=501 id=101：未达移除判据")));
    env.advance(2.0);
    EXPECT_EQ(listReads(kMail), 2);
}

TEST_F(AppWindowMonitorReconcileTest, ReconcileAfterHideRunsOnlyForObservedApps)
{
    startMonitor();
    monitor().reconcileAfterHide(kMusic);
    env.settle();
    EXPECT_FALSE(env.hasLog(QStringLiteral("hide 宽限后强制调和完成")));

    monitor().reconcileAfterHide(kMail);
    env.settle();
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] hide 宽限后强制调和完成 pid=501 枚举窗数=2")));
}

TEST_F(AppWindowMonitorReconcileTest, ClosedWindowFoundDeadIsRemovedBlacklistedAndPublished)
{
    startMonitor();
    listen();
    quietly([&] { sim.close(102); });
    monitor().confirmCloseDeath(kMail, 102, answer());
    EXPECT_FALSE(verdict.has_value());
    env.settle();

    EXPECT_EQ(verdict, true);
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101}));
    EXPECT_TRUE(blacklisted(kMail, 102));
    EXPECT_EQ(heard, (std::vector<Heard>{{"onChange", "destroyed", kMail, 102}}));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowMonitor] 关窗即时移除僵尸窗 pid=501 id=102 count=1")));
}

TEST_F(AppWindowMonitorReconcileTest, ClosedWindowStillAliveAnswersFalseAndStaysCached)
{
    startMonitor();
    listen();
    monitor().confirmCloseDeathAtTimeout(kMail, 101, answer());
    env.settle();
    EXPECT_EQ(verdict, false);
    EXPECT_EQ(cached(kMail), (std::vector<uint32_t>{101, 102}));
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(blacklisted(kMail, 101));
}

// Without an observed app or a running monitor there is no cache to judge against: the window
// server's full list is the evidence, and without it nothing is declared dead.
TEST_F(AppWindowMonitorReconcileTest, CloseDeathWithoutAnObservedAppDecidesFromTheWindowServer)
{
    struct Case {
        const char* name;
        bool running;
        bool closed;
        bool listUnreadable;
        bool died;
    };
    const Case cases[] = {{"not running, still listed", false, false, false, false},
                          {"not running, gone", false, true, false, true},
                          {"unobserved, still listed", true, false, false, false},
                          {"unobserved, gone", true, true, false, true},
                          {"unobserved, list unreadable", true, true, true, false}};
    uint32_t wid = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running && !monitor().isRunning()) startMonitor();
        sim.openWindow({.wid = ++wid, .pid = kMusic, .spaces = {11}});
        env.settle();
        if (c.closed) sim.close(wid);
        const int fault = c.listUnreadable ? sim.faults().add({.service = QStringLiteral("windowserver"),
                                                               .call = QStringLiteral("copyWindowInfo"),
                                                               .answer = sim::FaultAnswer::none()})
                                           : 0;
        verdict.reset();
        if (c.running) {
            monitor().confirmCloseDeath(kMusic, wid, answer());
        } else {
            // A monitor that never started (no Accessibility at the time).
            ASSERT_FALSE(monitor().isRunning());
            monitor().confirmCloseDeathAtTimeout(kMail, wid, answer());
        }
        env.settle();
        EXPECT_EQ(verdict, c.died);
        if (fault) sim.faults().remove(fault);
    }
}

} // namespace
} // namespace velmor::test
