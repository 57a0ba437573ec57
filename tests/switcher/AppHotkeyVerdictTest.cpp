/*
 * Checks what is decided once an app's windows are loaded: open a session, minimize or focus a
 * single window, re-open or activate the app, show a notice, or drop the result. Some tests hand a
 * prepared record straight to the decision, which shows the weight of a single field. Others press
 * the key and let the load build the record from simulated windows, the scope setting, exclusion
 * rules and faults. Either way the outcome is compared with its visible effects, which the fixture
 * collects as entry points, toasts and log lines.
 */
#include "AppHotkeyTestWorld.h"

#include "inventory/SkyLight.h"
#include "platform/sim/Faults.h"
#include "services/SwitcherSettings.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using Outcome = LoadVerdict::Outcome;

// Uses the key code and modifiers that press() sends for Mail, for the calls that skip the press
// and go straight to the decision.
const AppHotkeyPress kMailPress{QStringLiteral("com.example.mail"), QStringLiteral("/Applications/Mail.app"), 18, 0x100000};

TEST_F(AppHotkeyTest, TheVerdictOnAnEmptyOrUntrustedRecordFollowsItsRowsInOrder)
{
    struct Case {
        const char* name;
        QString scope;
        LoadedWindows record;
        // Whether the monitor watches Mail. It matters when all unresolved windows are ghosts: a
        // watched app is re-opened, an unwatched one is merely activated.
        bool observed;
        Outcome outcome;
        const char* log; // the line's start after the prefix
        QStringList calls;
        QStringList toasts;
    };
    // Ghosts count as no window only if they cover every unresolved one. With 3 unresolved, {7, 8,
    // 9} leads to a re-open, while {7, 8} leaves one open question and the app is just activated.
    const std::set<uint32_t> three{7, 8, 9};
    // The first row leaves isAuthoritative at its default and is dropped although it has a card,
    // so that check comes before any look at the cards. Rows two and three both carry the
    // other-Space flag, which decides under "current" and is passed over under "all".
    const Case cases[] = {
        {"not authoritative", "all", {.cards = {AXWindowInfo{.windowID = 101}}}, true, Outcome::notAuthoritative,
         "窗口库存已过期，忽略本次结果 bundleID=com.example.mail", {}, {}},
        {"current: windows elsewhere only", "current", {.isAuthoritative = true, .hasOtherSpaceWindows = true}, true,
         Outcome::otherSpace, "窗口在其他空间，仅提示不聚焦 bundleID=com.example.mail unresolved=0", {},
         {QStringLiteral("当前空间无可用窗口")}},
        {"all: the other-Space flag means nothing", "all",
         {.unresolvedCount = 1, .hasRetryableUnresolved = true, .isAuthoritative = true, .hasOtherSpaceWindows = true},
         true, Outcome::retryable, "窗口库存未确认为空，跳过 reopen bundleID=com.example.mail unknown=1", {}, {}},
        {"no window anywhere", "all", {.isAuthoritative = true}, true, Outcome::reopen,
         "全部空间均无窗口，尝试重新打开 bundleID=com.example.mail",
         {QStringLiteral("reopenApplication"), QStringLiteral("launchApplication")}, {}},
        {"all unresolved are ghosts", "all", {.unresolvedCount = 3, .ghostWindowIDs = three, .isAuthoritative = true},
         true, Outcome::reopen, "无法确认的 surface 全部为幽灵，按无窗口重新打开 bundleID=com.example.mail unknown=3",
         {QStringLiteral("reopenApplication"), QStringLiteral("launchApplication")}, {}},
        {"ghosts of an app nobody observes", "all",
         {.unresolvedCount = 3, .ghostWindowIDs = three, .isAuthoritative = true}, false, Outcome::activate,
         "窗口库存仍有无法确认的 surface，仅激活应用 bundleID=com.example.mail unknown=3", {},
         {QStringLiteral("当前未打开窗口")}},
        {"two of three are ghosts", "all", {.unresolvedCount = 3, .ghostWindowIDs = {7, 8}, .isAuthoritative = true},
         true, Outcome::activate, "窗口库存仍有无法确认的 surface，仅激活应用 bundleID=com.example.mail unknown=3", {},
         {QStringLiteral("当前未打开窗口")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.clear();
        toasts.clear();
        env.log.clear();
        setScope(c.scope);
        // Starting the monitor with Notes alone is what makes Mail an app that nobody observes.
        if (c.observed) AppWindowMonitor::shared().start({mailID});
        else AppWindowMonitor::shared().start({notesID});
        env.settle();
        // Two pending presses are passed in to show that they are discarded when no session opens:
        // no move is expected below.
        const Outcome outcome = switcher().windowInventory().handleLoadedWindowsForTesting(app(kMail), c.record, kMailPress, 2);
        env.advance(0.1);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(logMatching(QString::fromUtf8(c.log)).size(), 1);
        // A re-open's launch goes on to focus the app's first window.
        EXPECT_EQ(entryNames().mid(0, c.calls.size()), c.calls);
        // An empty list matches the start of anything, so the comparison above proves nothing for
        // these rows and they need a check of their own.
        if (c.calls.isEmpty()) {
            EXPECT_TRUE(entryNames().isEmpty());
        }
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_TRUE(moves().empty());
        // No row may switch the desktop, not even the one whose windows are elsewhere.
        EXPECT_EQ(sim.currentSpace(1), 11u);
    }
}

TEST_F(AppHotkeyTest, ASingleWindowIsMinimizedOnlyWhenItIsVisibleInFront)
{
    // With the panel setting on, a single card would open a session and the choice between
    // minimizing and focusing would not come up.
    setSingleWindowPanel(false);
    // A real element is taken from the monitor, because a card without one is focused and not
    // minimized.
    const ax::Element inbox = AppWindowMonitor::shared().windows(app(kMail))->front().second;
    const AXWindowInfo card{.window = inbox, .title = QStringLiteral("Inbox"), .windowID = 101};
    struct Case {
        const char* name;
        AXWindowInfo card;
        Outcome outcome;
        QString call;
    };
    // Each variant differs from the plain card in one field, so that field alone turns minimizing
    // into focusing.
    AXWindowInfo minimized = card;
    minimized.isMinimized = true;
    AXWindowInfo elsewhere = card;
    elsewhere.desktopIndex = 2;
    AXWindowInfo noElement = card;
    noElement.window.reset();
    const Case cases[] = {
        {"front, here, shown", card, Outcome::minimize, QStringLiteral("minimizeWindowOnQueue")},
        {"minimized", minimized, Outcome::focus, QStringLiteral("focusWindow")},
        {"on another Space", elsewhere, Outcome::focus, QStringLiteral("focusWindow")},
        {"no element", noElement, Outcome::focus, QStringLiteral("focusWindow")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entries.clear();
        const LoadedWindows record{.cards = {c.card}, .isAuthoritative = true};
        // The three pending presses have no effect here either: the single call is the only entry.
        EXPECT_EQ(switcher().windowInventory().handleLoadedWindowsForTesting(app(kMail), record, kMailPress, 3), c.outcome);
        EXPECT_EQ(entryNames(), QStringList{c.call});
    }
    // Not in front: brought forward.
    env.advance(2); // the focus sequences above have ended
    // Brings the switcher's own app to the front, so Mail is no longer the frontmost one.
    sim.activateSelf();
    env.settle();
    entries.clear();
    // The same card was minimized in the first row above; now that Mail is not in front, it is
    // focused.
    EXPECT_EQ(switcher().windowInventory().handleLoadedWindowsForTesting(app(kMail), {.cards = {card}, .isAuthoritative = true}, kMailPress, 0),
              Outcome::focus);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 单窗口判断: front=false hidden=false minimized=false "
                                          "inOtherSpace=false isVisibleFront=false")));

    // The panel setting on (its default): one card opens a session.
    defaults::remove(QStringLiteral("switcher.singleWindowPanel"));
    EXPECT_EQ(switcher().windowInventory().handleLoadedWindowsForTesting(app(kMail), {.cards = {card}, .isAuthoritative = true}, kMailPress, 0),
              Outcome::session);
}

