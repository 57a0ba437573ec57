/*
 * Checks what happens to the other apps once a card is confirmed in focus mode: they are hidden,
 * or their windows are minimized. confirm hands a bare card to runFocusMode, simulated time then
 * carries the work forward, and the tests read the result from the world, the log and the recorded
 * actions. The generation of one token ties the runs together: a confirm raises it, and a task
 * that finds it raised while waiting or hiding stops. The last test calls the worker's filters
 * directly with a snapshot made by hand.
 */
#include "WindowActionTestWorld.h"

#include "actions/FocusModeWorker.h"
#include "platform/windowserver/Constants.h"
#include "switcher/WindowActions.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Value;
using platform::ValueDict;

// The app hot key's desktop with more apps on Space 11: Pages (503) with 301, an accessory tool (504)
// with 401, Keynote (505) with 501 (800 × 600 each). Mail's 101 is the confirmed card.
class FocusModeTest : public WindowActionTest {
protected:
    static constexpr int32_t kPages = 503;
    static constexpr int32_t kTool = 504;
    static constexpr int32_t kKeynote = 505;

    FocusModeTest()
    {
        sim.launchApp({.pid = kPages, .bundleId = QStringLiteral("com.example.pages"), .name = QStringLiteral("Pages")});
        // The accessory policy matters: hiding passes this app over, while minimizing does take
        // its window 401.
        sim.launchApp({.pid = kTool, .bundleId = QStringLiteral("com.example.tool"), .name = QStringLiteral("Tool"),
                       .policy = workspace::ActivationPolicy::accessory});
        sim.launchApp({.pid = kKeynote, .bundleId = QStringLiteral("com.example.keynote"), .name = QStringLiteral("Keynote")});
        sim.openWindow({.wid = 301, .pid = kPages, .title = QStringLiteral("Letter"), .spaces = {11}})
            .openWindow({.wid = 401, .pid = kTool, .title = QStringLiteral("Palette"), .spaces = {11}})
            .openWindow({.wid = 501, .pid = kKeynote, .title = QStringLiteral("Deck"), .spaces = {11}});
        env.settle();
        // Switched on for the whole suite; a test that needs it off sets it back itself.
        defaults::set(QStringLiteral("switcher.focusMode"), Value(true));
    }
    static void setAction(const QString& action)
    {
        defaults::set(QStringLiteral("switcher.focusModeAction"), Value(action));
    }
    // Only the window number and the pid are filled in, which is enough for the focus mode run.
    AXWindowInfo cardOf(uint32_t wid, int32_t pid)
    {
        AXWindowInfo card;
        card.windowID = wid;
        card.owner.pid = pid;
        return card;
    }
    // With onOtherSpace set, the run first waits for the card's Space to become visible.
    void confirm(uint32_t wid = 101, int32_t pid = kMail, bool onOtherSpace = false)
    {
        switcher().windowActions().runFocusMode(cardOf(wid, pid), onOtherSpace);
    }
    // The app must be running in the simulation, as the lookup is dereferenced.
    bool hidden(int32_t pid) { return sim.app(pid)->hidden; }
    int generation() { return switcher().windowActions().focusModeToken()->generation(); }
};

TEST_F(FocusModeTest, OffLeavesTheTokenAloneAndOnlyExactlyHideHides)
{
    defaults::set(QStringLiteral("switcher.focusMode"), Value(false));
    const int before = generation();
    confirm();
    env.advance(3);
    // With the setting off the run ends before it raises the generation, so it would not interrupt
    // an earlier task either.
    EXPECT_EQ(generation(), before);
    EXPECT_FALSE(hidden(kPages));
    EXPECT_FALSE(minimizedInWorld(301));

    defaults::set(QStringLiteral("switcher.focusMode"), Value(true));
    // The value is compared exactly: "Hide" with a capital letter is not "hide" and falls back to
    // minimizing, though the log repeats it as written.
    setAction(QStringLiteral("Hide"));
    confirm();
    EXPECT_EQ(generation(), before + 1);
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[AppWindowSwitcher][设置窗口,focus-method-selector-20261106] 专注任务开始 action=Hide wid=101 pid=501")));
    env.advance(3);
    EXPECT_FALSE(hidden(kPages));
    EXPECT_TRUE(minimizedInWorld(301));
}

