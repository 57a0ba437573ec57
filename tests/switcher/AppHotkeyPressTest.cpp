/*
 * Presses app hot keys on the simulated desktop and checks how a press meets what is already going
 * on: a load in flight, an app that is not running, an open panel or a content fetch. Checks
 * placed between a press and env.settle see what the press did at once; those after it see what
 * the queued work made of it. The inventory generation ties these together: a new request raises
 * it, and a result that carries an older number is dropped. Repeated presses for the app being
 * loaded are counted instead and become steps of its session.
 */
#include "AppHotkeyTestWorld.h"
#include "support/CapabilityOverlay.h"
#include "support/KeyNames.h"

#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"
#include "thumbnails/ShareableContentCache.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using Outcome = LoadVerdict::Outcome;


// The two presses come without a settle between them, so Mail's load is still in flight when
// Music's press overtakes it. From then on the test follows the launch, from polling for a window
// to focusing it.
TEST_F(AppHotkeyTest, APressForAStoppedAppDropsTheLoadInFlightAndFocusesTheLaunchedAppsFirstWindow)
{
    press(mailID);
    const int mailGeneration = switcher().windowInventory().inventoryRequestGeneration();
    const int focusGeneration = switcher().windowActions().focusModeToken()->generation();
    press(musicID);
    // Mail's load carries mailGeneration, which is now one behind, and that is what makes its
    // result stale below.
    EXPECT_EQ(switcher().windowInventory().inventoryRequestGeneration(), mailGeneration + 1);
    EXPECT_FALSE(switcher().windowInventory().inventoryRequestInFlightPID().has_value());
    EXPECT_EQ(switcher().windowInventory().pendingInventoryCycleCount(), 0);
    // A press that launches also takes a new focus generation, unlike one that steps an open
    // panel.
    EXPECT_EQ(switcher().windowActions().focusModeToken()->generation(), focusGeneration + 1);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 应用未运行，启动: com.example.music")));
    // 18 and 20 are the key codes that press() sends for Mail and Music. No release has been sent
    // for either, so both still count as down.
    EXPECT_TRUE(switcher().triggerKeys().isKeyPhysicallyDown(18));
    EXPECT_TRUE(switcher().triggerKeys().isKeyPhysicallyDown(20));

    env.settle();
    // Mail's result arrives after the launch's press: dropped without a word.
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].outcome, Outcome::stale);
    EXPECT_EQ(verdicts[0].gate, LoadVerdict::Gate::verification);
    EXPECT_TRUE(logMatching(QStringLiteral("标准窗口数")).isEmpty());
    // Wrapped in an optional so that a launch that failed stops the test at the assertion instead
    // of calling front() on an empty list.
    const std::optional<workspace::RunningApplication> music = workspace::runningApplications(musicID).empty()
                                                                   ? std::nullopt
                                                                   : std::optional(workspace::runningApplications(musicID).front());
    ASSERT_TRUE(music);
    EXPECT_TRUE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));

    // Its first window shows up between two polls; the next poll focuses it.
    env.advance(0.5);
    // Half a second of polling has found no window, so nothing has been focused.
    EXPECT_TRUE(argsOf(QStringLiteral("focusWindow")).empty());
    sim.openWindow({.wid = 401, .pid = music->processIdentifier(), .title = QStringLiteral("Library"), .spaces = {11}});
    env.advance(0.2);
    ASSERT_EQ(argsOf(QStringLiteral("focusWindow")).size(), 1u);
    EXPECT_EQ(argsOf(QStringLiteral("focusWindow"))[0].at(QStringLiteral("wid")).asInt64(), 401);
    // The app stops counting as launching once its window is focused, which also ends the polling.
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));
    // The polls load under a use value of their own, which tells them from the load of an ordinary
    // press.
    EXPECT_EQ(loads.back().use, WindowLoadUse::loadAppWindowsAfterLaunch);
}

