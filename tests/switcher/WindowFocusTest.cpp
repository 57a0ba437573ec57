/*
 * Drives window focusing against the simulated desktop and checks which road it takes and what it
 * does to the system. Most tests build a card, call focusWindow and then read the trace: the
 * "focus" event names the road, and the later "frontmostCheck" event tells whether a second
 * activation was made. Recorded calls and log lines confirm the steps behind them. Time moves when
 * a test advances it, so delayed checks and background lookups need an advance or a settle before
 * they can be seen. The last two tests call the Space check and the fallback element lookup
 * directly.
 */
#include "WindowActionsTestWorld.h"

#include "platform/ax/Accessibility.h"
#include "switcher/FocusAndLaunch.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

using WindowFocusTest = WindowActionsTest;

TEST_F(WindowFocusTest, ASameSpaceFocusIsHelpedOnlyWhenTheFrontAppDidNotChange)
{
    struct Case {
        const char* name;
        bool targetIgnoresActivation;
        bool noFrontmostApp;
        bool selfComesForward; // a third app takes the front between focus and check
        bool acted;
    };
    // The check compares the front app before and after the focus, not the front app with the
    // target. In the second row Notes stays in front, so Mail is activated again; in the third
    // both readings are empty and count as unchanged. In the last row Mail is not in front either,
    // but the front moved away from Notes, so nothing is done and the app that came forward keeps
    // its place.
    const Case cases[] = {
        {"the target came forward", false, false, false, false},
        {"another app stayed in front", true, false, false, true},
        {"no front app before and after", true, true, false, true},
        {"a third app came forward", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Notes has to be in front first, or a successful focus on Mail would not change the front
        // app and the first case would look like the second.
        sim.activateApp(kNotes);
        env.settle();
        if (c.targetIgnoresActivation) ignoreActivation(kMail);
        if (c.noFrontmostApp)
            sim.faults().add({.service = QStringLiteral("workspace"), .call = QStringLiteral("frontmostApplication"),
                              .answer = sim::FaultAnswer::none()});
        actions.clear();
        const AXWindowInfo target = card(102);
        ASSERT_TRUE(target.window);
        switcher().focusAndLaunch().focusWindow(target, app(kMail));
        EXPECT_THAT(roads(), ElementsAre("element"));
        env.advance(0.2);
        if (c.selfComesForward) sim.activateSelf();
        // Counted after the focus and before the check falls due, so the difference holds the
        // check's own activation and none made by the focus itself.
        const int before = activations(kMail);
        env.advance(FocusAndLaunch::kFrontmostCheckDelay);
        const std::vector<Action> checks = eventsNamed(QStringLiteral("frontmostCheck"));
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(checks[0].fields.at(QStringLiteral("acted")).asBool(), c.acted);
        EXPECT_EQ(activations(kMail) - before, c.acted ? 1 : 0);
        EXPECT_EQ(env.hasLog(QStringLiteral("同 Space 聚焦后 frontmost 未落地 wid=102，补 activate")), c.acted);
        // The check runs once.
        env.advance(5);
        EXPECT_EQ(eventsNamed(QStringLiteral("frontmostCheck")).size(), 1u);

        // Faults, behaviour and log outlast a case. Without the clearing, the log line from the
        // third case would still be found in the fourth, which expects none.
        sim.faults().clear();
        sim.setBehaviour(kMail, {});
        env.log.clear();
    }
}

TEST_F(WindowFocusTest, AFocusOnAnotherSpaceIsLeftToTheSequence)
{
    // Window 103 lies on Space 12 while Space 11 is current, so card() gives it a desktop index,
    // and the focus reports that as crossSpace.
    const AXWindowInfo target = card(103);
    ASSERT_TRUE(target.desktopIndex);
    switcher().focusAndLaunch().focusWindow(target, app(kMail));
    ASSERT_EQ(eventsNamed(QStringLiteral("focus")).size(), 1u);
    EXPECT_EQ(eventsNamed(QStringLiteral("focus"))[0].fields.at(QStringLiteral("crossSpace")).asBool(), true);
    env.advance(2);
    EXPECT_TRUE(eventsNamed(QStringLiteral("frontmostCheck")).empty());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 隐式聚焦 wid=103 minimized=false crossSpace=true")));
}

TEST_F(WindowFocusTest, WithoutAProcessSerialNumberTheWindowIsRaisedThroughAccessibilityAlone)
{
    struct Case {
        const char* name;
        bool minimized;
        std::optional<int32_t> raiseStatus;
        QStringList steps;
        const char* raiseText;
    };
    // The exact order of the fallback: the app is activated, then the window is made main, focused
    // and raised, and last the app is told its main window and set frontmost.
    const QStringList raised{"activate", "AXMain", "AXFocused", "AXRaise", "AXMainWindow", "AXFrontmost"};
    // A minimized window gets one more write ahead of the others. A refused raise does not cut the
    // sequence short: the same steps are expected and the status shows up in the log alone. The
    // third case also relies on the second having restored 102, or its steps would start with
    // "AXMinimized" too.
    const Case cases[] = {
        {"a visible window", false, std::nullopt, raised, "raise=ok"},
        {"a minimized window is restored first", true, std::nullopt, QStringList{"AXMinimized"} + raised, "raise=ok"},
        {"a refused raise is logged", false, -25200, raised, "raise=fail(-25200)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minimized) {
            sim.minimize(102);
            env.settle();
        }
        // With this lookup failing the focus sequence cannot be started, which is what forces the
        // Accessibility road.
        sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("getProcessForPID"),
                          .answer = sim::FaultAnswer::ofStatus(-600)});
        if (c.raiseStatus)
            sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("performAction"),
                              .detail = ax::kAXRaiseAction, .answer = sim::FaultAnswer::ofStatus(*c.raiseStatus)});
        AXWindowInfo target = card(102);
        target.desktopIndex.reset();
        // Minimizing and building the card may leave records of their own; axSteps() must see the
        // focus alone because the whole list is compared.
        sim.recorder().clear();
        actions.clear();
        switcher().focusAndLaunch().focusWindow(target, app(kMail));
        EXPECT_THAT(roads(), ElementsAre("axFallback"));
        EXPECT_EQ(axSteps(), c.steps);
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 聚焦序列未能发起，降级 AX 路径 windowID=102")));
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] focusAXWindow %1 pid=501").arg(c.raiseText)));
        if (c.minimized) {
            const std::vector<sim::CallRecord> writes = sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("setAttribute"));
            // The first write must be the one that restores the window, so its value is false.
            EXPECT_EQ(writes.front().arg(QStringLiteral("value")).asBool(), false);
        }
        env.advance(1);
        EXPECT_TRUE(eventsNamed(QStringLiteral("frontmostCheck")).empty());
        sim.faults().clear();
        env.log.clear();
    }
}