TEST_F(FocusModeTest, HideHidesTheOtherRegularAppsOfTheSpaceOneAtATime)
{
    // Notes is in through a minimized window on Space 11; Mail, the tool and hidden Keynote are passed over.
    sim.openWindow({.wid = 202, .pid = kNotes, .title = QStringLiteral("Old"), .spaces = {11}, .minimized = true});
    // Hidden beforehand, so the chain has no reason to ask it again.
    sim.hideApp(kKeynote);
    setAction(QStringLiteral("hide"));
    env.settle();
    confirm();
    env.advance(3);
    EXPECT_TRUE(hidden(kPages));
    EXPECT_TRUE(hidden(kNotes));
    EXPECT_FALSE(hidden(kMail));
    EXPECT_FALSE(hidden(kTool));
    // Calls go to Pages and Notes alone. The log line below still says requested=4, because that
    // number is larger than the count of hide calls; succeeded=2 matches them.
    EXPECT_THAT(argsOf(QStringLiteral("hideApp")).size(), 2u);
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[AppWindowSwitcher][设置窗口,focus-method-selector-20261106] 专注隐藏完成 requested=4 succeeded=2 wid=101")));
}

TEST_F(FocusModeTest, APressDuringTheHideChainStopsItAfterTheAppBeingHidden)
{
    for (int32_t pid : {kPages, kKeynote}) {
        // Both apps confirm a hide only after 0.5 s, which leaves time to interrupt the chain
        // while it waits for the first.
        sim::AppBehaviour late = sim.app(pid)->behaviour;
        late.hide = sim::Honour::late;
        late.lateDelay = 0.5;
        sim.setBehaviour(pid, late);
    }
    setAction(QStringLiteral("hide"));
    confirm();
    env.advance(0.2);
    ASSERT_EQ(argsOf(QStringLiteral("hideApp")).size(), 1u); // Pages, waiting for its confirmation
    switcher().windowActions().focusModeToken()->bumpGeneration();            // what a hot-key press does
    env.advance(3);
    // This hide had been sent before the interruption and still takes effect at 0.5 s. Keynote was
    // next in line and is never asked.
    EXPECT_TRUE(hidden(kPages));
    EXPECT_FALSE(hidden(kKeynote));
    EXPECT_EQ(argsOf(QStringLiteral("hideApp")).size(), 1u);
    // A stopped chain does not report itself as complete.
    EXPECT_THAT(env.log.matching(QStringLiteral("专注隐藏完成")), IsEmpty());
}

TEST_F(FocusModeTest, MinimizeTakesTheOtherAppsWindowsAndLeavesTheTargetsApp)
{
    setAction(QStringLiteral("minimize"));
    confirm();
    env.advance(3);
    EXPECT_TRUE(minimizedInWorld(301));
    EXPECT_TRUE(minimizedInWorld(401));
    EXPECT_TRUE(minimizedInWorld(501));
    EXPECT_FALSE(minimizedInWorld(102)); // the target's own app is left alone
    EXPECT_FALSE(minimizedInWorld(201)); // another Space
    // The three windows are 301, 401 and 501.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 专注模式最小化已完成 数量=3 目标wid=101")));
    EXPECT_THAT(actionsMatching(QStringLiteral("focusMode")),
                ElementsAre("focusMode started", "focusMode enumerated", "focusMode minimizing", "focusMode verified"));
}

TEST_F(FocusModeTest, AnUnconfirmedMinimizeIsRetriedWithAFreshElementAndItsPictureReleased)
{
    // Pages ignores minimize requests, so neither the first attempt nor the retry can succeed.
    sim::AppBehaviour ignores = sim.app(kPages)->behaviour;
    ignores.minimize = sim::Honour::ignored;
    sim.setBehaviour(kPages, ignores);
    // The picture is already frozen for another reason before the run, which shows later whether
    // the release takes away more than its own reason.
    SwitcherThumbnailCache::freezeWindow(filledPicture(8, 8), 301, kPages,
                                         SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::hidden));
    setAction(QStringLiteral("minimize"));
    confirm();
    env.advance(4);
    EXPECT_FALSE(minimizedInWorld(301));
    // One stubborn app does not keep the others from being minimized.
    EXPECT_TRUE(minimizedInWorld(501));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 专注模式最小化重试完成 重试=1 未确认=1 目标wid=101")));
    // Only the minimize reason was released: the entry keeps its other reason.
    ASSERT_TRUE(SwitcherThumbnailCache::frozenEntry(301));
    EXPECT_EQ(SwitcherThumbnailCache::frozenEntry(301)->reasons,
              SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::hidden));
}

