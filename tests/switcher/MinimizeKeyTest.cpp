/*
 * Drives the minimize commands for one window and for a batch, and compares the panel with the
 * simulated desktop at two moments. Right after settle() the card, its mark and its frozen picture
 * already show the result the command expects. After some seconds the command has reached the
 * window and a verification has confirmed or taken back that result. The tables run their rows in
 * one world, so each row that opens a session ends it and puts the windows back before the next.
 */
#include "WindowActionTestWorld.h"

#include "platform/dispatch/Dispatch.h"
#include "services/SwitcherSettings.h"
#include "switcher/OpenSession.h"
#include "switcher/WindowActions.h"
#include "switcher/PanelReflow.h"

#include <algorithm>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MinimizeKeyTest : public WindowActionTest {};

TEST_F(MinimizeKeyTest, TheKeyMinimizesTheHighlightedWindowAndASecondPressRestoresIt)
{
    openMail(QStringLiteral("current"), 102);
    givePicture(102);
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    // The card shows the minimize before the window server does.
    EXPECT_TRUE(card(102)->isMinimized);
    EXPECT_THAT(marked(), ElementsAre(102));
    EXPECT_TRUE(frozen(102));
    env.advance(2.0);
    EXPECT_TRUE(minimizedInWorld(102));
    EXPECT_TRUE(card(102)->isMinimized);
    EXPECT_THAT(actionsMatching(QStringLiteral("minimize verified")), ElementsAre("minimize verified 102"));

    // The recorded actions are cleared because a verified restore is logged with the same text as
    // a verified minimize, and the first press has already left one such entry.
    actions.clear();
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    EXPECT_FALSE(card(102)->isMinimized);
    EXPECT_THAT(marked(), IsEmpty());
    EXPECT_FALSE(frozen(102));
    env.advance(2.0);
    EXPECT_FALSE(minimizedInWorld(102));
    EXPECT_FALSE(card(102)->isMinimized);
    EXPECT_THAT(actionsMatching(QStringLiteral("minimize verified")), ElementsAre("minimize verified 102"));
}