TEST_F(WindowFocusTest, ACardWithoutAnElementIsResolvedFirstOrEndsInAnActivation)
{
    AXWindowInfo target = card(101);
    // Window 101 does have an element in the simulator; dropping it from the card makes the focus
    // look it up again.
    target.window.reset();
    switcher().focusAndLaunch().focusWindow(target, app(kMail));
    EXPECT_THAT(roads(), ElementsAre("noElement"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("聚焦命中无 AX 元素卡片，后台按需解析 windowID=101")));
    env.settle();
    EXPECT_THAT(roads(), ElementsAre("noElement", "element"));
    // The lookup ends in a second focusWindow call, now with an element, which is why the trace
    // shows "noElement" followed by "element".
    EXPECT_EQ(argsOf(QStringLiteral("focusWindow")).size(), 2u);

    // A window the app publishes no element for cannot be resolved: the app is only activated.
    sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("Sheet"), .spaces = {11},
                    .element = sim::ElementKind::none});
    env.settle();
    actions.clear();
    const int before = activations(kMail);
    AXWindowInfo bare = cardInfo(104, kMail, QStringLiteral("Sheet"));
    switcher().focusAndLaunch().focusWindow(bare, app(kMail));
    env.advance(2);
    EXPECT_THAT(roads(), ElementsAre("noElement"));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 聚焦按需解析 AX 元素失败，回退激活 App windowID=104")));
    // The road stays at "noElement" because no second focus follows a failed lookup; one
    // activation takes its place.
    EXPECT_EQ(activations(kMail) - before, 1);
}

TEST_F(WindowFocusTest, OnlyAVisibleCardOfAHiddenAppWithABundleIDReopensTheApp)
{
    struct Case {
        const char* name;
        bool minimized;
        bool hasBundleID;
        const char* road;
    };
    // Each row after the first changes one condition: a minimized card or a missing bundle
    // identifier sends the focus down the ordinary element road, although the app is hidden in all
    // three.
    const Case cases[] = {
        {"visible card, hidden app", false, true, "cmdH"},
        {"minimized card, hidden app", true, true, "element"},
        {"hidden app without a bundle id", false, false, "element"},
    };
    sim.launchApp({.pid = 503, .name = QStringLiteral("Tool")});
    sim.openWindow({.wid = 301, .pid = 503, .title = QStringLiteral("Tool"), .spaces = {11}});
    // card() takes its element from the window monitor, so the new app must be attached, or the
    // third case would end in "noElement".
    AppWindowMonitor::shared().attach(app(503), true);
    env.settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t pid = c.hasBundleID ? kMail : 503;
        const uint32_t wid = c.hasBundleID ? 102 : 301;
        if (c.minimized) sim.minimize(wid);
        env.settle();
        // Built after the minimize, so that the card carries that state, and before the app is
        // hidden.
        AXWindowInfo target = card(wid);
        sim.hideApp(pid);
        env.settle();
        actions.clear();
        entries.clear();
        switcher().focusAndLaunch().focusWindow(target, app(pid));
        EXPECT_THAT(roads(), ElementsAre(c.road));
        EXPECT_EQ(argsOf(QStringLiteral("reopenApplication")).size(), std::string(c.road) == "cmdH" ? 1u : 0u);
        env.advance(6);
        sim.unhideApp(pid);
        if (c.minimized) sim.restore(wid);
        env.settle();
    }
    // The log is not cleared between these cases, so the line written by the first one can still
    // be found here.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] cmd-H 隐藏非最小化（crossSpace=false），按键当下立即 reopen "
                                          "pid=501 wid=102")));
}