TEST_F(FocusModeTest, TheCrossSpaceWaitTimesOutOrIsInterruptedByANewerConfirm)
{
    // 103 lies on Space 12, which never shows: 41 checks 50 ms apart, then the action anyway.
    setAction(QStringLiteral("minimize"));
    confirm(103, kMail, true);
    // 40 gaps of 0.05 s make 2.0 s, so the checks at 1.9 s and 2.1 s lie on either side of the
    // time-out.
    env.advance(1.9);
    EXPECT_THAT(env.log.matching(QStringLiteral("专注模式等待目标 Space 可见超时")), IsEmpty());
    env.advance(0.2);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 专注模式等待目标 Space 可见超时，兜底枚举一次 wid=103")));
    env.advance(3);
    // The Space of 103 is the target Space: Notes' 201 goes, Space 11's windows stay.
    EXPECT_TRUE(minimizedInWorld(201));
    EXPECT_FALSE(minimizedInWorld(301));

    // Lines of the first run must not satisfy the checks of the second.
    env.log.clear();
    // The next confirm raises the generation by one, so this is the number its task will carry and
    // the log must name.
    const int first = generation() + 1;
    confirm(103, kMail, true);
    // Well inside the wait of about two seconds, so the newer confirm finds the old task still
    // waiting.
    env.advance(0.5);
    confirm(101, kMail, false);
    env.advance(3);
    EXPECT_TRUE(env.hasLog(QStringLiteral(
        "[AppWindowSwitcher] 专注模式跨 Space 等待被新会话或新确认中断 旧任务代号=%1 wid=103").arg(first)));
    // The newer confirm targets 101 on Space 11, so now the window that the first run left alone
    // goes.
    EXPECT_TRUE(minimizedInWorld(301));
}

TEST_F(FocusModeTest, TheMinimizeFiltersKeepOnlyRealWindowsOfOtherAppsOnTheTargetSpaces)
{
    // Builds a window description. Without bounds the key is left out altogether, which the filter
    // treats differently from an empty dictionary.
    const auto info = [](uint32_t wid, int32_t pid, std::optional<Value> bounds, int64_t layer = 0) {
        ValueDict d{{windowserver::kCGWindowNumber, Value(int64_t(wid))},
                    {windowserver::kCGWindowOwnerPID, Value(int64_t(pid))},
                    {windowserver::kCGWindowLayer, Value(layer)}};
        if (bounds) d.emplace(windowserver::kCGWindowBounds, *bounds);
        return Value(d);
    };
    const auto size = [](double w, double h) {
        return Value(ValueDict{{QStringLiteral("X"), Value(0.0)}, {QStringLiteral("Y"), Value(0.0)},
                               {QStringLiteral("Width"), Value(w)}, {QStringLiteral("Height"), Value(h)}});
    };
    SkyLight::GlobalWindowSnapshot snapshot;
    // 99 is missing here, so window 21, which is listed on that Space alone, counts as being on no
    // normal desktop.
    snapshot.normalDesktopSpaces = {11, 12};
    for (uint32_t wid : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) snapshot.spacesByWid[wid] = {11};
    snapshot.spacesByWid[20] = {12};
    snapshot.spacesByWid[21] = {99}; // a full-screen Space only
    // Window 22 is also put on Space 11, so nothing but this tag can rule it out.
    snapshot.tagsByWid[22] = windowserver::kWindowTagOrderedOut;
    snapshot.spacesByWid[22] = {11};

    // 100 is the target window and 600 the pid of its app.
    FocusModeTask task{false, 100, 600, QStringLiteral("minimize"), std::make_shared<FocusModeTaskToken>(), 0};
    const int32_t own = 900;
    struct Case {
        const char* name;
        Value info;
        bool kept;
    };
    // The size limits are inclusive: 400 × 150 stays, one point less either way goes. A window
    // without bounds is kept, but bounds that lack a width or height drop it.
    const Case cases[] = {
        {"400 × 150", info(1, 501, size(400, 150)), true},
        {"399 × 150", info(2, 501, size(399, 150)), false},
        {"400 × 149", info(3, 501, size(400, 149)), false},
        {"no bounds", info(4, 501, std::nullopt), true},
        {"empty bounds", info(5, 501, Value(ValueDict{})), false},
        {"no height", info(6, 501, Value(ValueDict{{QStringLiteral("Width"), Value(800.0)}})), false},
        {"layer 3", info(7, 501, size(800, 600), 3), false},
        {"our own window", info(8, own, size(800, 600)), false},
        {"the target's app", info(9, 600, size(800, 600)), false},
        {"the target window", info(100, 501, size(800, 600)), false},
        {"another Space", info(20, 501, size(800, 600)), false},
        {"a special Space only", info(21, 501, size(800, 600)), false},
        {"ordered out", info(22, 501, size(800, 600)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Space 11 is the sole target, so window 20 on Space 12 fails although 12 is a normal
        // desktop.
        EXPECT_EQ(FocusModeWorker::passesMinimizeFilters(c.info, snapshot, {11}, task, own), c.kept);
    }
    // No Space listed for the target window: the visible Spaces are cleared.
    snapshot.visibleSpaces = {11};
    EXPECT_EQ(FocusModeWorker::targetSpaces(snapshot, 100), (std::set<uint64_t>{11}));
    // Once the target window has a Space listed, that one counts and the visible Space 11 no
    // longer does.
    snapshot.spacesByWid[100] = {12};
    EXPECT_EQ(FocusModeWorker::targetSpaces(snapshot, 100), (std::set<uint64_t>{12}));
}

} // namespace
} // namespace velmor::test