TEST_F(MinimizeKeyTest, ARefusedMinimizeChangesNoCardAndReleasesTheFrozenPicture)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString log;
        bool toast;
    };
    // Each row gives a card a reason to refuse the command, the log line that names it and whether
    // the user sees a toast. Of the three, only the window on another Space gets one.
    const Case cases[] = {
        {"full screen",
         [this] { card(102)->isFullscreen = true; },
         QStringLiteral("[AppWindowSwitcher] 最小化被黄灯置灰语义拦截 wid=102 全屏=true"), false},
        {"other Space by its Spaces",
         [this] {
             // The window is moved in the world and its card gets the matching desktop index,
             // because the expected log line prints the index as Optional(2).
             sim.moveToSpaces(102, {12});
             card(102)->desktopIndex = 2;
         },
         QStringLiteral("[AppWindowSwitcher] 其他空间卡片禁止最小化，拦截 wid=102 desktopIndex=Optional(2)"), true},
        {"no element resolves",
         [this] {
             addElementlessCard();
             select(104);
         },
         QStringLiteral("[AppWindowSwitcher] 最小化按需解析 AX 元素失败，弹窗保持原状 windowID=104"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMail(QStringLiteral("current"), 102);
        givePicture(102);
        toasts.clear();
        c.arrange();
        switcher().windowActions().minimizeSelectedWindow();
        env.advance(2.0);
        EXPECT_TRUE(env.hasLog(c.log));
        // The id is read from the selection because the last row acts on 104 while the others act
        // on 102.
        const uint32_t wid = *switcher().panelReflow().selectedWindowID();
        EXPECT_FALSE(card(wid)->isMinimized);
        EXPECT_FALSE(minimizedInWorld(wid));
        EXPECT_THAT(marked(), IsEmpty());
        EXPECT_FALSE(frozen(wid));
        EXPECT_EQ(toasts.size(), c.toast ? 1u : 0u);
        // A refusal must come before any command is queued for the window, so it is not enough
        // that the window ends up unminimized.
        EXPECT_THAT(argsOf(QStringLiteral("minimizeWindowOnQueue")), IsEmpty());
        endSession();
        // 104 exists only after the row that adds it, and the Space row moved 102 away from Space
        // 11. Both are undone here so that the next row starts from the usual windows.
        if (sim.window(104)) sim.close(104);
        sim.moveToSpaces(102, {11});
        env.settle();
    }
}

TEST_F(MinimizeKeyTest, TheOtherSpaceTestFollowsTheSpacesElseTheDesktopIndex)
{
    struct Case {
        const char* name;
        uint32_t wid;
        std::optional<int> desktopIndex;
        bool onOther;
    };
    // Known Spaces decide first: 101 is on the current Space, and a stale index of 2 does not
    // change that, while 103 counts as elsewhere without any index. For 999, which has no Spaces,
    // the index decides: 3 means another Space, and no index means not.
    const Case cases[] = {
        {"current Space", 101, std::nullopt, false},
        {"current Space, stale index", 101, 2, false},
        {"another Space", 103, std::nullopt, true},
        {"no Spaces, no index", 999, std::nullopt, false},
        {"no Spaces, an index", 999, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowActions::isWindowOnOtherSpace(c.wid, c.desktopIndex), c.onOther);
    }
}

TEST_F(MinimizeKeyTest, OutOfRangeClosesAndOffMainHopsToMain)
{
    openMail(QStringLiteral("current"), 102);
    // The command is called from a background queue here. It has to move itself to the main queue,
    // and the window must still end up minimized.
    dispatch::global(dispatch::QoS::userInitiated).async([this] { switcher().windowActions().minimizeSelectedWindow(); });
    env.advance(2.0);
    EXPECT_TRUE(minimizedInWorld(102));

    // The session has no card at index 7. With no window to act on, the command closes the panel.
    switcher().session().select(7);
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    EXPECT_FALSE(switcher().switcherWindow());
}

TEST_F(MinimizeKeyTest, TheVerificationSetsBackAnIgnoredMinimize)
{
    // The application takes the request but does not act on it, so the early change on the card
    // turns out wrong and the verification has to undo it.
    setMailBehaviour([](sim::AppBehaviour& b) { b.minimize = sim::Honour::ignored; });
    openMail(QStringLiteral("current"), 102);
    givePicture(102);
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    EXPECT_TRUE(card(102)->isMinimized);
    // Undoing means all three parts: the card is shown as open again, the mark goes and the frozen
    // picture is released.
    env.advance(3.0);
    EXPECT_FALSE(card(102)->isMinimized);
    EXPECT_THAT(marked(), IsEmpty());
    EXPECT_FALSE(frozen(102));
    EXPECT_THAT(actionsMatching(QStringLiteral("minimize corrected")), ElementsAre("minimize corrected 102"));
}

TEST_F(MinimizeKeyTest, TheVerificationLeavesAChangedCardAndANewSessionAlone)
{
    setMailBehaviour([](sim::AppBehaviour& b) { b.minimize = sim::Honour::ignored; });

    // The user's own change of the card after the command.
    openMail(QStringLiteral("current"), 102);
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    // The card no longer has the state the command gave it, so the verification must treat it as
    // changed by someone else and leave both the card and its mark alone.
    card(102)->isMinimized = false;
    switcher().session().setManuallyMinimized(555, true);
    env.advance(3.0);
    EXPECT_THAT(actionsMatching(QStringLiteral("minimize corrected")), IsEmpty());
    EXPECT_TRUE(marked().contains(102)); // left as the user's change left it
    endSession();

    // The panel closed and another opened before the answer.
    openMail(QStringLiteral("current"), 102);
    switcher().windowActions().minimizeSelectedWindow();
    env.settle();
    endSession();
    openMail(QStringLiteral("current"), 102);
    // The new session's card is given the same state the old command had set. Comparing the card
    // alone would therefore lead to a correction, and only the change of session tells the
    // verification to keep away.
    card(102)->isMinimized = true;
    env.advance(3.0);
    EXPECT_TRUE(card(102)->isMinimized);
    EXPECT_THAT(actionsMatching(QStringLiteral("minimize corrected")), IsEmpty());
}

// --- Batch minimize ---

TEST_F(MinimizeKeyTest, TheBatchTakesEveryEligibleCardByTheIncludeSelectedRule)
{
    struct Case {
        const char* name;
        bool includeSelected;
        int index;
        std::vector<uint32_t> minimized;
    };
    // Index 1 highlights 102, so leaving the selected window alone minimizes only 101. Index 9
    // points at no card, so there is nothing to spare and both are taken although the setting is
    // off.
    const Case cases[] = {
        {"selected included", true, 1, {101, 102}},
        {"selected left alone", false, 1, {101}},
        {"no valid highlight takes all", false, 9, {101, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults::set(QStringLiteral("switcher.batchActionIncludesSelected"), platform::Value(c.includeSelected));
        openMail(QStringLiteral("current"));
        ASSERT_THAT(cardIDs(), ElementsAre(101, 102));
        switcher().session().select(c.index);
        switcher().windowActions().batchMinimizeWindows();
        env.settle();
        std::vector<uint32_t> cardsMinimized, worldMinimized;
        for (uint32_t wid : {101u, 102u})
            if (card(wid)->isMinimized) cardsMinimized.push_back(wid);
        EXPECT_EQ(cardsMinimized, c.minimized);
        // The marks come as an ordered set, so copying them gives ascending ids that can be
        // compared with the row's list directly.
        const std::set<uint32_t> marks = marked();
        EXPECT_EQ(std::vector<uint32_t>(marks.begin(), marks.end()), c.minimized);
        env.advance(3.0);
        for (uint32_t wid : {101u, 102u})
            if (minimizedInWorld(wid)) worldMinimized.push_back(wid);
        EXPECT_EQ(worldMinimized, c.minimized);
        EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量最小化完成 成功=%1 无元素跳过=0 跳过其他空间=0")
                                   .arg(c.minimized.size())));
        // No re-read follows the batch minimize.
        EXPECT_TRUE(loads.empty());
        endSession();
        for (uint32_t wid : {101u, 102u}) sim.restore(wid);
        env.advance(1.0);
        // The log is searched as a whole, and the first and last rows expect the same line with
        // 成功=2. Without clearing it, the last row could pass on the first row's line.
        env.log.clear();
    }
}

TEST_F(MinimizeKeyTest, TheBatchCountsOtherSpaceCardsAndSkipsMinimizedAndFullScreenOnes)
{
    openMail(QStringLiteral("all"));
    ASSERT_THAT(cardIDs(), ElementsAre(101, 102, 103));
    ASSERT_TRUE(card(103)->desktopIndex.has_value());
    // The full-screen and the minimized card are passed over without being counted. Only 103, on
    // another Space, appears in the number of skipped windows, which is why it is 1 out of three
    // cards.
    card(101)->isFullscreen = true;
    card(102)->isMinimized = true;
    switcher().windowActions().batchMinimizeWindows();
    env.advance(2.0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量最小化无符合条件卡片，卡片数=3 跳过其他空间=1")));
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("已跳过 1 个其他空间窗口")));
    EXPECT_THAT(argsOf(QStringLiteral("minimizeWindowOnQueue")), IsEmpty());

    // With an eligible card the batch runs and still reports the skipped one.
    toasts.clear();
    // Only the card was changed above and the window itself was never minimized, so setting the
    // flag back is enough to make 102 eligible.
    card(102)->isMinimized = false;
    switcher().windowActions().batchMinimizeWindows();
    env.advance(2.0);
    EXPECT_TRUE(minimizedInWorld(102));
    EXPECT_FALSE(minimizedInWorld(101));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量最小化开始 目标数=1 卡片数=3 跳过其他空间=1")));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量最小化完成 成功=1 无元素跳过=0 跳过其他空间=1")));
    EXPECT_THAT(toasts, ElementsAre(QStringLiteral("已跳过 1 个其他空间窗口")));
}