TEST_F(WindowFocusTest, AMinimizedCardIsOnAnotherSpaceOnlyWhenNoneOfItsSpacesIsCurrent)
{
    sim.minimize(103);
    sim.minimize(102);
    env.settle();
    // Neither card is given a desktop index here, so the answer has to come from the window
    // server's Space lists: 103 is on Space 12, 102 on the current Space 11.
    AXWindowInfo onOther = cardInfo(103, kMail, QStringLiteral("Archive"));
    onOther.isMinimized = true;
    AXWindowInfo onCurrent = cardInfo(102, kMail, QStringLiteral("Drafts"));
    onCurrent.isMinimized = true;
    EXPECT_TRUE(FocusAndLaunch::isCardOnOtherSpace(onOther));
    EXPECT_FALSE(FocusAndLaunch::isCardOnOtherSpace(onCurrent));

    // No Space list: on the current Space.
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copySpacesForWindows"),
                      .answer = sim::FaultAnswer::of(platform::Value(platform::ValueArray{}))});
    EXPECT_FALSE(FocusAndLaunch::isCardOnOtherSpace(onOther));
    sim.faults().clear();
    // No current Space readable: a window with Spaces is elsewhere.
    sim.faults().add({.service = QStringLiteral("windowserver"), .call = QStringLiteral("copyManagedDisplaySpaces"),
                      .answer = sim::FaultAnswer::none()});
    // The same card was on the current Space a moment ago. Its own Space list is still readable,
    // but with nothing to compare it to it counts as elsewhere.
    EXPECT_TRUE(FocusAndLaunch::isCardOnOtherSpace(onCurrent));
}

TEST_F(WindowFocusTest, TheFallbackElementPrefersAVisibleStandardWindow)
{
    sim.launchApp({.pid = 504, .bundleId = QStringLiteral("com.example.tool"), .name = QStringLiteral("Tool")});
    // Front to back as opened last first: a dialog, then a standard window behind it.
    sim.openWindow({.wid = 402, .pid = 504, .title = QStringLiteral("Main"), .spaces = {11}});
    sim.openWindow({.wid = 401, .pid = 504, .title = QStringLiteral("Dialog"), .spaces = {11},
                    .subrole = ax::kAXDialogSubrole});
    // Accepting every window puts the dialog on the monitor's list as well, so that the lookup has
    // a choice to make.
    AppWindowMonitor::shared().setIsSwitchableWindow([](const ax::Element&) { return true; });
    AppWindowMonitor::shared().attach(app(504), true);
    env.settle();
    // Gives an empty result both for a missing element and for an element whose window number
    // cannot be read.
    auto widOf = [](const std::optional<ax::Element>& e) -> std::optional<uint32_t> {
        if (!e) return std::nullopt;
        const auto r = ax::getWindow(*e);
        return r.status == ax::kAXErrorSuccess ? std::optional<uint32_t>(r.wid) : std::nullopt;
    };
    // The standard window wins although the dialog is in front of it, and the log line for the
    // last resort stays absent.
    EXPECT_EQ(widOf(FocusAndLaunch::focusFallbackAXWindow(app(504))), 402u);
    EXPECT_FALSE(env.hasLog(QStringLiteral("使用 AXWindow 兜底聚焦窗口")));

    sim.minimize(402);
    env.settle();
    EXPECT_EQ(widOf(FocusAndLaunch::focusFallbackAXWindow(app(504))), 401u);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 使用 AXWindow 兜底聚焦窗口")));

    // A minimized state that cannot be read counts as not minimized.
    sim.faults().add({.service = QStringLiteral("ax"), .call = QStringLiteral("copyAttribute"),
                      .detail = ax::kAXMinimizedAttribute, .answer = sim::FaultAnswer::ofStatus(-25204)});
    // Window 402 is still minimized in the simulator, yet it is chosen again because the failed
    // read hides that from the lookup.
    EXPECT_EQ(widOf(FocusAndLaunch::focusFallbackAXWindow(app(504))), 402u);
    sim.faults().clear();

    // Now both windows are minimized and, with the fault cleared, readable as such. The dialog is
    // no last resort either once it is minimized.
    sim.minimize(401);
    env.settle();
    EXPECT_FALSE(FocusAndLaunch::focusFallbackAXWindow(app(504)));
    // An app the window monitor does not watch has nothing to offer.
    EXPECT_FALSE(FocusAndLaunch::focusFallbackAXWindow(app(kNotes + 100)));
}

} // namespace
} // namespace velmor::test