TEST_F(AppHotkeyTest, MinimizingTheFrontWindowThenPressingAgainBringsItBack)
{
    setSingleWindowPanel(false);
    // Leaves 101 as Mail's one window; with more cards the press would open a session instead.
    sim.close(102).close(103);
    env.settle();
    press(mailID);
    env.settle();
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::minimize));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 执行最小化")));
    ASSERT_TRUE(sim.window(101));
    EXPECT_TRUE(sim.window(101)->minimized);
    // The minimize holds its queue until the window server shows it took; a window restored before
    // that check would count as a minimize that did not take, and be minimized again.
    env.advance(1);

    press(mailID);
    env.settle();
    // Outcomes add up over the test, so the list holds the first press's minimize and the second
    // one's focus. The second differs because the window is now minimized, even though it is the
    // same app and key.
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::minimize, Outcome::focus));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 执行置顶/恢复")));
    // The restore is not complete when the verdict falls, so the window is looked at a second
    // later.
    env.advance(1);
    EXPECT_FALSE(sim.window(101)->minimized);
}

TEST_F(AppHotkeyTest, DeadWindowsLeaveBeforeTheDecision)
{
    // The calls below are given the current generation, so they are not dropped as outdated.
    const int generation = ++switcher().windowInventory().inventoryRequestGenerationForTesting();
    const LoadedWindows record{.cards = {AXWindowInfo{.windowID = 101}, AXWindowInfo{.windowID = 102},
                                         AXWindowInfo{.windowID = 103}},
                               .isAuthoritative = true};
    // Taking 102 out of three cards leaves 101 and 103 in their old order, which matches the
    // counts 3 and 2 in the log line.
    switcher().windowInventory().dropDeadWindowsBeforeActionForTesting(generation, app(kMail), record, {102}, kMailPress, 0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 动作前剔除 ordered-out 死窗 pid=501 原计数=3 存活=2")));
    EXPECT_THAT(sessionsOpened(), ElementsAre(std::vector<int64_t>{101, 103}));

    // All dead: the no-window rules decide over the empty list.
    switcher().windowInventory().dropDeadWindowsBeforeActionForTesting(generation, app(kMail), record, {101, 102, 103}, kMailPress, 0);
    EXPECT_EQ(verdicts.back().outcome, Outcome::reopen);
    // The verdict also carries the windows that were removed, so a trace can tell an emptied list
    // from one that was empty from the start.
    EXPECT_EQ(verdicts.back().dead, (std::set<uint32_t>{101, 102, 103}));
}

TEST_F(AppHotkeyTest, TheCurrentScopeKeepsThisSpacesWindowsAndThoseWhoseSpacesCannotBeRead)
{
    setScope(QStringLiteral("current"));
    // Mail lists its windows of every Space; the monitor learns 103 too.
    sim.setBehaviour(kMail, {.listsAllSpaces = true});
    // Mail was first read in the constructor, before it listed windows of every Space. Dropping it
    // and adding it again makes the monitor read its windows anew.
    AppWindowMonitor::shared().start({notesID});
    AppWindowMonitor::shared().start({mailID, notesID});
    env.settle();
    // 103's Spaces cannot be read: it stays.
    sim.faults().add({.service = "windowserver", .call = "copySpacesForWindows", .wid = 103,
                      .answer = sim::FaultAnswer::none()});
    press(mailID);
    env.settle();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(wids(loads[0].record.cards), (std::vector<uint32_t>{103, 101, 102}));
    EXPECT_TRUE(loads[0].record.isAuthoritative);
    // A window whose Spaces are unknown is kept as a card and is not counted as being elsewhere.
    EXPECT_FALSE(loads[0].record.hasOtherSpaceWindows);
    sim.faults().clear();

    // Readable again: 103 lives on Space 12 and goes.
    endSession();
    // Ending the session comes first because a press for the app of an open panel would step it
    // and load nothing.
    loads.clear();
    press(mailID);
    env.settle();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(wids(loads[0].record.cards), (std::vector<uint32_t>{101, 102}));
}

TEST_F(AppHotkeyTest, TheCurrentScopeOnlyTellsOfWindowsOnOtherSpaces)
{
    setScope(QStringLiteral("current"));
    press(notesID);
    env.settle();
    ASSERT_EQ(loads.size(), 1u);
    // Notes' one window, 201, is on Space 12 while Space 11 is current. The scope filters it out,
    // but the flag below remembers it, and that leads to the notice instead of a re-open.
    EXPECT_TRUE(loads[0].record.cards.empty());
    EXPECT_TRUE(loads[0].record.hasOtherSpaceWindows);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 当前空间无窗口，其他空间窗口数=1 → 仅提示不跳转")));
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::otherSpace));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("当前空间无可用窗口")});
    EXPECT_TRUE(sessionsOpened().empty());
    EXPECT_EQ(sim.currentSpace(1), 11u);
}