TEST_F(MinimizeKeyTest, ABatchTargetWithoutAnElementIsNeitherMinimizedNorMarked)
{
    openMail(QStringLiteral("current"));
    addElementlessCard();
    switcher().windowActions().batchMinimizeWindows();
    env.settle();
    // The picture is frozen before the element is looked up, so for a short time even a target
    // that cannot be minimized has one. Once the lookup fails it must be released, and the rest of
    // the batch goes on.
    EXPECT_TRUE(frozen(104)); // until the resolution fails
    env.advance(3.0);
    EXPECT_FALSE(card(104)->isMinimized);
    EXPECT_FALSE(minimizedInWorld(104));
    EXPECT_FALSE(frozen(104));
    EXPECT_TRUE(card(101)->isMinimized && card(102)->isMinimized);
    EXPECT_THAT(marked(), ElementsAre(101, 102));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 批量最小化完成 成功=2 无元素跳过=1 跳过其他空间=0")));
}

// Twenty windows, batched twice with the windows brought back in between: every window ends
// minimized and every card stays minimized and marked. The commands take effect one after another,
// each holding the queue through its checks, so a batch of 20 needs seconds, not half of one.
TEST_F(MinimizeKeyTest, ABatchOfTwentyMinimizesEveryWindowEveryTime)
{
    std::vector<uint32_t> wids = {101, 102};
    // The loop adds the ids 111 to 128, eighteen windows, to the two that exist already.
    for (uint32_t wid = 111; wids.size() < 20; ++wid) {
        sim.openWindow({.wid = wid, .pid = kMail, .title = QStringLiteral("Message %1").arg(wid), .spaces = {11}});
        wids.push_back(wid);
    }
    env.settle();
    const auto countInWorld = [&] {
        return std::count_if(wids.begin(), wids.end(), [&](uint32_t wid) { return minimizedInWorld(wid); });
    };
    for (int batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE(batch);
        openMail(QStringLiteral("current"));
        ASSERT_EQ(cardIDs().size(), wids.size());
        switcher().windowActions().batchMinimizeWindows();
        env.settle();
        EXPECT_EQ(marked().size(), wids.size());
        env.advance(0.5);
        EXPECT_LT(countInWorld(), 20); // still working through the queue
        // This allows 0.35 s for each of the twenty windows plus one second, 8 s in all.
        env.advance(20 * 0.35 + 1.0);
        EXPECT_EQ(countInWorld(), 20);
        for (uint32_t wid : wids) EXPECT_TRUE(card(wid)->isMinimized) << wid;
        EXPECT_EQ(marked().size(), wids.size());
        EXPECT_EQ(actionsMatching(QStringLiteral("minimize verified")).size(), wids.size());
        EXPECT_THAT(actionsMatching(QStringLiteral("minimize corrected")), IsEmpty());
        endSession();
        for (uint32_t wid : wids) sim.restore(wid);
        env.advance(1.0);
        // The second round would prove nothing if windows were still minimized from the first, so
        // the world must be back at zero.
        EXPECT_EQ(countInWorld(), 0);
    }
}

TEST_F(MinimizeKeyTest, ABatchWhosePanelClosedMeanwhileDoesNothing)
{
    openMail(QStringLiteral("current"));
    switcher().windowActions().batchMinimizeWindows();
    // The panel is closed with no time passing after the command. The part of the batch that runs
    // later finds the panel gone and must stop without touching a window or logging a completion.
    switcher().closeSwitcher();
    env.advance(3.0);
    EXPECT_FALSE(minimizedInWorld(101));
    EXPECT_FALSE(minimizedInWorld(102));
    EXPECT_FALSE(env.hasLog(QStringLiteral("批量最小化完成")));
}

} // namespace
} // namespace velmor::test
