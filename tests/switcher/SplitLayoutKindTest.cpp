/*
 * Checks how windows are recognised as split-screen halves and quarters, and how that steers which
 * card a panel selects first. The first test pins the frames computed for a given visible area,
 * and the second feeds window bounds back the other way to see which layout, if any, they match.
 * The last one moves simulated windows, lets the environment settle, aggregates the cards again
 * and compares the selected index and the log line with the expected ones.
 */
#include "AllAppsTestWorld.h"

#include "platform/windowserver/Constants.h"
#include "platform/workspace/Workspace.h"
#include "switcher/SessionLifeCycle.h"
#include "switcher/SplitController.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace velmor::test {
namespace {

namespace ws = windowserver;

using SplitLayoutKindTest = AllAppsTest;

// Fills in just the minimized flag and the nested bounds dictionary, so a verdict on such a card
// can rest on nothing else but defaults.
AXWindowInfo cardWithBounds(double x, double y, double w, double h, bool minimized = false)
{
    AXWindowInfo card;
    card.isMinimized = minimized;
    card.cgWindowInfo = platform::ValueDict{
        {ws::kCGWindowBounds, platform::Value(platform::ValueDict{{ws::kCGWindowBoundsX, platform::Value(x)},
                                                                  {ws::kCGWindowBoundsY, platform::Value(y)},
                                                                  {ws::kCGWindowBoundsWidth, platform::Value(w)},
                                                                  {ws::kCGWindowBoundsHeight, platform::Value(h)}})}};
    return card;
}

TEST_F(SplitLayoutKindTest, FramesMeetAtTheFlooredMiddleWithATwoPointGutter)
{
    // The odd sizes force rounding: 1441 / 2 floors to 720, so the left half ends at 719 and the
    // right starts at 721, one point either side. Likewise 875 / 2 floors to 437, giving a bottom
    // height of 436 and a top starting at 438. Here y grows upward, so the top frames have the
    // larger y.
    const platform::ScreenRect visible{0, 0, 1441, 875};
    const std::pair<SplitLayoutKind, platform::ScreenRect> cases[] = {
        {SplitLayoutKind::left, {0, 0, 719, 875}},         {SplitLayoutKind::right, {721, 0, 720, 875}},
        {SplitLayoutKind::top, {0, 438, 1441, 437}},       {SplitLayoutKind::bottom, {0, 0, 1441, 436}},
        {SplitLayoutKind::maximize, visible},              {SplitLayoutKind::topLeft, {0, 438, 719, 437}},
        {SplitLayoutKind::topRight, {721, 438, 720, 437}}, {SplitLayoutKind::bottomLeft, {0, 0, 719, 436}},
        {SplitLayoutKind::bottomRight, {721, 0, 720, 436}},
    };
    for (const auto& [kind, frame] : cases)
        EXPECT_EQ(SplitController::splitFrame(kind, visible), frame) << rawValue(kind).toStdString();
}

TEST_F(SplitLayoutKindTest, AWindowIsTheLayoutWhoseFrameItsBoundsMatchWithinSixPoints)
{
    // Display 1 (1440 × 900, a 25-point menu bar): in window-server coordinates its visible frame
    // spans y 25…900, the halves meet at x 720 and y 462.5 → 462.
    struct Case {
        const char* name;
        AXWindowInfo card;
        std::optional<SplitLayoutKind> kind;
    };
    // The exact right half is (721, 25, 719, 875), so the second case is off by six in all four
    // values and still matches, while the third is off by seven in x and width and does not. The
    // second-display case starts at x 1440, so the match has to be made against the display the
    // window is on. Maximize has a frame of its own, yet filling the visible area yields no kind.
    const Case cases[] = {
        {"left half", cardWithBounds(0, 25, 719, 875), SplitLayoutKind::left},
        {"right half, six points off", cardWithBounds(727, 19, 713, 881), SplitLayoutKind::right},
        {"seven points off", cardWithBounds(7, 25, 712, 875), std::nullopt},
        {"top right quarter", cardWithBounds(721, 25, 719, 437), SplitLayoutKind::topRight},
        {"whole visible frame is no split", cardWithBounds(0, 25, 1440, 875), std::nullopt},
        {"minimized", cardWithBounds(0, 25, 719, 875, true), std::nullopt},
        {"no size", cardWithBounds(0, 25, 0, 875), std::nullopt},
        {"on the second display", cardWithBounds(1440, 25, 639, 775), SplitLayoutKind::left},
        {"on no display", cardWithBounds(-3000, 25, 719, 875), std::nullopt},
        {"no window-server information", AXWindowInfo{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitController::splitLayoutKind(c.card), c.kind) << c.name;
}

TEST_F(SplitLayoutKindTest, AnAppsPanelOpensOnItsFocusedSplitWindowThenItsFirstSplitOneThenItsFocusedOne)
{
    // Mail's focused window is 101; 102 lies behind it on the same Space, 103 on another.
    const platform::ServerRect leftHalf{0, 25, 719, 875}, rightHalf{721, 25, 719, 875}, free{100, 100, 800, 600};
    struct Case {
        const char* name;
        platform::ServerRect frame101, frame102;
        uint32_t selected;
        QString splitLog; // empty: none
    };
    // In the first case both windows are split and the focused one wins without a log line. A line
    // is expected only in the second, where the selection leaves the focused window for 102.
    const Case cases[] = {
        {"focused split, another split", leftHalf, rightHalf, 101, {}},
        {"focused not split, another split", free, rightHalf, 102, QStringLiteral("wid=102 kind=right")},
        {"nothing split", free, free, 101, {}},
    };
    const std::optional<workspace::RunningApplication> mail = workspace::runningApplication(kMail);
    ASSERT_TRUE(mail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count of one below covers this case alone.
        env.log.clear();
        sim.moveWindow(101, c.frame101);
        sim.moveWindow(102, c.frame102);
        // The moves must settle before aggregating, as the cards are built from the resulting
        // state.
        env.settle();
        const std::vector<AXWindowInfo> all = aggregate().value_or(std::vector<AXWindowInfo>{});
        std::vector<AXWindowInfo> cards;
        for (const AXWindowInfo& card : all)
            if (card.owner.pid == kMail) cards.push_back(card);
        // Back to front, so that the focused window is not also the first split one.
        std::reverse(cards.begin(), cards.end());
        const std::vector<uint32_t> order = wids(cards);
        const int expected = int(std::find(order.begin(), order.end(), c.selected) - order.begin());
        // A missing window makes find return the end, so the index equals the size and the case
        // stops here; an empty aggregate gives 0 < 0 and stops too.
        ASSERT_LT(size_t(expected), order.size());
        EXPECT_EQ(SessionLifeCycle::initialSelectionIndex(cards, *mail), expected);
        const QStringList logged = logMatching(QStringLiteral("[AppWindowSwitcher] 开窗默认选中已分屏窗口 "));
        if (c.splitLog.isEmpty()) {
            EXPECT_TRUE(logged.isEmpty());
        } else {
            // Asserted rather than expected, because the next line reads the first entry.
            ASSERT_EQ(logged.size(), 1);
            EXPECT_TRUE(logged[0].endsWith(QStringLiteral("index=%1 %2").arg(expected).arg(c.splitLog))) << logged[0].toStdString();
        }
    }
}

} // namespace
} // namespace velmor::test