TEST_F(AppHotkeyTest, AnyOtherScopeTextTakesAllSpaces)
{
    // The scope text is compared exactly: "Current" with a capital is not "current" and so takes
    // all Spaces, just like an unknown word.
    for (const char* scope : {"all", "Current", "everywhere"}) {
        SCOPED_TRACE(scope);
        endSession();
        loads.clear();
        setScope(QString::fromLatin1(scope));
        press(notesID);
        env.settle();
        ASSERT_EQ(loads.size(), 1u);
        // Asserted rather than expected, since the lines below index the first card.
        ASSERT_EQ(wids(loads[0].record.cards), std::vector<uint32_t>{201});
        EXPECT_EQ(loads[0].record.cards[0].desktopIndex, 2);
        EXPECT_EQ(loads[0].record.cards[0].title, QStringLiteral("Notes"));
        EXPECT_EQ(loads[0].record.cards[0].owner.pid, kNotes);
    }
}

TEST_F(AppHotkeyTest, ANonAuthoritativeInventoryIsRetriedOnceThenDropped)
{
    // The window server's full list cannot be read: every inventory answer proves nothing.
    sim.faults().add({.service = "windowserver", .call = "copyWindowInfo", .detail = "all",
                      .answer = sim::FaultAnswer::none()});
    press(mailID);
    env.settle();
    ASSERT_EQ(loads.size(), 1u);
    // The two attempts leave one traced load, marked with the retry's use.
    EXPECT_EQ(loads[0].use, WindowLoadUse::loadAppWindowsRetry);
    EXPECT_FALSE(loads[0].record.isAuthoritative);
    EXPECT_EQ(logMatching(QStringLiteral("all模式首次其他空间库存非权威，重试一次 pid=501")).size(), 1);
    // The monitor still knows 101 and 102, hence the 2, but a record that is not authoritative is
    // dropped even with cards in it.
    EXPECT_EQ(logMatching(QStringLiteral("all模式重试后其他空间库存仍非权威 pid=501，仅用 AX 缓存窗=2")).size(), 1);
    EXPECT_THAT(outcomes(), ElementsAre(Outcome::notAuthoritative));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 窗口库存已过期，忽略本次结果 bundleID=com.example.mail")));
    EXPECT_TRUE(sessionsOpened().empty());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(AppHotkeyTest, EnabledExclusionRulesLeaveTheirCardsOutOfEitherScope)
{
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.titleText = QStringLiteral("Drafts");
    // An equal match on "Drafts" hits window 102 and leaves Mail's other titles alone.
    rule.titleMatch = WindowExclusionTitleMatch::equal;
    SwitcherSettings::saveExclusionRules({rule});
    // Saving a rule is separate from turning exclusion on, so both settings are made before the
    // first press.
    defaults::set(QStringLiteral("switcher.windowExclusion.enabled"), platform::Value(true));
    for (const char* scope : {"all", "current"}) {
        SCOPED_TRACE(scope);
        endSession();
        loads.clear();
        setScope(QString::fromLatin1(scope));
        press(mailID);
        env.settle();
        ASSERT_EQ(loads.size(), 1u);
        const std::vector<uint32_t> kept = wids(loads[0].record.cards);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), 102u), 0);
        // 101 leads the list in both scopes, which also shows that the rule removed its one card
        // and not the whole list.
        EXPECT_EQ(loads[0].record.cards[0].windowID, 101u);
    }
    // The log is kept across the loop; each scope writes its own line, with one card removed.
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 单App所有桌面按剔除规则隐藏卡片 剔除数=1")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 单App当前空间按剔除规则隐藏卡片 剔除数=1")));
}

} // namespace
} // namespace velmor::test