TEST_F(AppHotkeyTest, ALaunchedAppThatShowsNoWindowIsOnlyActivatedAfterTwentyPolls)
{
    press(musicID);
    env.settle();
    // Loads made up to here belong to the press itself; they are subtracted below so that the
    // polls alone are counted.
    const size_t firstLoads = loads.size();
    // Stops 0.01 s before the full number of intervals has passed, when the app must still count
    // as launching. The further second carries it over the limit.
    env.advance(FocusAndLaunch::launchFocusRetryInterval * FocusAndLaunch::launchFocusMaxAttempts - 0.01);
    EXPECT_TRUE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));
    env.advance(1);
    // The extra second is longer than the last poll needs, so an exact match also shows that
    // polling has stopped.
    EXPECT_EQ(loads.size() - firstLoads, size_t(FocusAndLaunch::launchFocusMaxAttempts));
    EXPECT_FALSE(switcher().focusAndLaunch().launchingBundleIDs().count(musicID));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 启动后未等到窗口，仅激活应用 bundleID=com.example.music")));
    EXPECT_TRUE(argsOf(QStringLiteral("focusWindow")).empty());
}

// The first of three presses starts the load and the other two are counted, so the session opens
// and then moves twice: 1, 1 going forward or -1, -1 with shift held.
TEST_F(AppHotkeyTest, PressesDuringALoadAreCountedAndStepTheSessionOnceItOpens)
{
    struct Case {
        const char* name;
        events::ModifierFlags held;
        int64_t direction;
    };
    for (const Case& c : {Case{"forward", 0, 1}, Case{"shift held: back", kShift, -1}}) {
        SCOPED_TRACE(c.name);
        // The second case needs the first one's session gone; otherwise its presses would step
        // that panel and no load would start.
        endSession();
        entries.clear();
        loads.clear();
        verdicts.clear();
        sim.setModifierFlags(c.held);
        press(mailID);
        press(mailID);
        press(mailID);
        EXPECT_EQ(switcher().windowInventory().pendingInventoryCycleCount(), 2);
        env.settle();

        // Three presses share one load, which is why there is also a single verdict.
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].use, WindowLoadUse::loadAppWindows);
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].outcome, Outcome::session);
        EXPECT_EQ(verdicts[0].pendingPresses, 2);
        // The monitor's windows first, then the other Space's with its desktop number.
        EXPECT_THAT(sessionsOpened(), ElementsAre(std::vector<int64_t>{101, 102, 103}));
        // Space 12 is the second desktop of the display, hence 2. This card has no window element,
        // as it comes from the list for other Spaces and not from the monitor.
        EXPECT_EQ(loads[0].record.cards[2].desktopIndex, 2);
        EXPECT_FALSE(loads[0].record.cards[2].window.has_value());
        EXPECT_EQ(moves(), (std::vector<int64_t>{c.direction, c.direction}));
        EXPECT_FALSE(switcher().windowInventory().inventoryRequestInFlightPID().has_value());
        EXPECT_EQ(switcher().windowInventory().pendingInventoryCycleCount(), 0);
    }
    // The log is not cleared between the cases, so the first two lines are those of the forward
    // case.
    const QStringList counted = logMatching(QStringLiteral("窗口库存加载中"));
    EXPECT_EQ(counted.mid(0, 2), (QStringList{QStringLiteral("[AppWindowSwitcher] 窗口库存加载中，累计切换次数 pid=501 count=1"),
                                              QStringLiteral("[AppWindowSwitcher] 窗口库存加载中，累计切换次数 pid=501 count=2")}));
}

TEST_F(AppHotkeyTest, ANewerPressDropsAResultSilentlyAtEitherGenerationGate)
{
    // At verification: Notes' press comes before Mail's load delivers.
    press(mailID);
    press(notesID);
    env.settle();
    // Both loads deliver, Mail's first: it yields a stale verdict rather than no verdict at all.
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0].pid, kMail);
    EXPECT_EQ(verdicts[0].outcome, Outcome::stale);
    EXPECT_EQ(verdicts[0].gate, LoadVerdict::Gate::verification);
    EXPECT_EQ(verdicts[1].pid, kNotes);
    EXPECT_EQ(verdicts[1].outcome, Outcome::session);
    EXPECT_THAT(sessionsOpened(), ElementsAre(std::vector<int64_t>{201}));

    // After the liveness check: Mail's result is verified, then Notes is pressed while it runs (with
    // Notes' panel gone, so the press is a fresh one).
    endSession();
    entries.clear();
    verdicts.clear();
    LoadedWindows record{.cards = {AXWindowInfo{.windowID = 101}}, .isAuthoritative = true};
    // Raising the generation by hand makes the record current when verification starts. The press
    // that follows raises it again while the liveness check is pending, so the result passes the
    // first gate and fails at the second.
    const int generation = ++switcher().windowInventory().inventoryRequestGenerationForTesting();
    switcher().windowInventory().verifyLoadedWindowsForTesting(record, generation, app(kMail), {mailID, {}, 18, 0x100000});
    press(notesID);
    env.settle();
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_EQ(verdicts[0].pid, kMail);
    EXPECT_EQ(verdicts[0].gate, LoadVerdict::Gate::afterCheck);
    EXPECT_THAT(sessionsOpened(), ElementsAre(std::vector<int64_t>{201}));
    // One line comes from each of Notes' two sessions; Mail's two dropped results add none.
    EXPECT_EQ(logMatching(QStringLiteral("标准窗口数")).size(), 2);

    // An app that quits during the check: dropped without a line.
    verdicts.clear();
    // Nothing is pressed after this, so the generation stays current and the app's end is the sole
    // ground for dropping the result.
    const int third = ++switcher().windowInventory().inventoryRequestGenerationForTesting();
    switcher().windowInventory().verifyLoadedWindowsForTesting(record, third, app(kMail), {mailID, {}, 18, 0x100000});
    sim.terminateApp(kMail);
    env.settle();
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].outcome, Outcome::terminated);
    EXPECT_EQ(logMatching(QStringLiteral("标准窗口数")).size(), 2);
}

TEST_F(AppHotkeyTest, APressWhileAPanelIsOpenStepsItsOwnAppOrClosesItForAnother)
{
    const auto openPanel = [&] {
        // Puts a panel in place directly, without a load or a session opening that would leave
        // entries of its own. Which app it belongs to is set apart from it, through the session.
        switcher().panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{0, 0, 600, 400}));
    };
    openPanel();
    switcher().session().setAppForTesting(app(kMail));
    const int focusGeneration = switcher().windowActions().focusModeToken()->generation();
    const int requestGeneration = switcher().windowInventory().inventoryRequestGeneration();

    struct Case {
        const char* name;
        std::optional<events::ModifierFlags> reverse; // stored modifiers of the reverse action
        events::ModifierFlags held;
        int64_t direction;
    };
    // The row that stores a reverse setting has to stay last, because the stored value is not
    // removed again. With no modifier stored for reverse, held shift no longer turns the direction
    // and the step is 1.
    const Case cases[] = {
        {"plain press: forward", std::nullopt, 0, 1},
        {"shift held: back", std::nullopt, kShift, -1},
        {"shift and more held: back", std::nullopt, kShift | 0x100000, -1},
        {"reverse stored as no modifier", 0, kShift, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.clear();
        if (c.reverse) defaults::set(modifiersDefaultsKey(SwitcherActionKey::reverse), platform::Value(int64_t(*c.reverse)));
        sim.setModifierFlags(c.held);
        press(mailID);
        // Stepping is the whole effect: the panel is not closed and nothing is loaded.
        EXPECT_EQ(entryNames(), (QStringList{QStringLiteral("moveSelection"), QStringLiteral("armTriggerRepeat")}));
        EXPECT_EQ(moves(), std::vector<int64_t>{c.direction});
    }
    EXPECT_TRUE(switcher().triggerKeys().triggerKeyIsDown());
    // Four presses have left both generations untouched, so a step does not invalidate focusing or
    // loading under way.
    EXPECT_EQ(switcher().windowActions().focusModeToken()->generation(), focusGeneration);
    EXPECT_EQ(switcher().windowInventory().inventoryRequestGeneration(), requestGeneration);

    // Another app's key, or a session app without a bundle identifier: close first, then a fresh press.
    for (const std::optional<workspace::RunningApplication>& sessionApp :
         {std::optional(app(kNotes)), std::optional<workspace::RunningApplication>()}) {
        openPanel(); // the close of the case before took it
        entries.clear();
        switcher().session().setAppForTesting(sessionApp);
        press(mailID);
        // Only the first entry is compared, since the fresh press that follows the close may add
        // its own.
        EXPECT_EQ(entryNames().mid(0, 1), QStringList{QStringLiteral("closeSwitcher")});
        EXPECT_EQ(argsOf(QStringLiteral("closeSwitcher"))[0].at(QStringLiteral("completion")).asBool(), false);
        EXPECT_EQ(switcher().windowInventory().inventoryRequestInFlightPID(), kMail);
        // Nothing has settled, so Mail's load still counts as in flight. Without this reset the
        // next pass's press would be counted as a repeat instead of starting afresh.
        switcher().windowInventory().inventoryRequestInFlightPIDForTesting().reset();
    }
    EXPECT_EQ(logMatching(QStringLiteral("切换器已打开，按下其他应用快捷键，关闭当前切换器")).size(), 2);
}

TEST_F(AppHotkeyTest, ADesktopWithoutTheCaptureContentTakesPicturesThroughTheWindowServerOnAnyVersion)
{
    // Version and permission are set below to what would otherwise start a fetch, so the absent
    // capability alone decides the result.
    const CapabilityOverlay x11Like({{system::Capability::shareableContentCapture, false}});
    sim.setOsVersion(26).setScreenRecording(true);
    press(mailID);
    env.settle();
    EXPECT_FALSE(ShareableContentCache::shared().snapshot().fetchInFlight);
    endSession();
    EXPECT_TRUE(argsOf(QStringLiteral("prefetchShareableContent")).empty());
    // The count includes the captures of the opened session, which must not ask for the content
    // either.
    EXPECT_EQ(sim.recorder().count(QStringLiteral("capture"), QStringLiteral("getShareableContent")), 0);
    EXPECT_FALSE(ThumbnailCapture::capturesThroughScreenCapture());
}

TEST_F(AppHotkeyTest, APressStartsTheShareableContentFetchOnlyOnOS26WithScreenRecording)
{
    ShareableContentCache& cache = ShareableContentCache::shared();
    const auto queries = [this] { return sim.recorder().count(QStringLiteral("capture"), QStringLiteral("getShareableContent")); };

    // Before 26 the window server takes the pictures; without the permission a query would fail.
    // (The session's own captures may still ask on 26; only the press's prefetch is looked at.)
    sim.setScreenRecording(true);
    press(mailID);
    // Read before settling, while a fetch started by the press would still show as in flight;
    // afterwards it would have finished.
    EXPECT_FALSE(cache.snapshot().fetchInFlight);
    env.settle();
    endSession();
    EXPECT_EQ(queries(), 0);
    // Now the version allows the fetch and the permission does not, the reverse of the leg above.
    sim.setOsVersion(26).setScreenRecording(false);
    press(mailID);
    EXPECT_FALSE(cache.snapshot().fetchInFlight);
    env.settle();
    endSession();
    EXPECT_TRUE(argsOf(QStringLiteral("prefetchShareableContent")).empty());
    EXPECT_FALSE(cache.snapshot().cached);

    // The press holds the cache's lock around the prefetch; the fetch runs on a later turn, and the
    // session's capture shares it.
    sim.setScreenRecording(true);
    // Sessions opened earlier in this test may have asked already, so the check below uses the
    // difference.
    const int before = queries();
    press(mailID);
    EXPECT_TRUE(cache.snapshot().fetchInFlight);
    // The lock taken for the prefetch has been given back by the time the press returns.
    EXPECT_FALSE(cache.cacheLock().isHeldByCurrentThread());
    env.settle();
    EXPECT_EQ(queries() - before, 1);
    EXPECT_TRUE(cache.snapshot().cached);
    // The fixture opens four windows, 101, 102, 103 and 201; more may be listed, so this is a
    // lower bound.
    EXPECT_GE(cache.snapshot().windows.value_or(0), 4);
    // Entries are not cleared in this test, so the total of one also covers the two earlier legs.
    EXPECT_EQ(argsOf(QStringLiteral("prefetchShareableContent")).size(), 1u);
}

} // namespace
} // namespace velmor::test
