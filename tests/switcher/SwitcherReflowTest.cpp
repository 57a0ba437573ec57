#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include "model/AXWindowInfo.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/PanelWindows.h"

#include "SwitcherPanelFixture.h"

#include <gmock/gmock.h>

#include <cmath>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;

std::vector<uint32_t> ids(std::initializer_list<uint32_t> list) { return list; }

// The reflow's pure parts; the title style is a stored setting.
class SwitcherReflowMath : public SimTest {};

TEST_F(SwitcherReflowMath, TheLargestTravelCountsColumnsAndTheRowPitchOfTheTitleStyle)
{
    // Five columns, rows 165 + 24 + 36 + 16 = 241 points apart: card 6 goes from (0, 1) to (4, 0).
    const double farthest = std::hypot(4 * 260.0, 241.0);
    EXPECT_NEAR(PanelReflow::maxCardTravelDistance(ids({1, 2, 3, 4, 5, 6}), ids({2, 3, 4, 5, 6}), 5, 165),
                farthest, 1e-9);
    EXPECT_DOUBLE_EQ(PanelReflow::maxCardTravelDistance(ids({1, 2}), ids({3, 4}), 5, 165), 0);
    EXPECT_DOUBLE_EQ(PanelReflow::maxCardTravelDistance(ids({1, 2}), {}, 5, 165), 0);
    // No columns counts as one: a move of one slot is one row.
    EXPECT_DOUBLE_EQ(PanelReflow::maxCardTravelDistance(ids({1, 2}), ids({2}), 0, 165), 241);
    // A repeated number keeps its later slot.
    EXPECT_DOUBLE_EQ(PanelReflow::maxCardTravelDistance(ids({2, 1, 2}), ids({2}), 5, 165), 520);

    defaults::set(QStringLiteral("switcher.titleStyle"), platform::Value(QStringLiteral("float")));
    EXPECT_DOUBLE_EQ(PanelReflow::maxCardTravelDistance(ids({1, 2}), ids({2}), 1, 165), 165 + 36 + 16);
}

// A session's panel of six cards in two rows of five and one (the highlighted one the third).
class SwitcherReflowTest : public SwitcherPanelFixture {
protected:
    SwitcherReflowTest()
    {
        open(6, 2);
        env.advance(1);
        start = panel().frame();
    }

    // Drops the card of the window by a reflow, as the session paths do.
    void drop(uint32_t wid)
    {
        s.panelReflow().reflowPanel([&] {
            auto it = std::find_if(s.session().cards().begin(), s.session().cards().end(),
                                   [&](const AXWindowInfo& card) { return card.windowID == wid; });
            const auto index = it - s.session().cards().begin();
            s.session().cardsForTesting().erase(it);
            s.session().thumbnailsForTesting().erase(s.session().thumbnailsForTesting().begin() + index);
        });
    }

    platform::ScreenRect start;
};

TEST_F(SwitcherReflowTest, AReflowFreezesTheGridResizesFromTheTopLeftThenGlidesAndEnds)
{
    const int generation = s.panelReflow().state().selectionRevealGeneration;
    const SwitcherGridMetrics before = s.panelWindows().gridMetrics(6, 165, start.width - 44);
    drop(101);

    EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, generation + 1);
    EXPECT_TRUE(s.panelReflow().state().selectionFollowsLayout);
    EXPECT_EQ(s.panelReflow().state().frozenColumnLayoutWidth, start.width - 44);
    EXPECT_EQ(s.panelReflow().state().frozenContentHeight, before.height + 24 + 16);
    const platform::ScreenRect target = s.panelWindows().switcherPanelFrame(5, 165);
    // Card 106 travels farthest: from the second row's first slot to the first row's last.
    const double cards = PanelWindows::cardReflowDuration(std::hypot(4 * 260.0, 165 + 24 + 36 + 16.0));
    const double resize =
        PanelWindows::panelResizeDuration(target.width - start.width, target.height - start.height);
    ASSERT_TRUE(s.panelReflow().state().activeShrinkDuration);
    EXPECT_DOUBLE_EQ(*s.panelReflow().state().activeShrinkDuration, std::max(cards, resize));
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().frozenColumnLayoutWidth, start.width - 44);

    // The resize keeps the top-left corner all along.
    env.advance(*s.panelReflow().state().activeShrinkDuration / 2);
    EXPECT_NEAR(panel().frame().minX(), start.minX(), 1e-6);
    EXPECT_NEAR(panel().frame().maxY(), start.maxY(), 1e-6);
    EXPECT_LT(panel().frame().height, start.height);
    EXPECT_TRUE(s.panelReflow().state().selectionFollowsLayout);

    // The glide ends at the placed frame and ends the reflow.
    env.advance(1);
    EXPECT_EQ(panel().frame(), target);
    EXPECT_FALSE(s.panelReflow().state().selectionFollowsLayout);
    EXPECT_FALSE(s.panelReflow().state().frozenColumnLayoutWidth);
    EXPECT_FALSE(s.panelReflow().state().frozenContentHeight);
    EXPECT_FALSE(s.panelReflow().state().activeShrinkDuration);
    EXPECT_FALSE(s.panelWindows().switcherHostingView()->rootView().frozenColumnLayoutWidth);
}

TEST_F(SwitcherReflowTest, OfTwoQuickReflowsOnlyTheSecondGlidesAndEndsTheFollow)
{
    drop(101);
    const double first = *s.panelReflow().state().activeShrinkDuration;
    env.advance(first / 2);
    drop(102);
    const int second = s.panelReflow().state().selectionRevealGeneration;
    // The first one's resize ends; its follow-up finds a newer reflow and leaves it alone.
    env.advance(first / 2 + 0.001);
    EXPECT_TRUE(s.panelReflow().state().selectionFollowsLayout);
    EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, second);
    // A stale end does nothing, not even its completion.
    bool ran = false;
    s.panelReflow().finishLayoutFollow(second - 1, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(s.panelReflow().state().selectionFollowsLayout);

    env.advance(2);
    EXPECT_FALSE(s.panelReflow().state().selectionFollowsLayout);
    EXPECT_EQ(panel().frame(), s.panelWindows().switcherPanelFrame(4, 165));
}

TEST_F(SwitcherReflowTest, OnceAReflowEndsTheCardsAreLaidOutInThePanelsNewSize)
{
    // Three cards in one row; a created window's card widens the panel to four columns.
    s.closeSwitcher([] {});
    open(3);
    env.advance(1);
    s.panelReflow().reflowPanel([&] {
        s.session().cardsForTesting().push_back(cards(4).back());
        s.session().thumbnailsForTesting().emplace_back();
    });
    env.advance(2);
    ASSERT_FALSE(s.panelReflow().state().selectionFollowsLayout);
    const platform::ScreenRect frame = panel().frame();
    EXPECT_EQ(frame, s.panelWindows().switcherPanelFrame(4, 165));
    EXPECT_EQ(s.panelWindows().switcherHostingView()->size(), QSize(int(frame.width), int(frame.height)));
    EXPECT_EQ(s.session().cardFrames().size(), 4u);

    // Shrinking back: the view follows the narrower panel.
    drop(104);
    env.advance(2);
    EXPECT_EQ(s.panelWindows().switcherHostingView()->width(), int(s.panelWindows().switcherPanelFrame(3, 165).width));
    EXPECT_EQ(s.session().cardFrames().size(), 3u);
}

TEST_F(SwitcherReflowTest, WithoutAPanelOnlyTheChangeRuns)
{
    s.closeSwitcher();
    s.session().cardsForTesting() = cards(3);
    s.session().thumbnailsForTesting().assign(3, std::nullopt);
    const int generation = s.panelReflow().state().selectionRevealGeneration;
    drop(102);
    EXPECT_EQ(s.session().cards().size(), 2u);
    EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, generation);
    EXPECT_FALSE(s.panelReflow().state().selectionFollowsLayout);
    EXPECT_FALSE(s.panelReflow().state().activeShrinkDuration);
}

TEST_F(SwitcherReflowTest, ReplacementsKeepEachWindowOnceThumbnailsByNumberAndTheSelection)
{
    std::vector<AXWindowInfo> fresh = cards(4);
    fresh.push_back(fresh[1]);
    fresh.back().title = QStringLiteral("second copy");
    std::swap(fresh[0], fresh[3]);
    const QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    s.panelReflow().replaceCards(fresh, {{101, picture}, {102, std::nullopt}}, 103);
    EXPECT_THAT(PanelReflow::windowIDs(s.session().cards()), ElementsAre(104, 102, 103, 101));
    EXPECT_EQ(s.session().cards()[1].title, QStringLiteral("Window 2")); // the first card of 102 won
    ASSERT_EQ(s.session().thumbnails().size(), 4u);
    EXPECT_TRUE(s.session().thumbnails()[3].has_value());
    EXPECT_FALSE(s.session().thumbnails()[0].has_value());
    EXPECT_EQ(s.session().selectedIndex(), 2);

    s.session().select(3);
    s.panelReflow().replaceCards(cards(2), {}, 999);
    EXPECT_EQ(s.session().selectedIndex(), 1); // clamped
}

TEST_F(SwitcherReflowTest, RefreshingTheOpenPanelReflowsOnlyAChangedOrderAndClosesWhenEmpty)
{
    std::vector<AXWindowInfo> same = cards(6);
    same[0].title = QStringLiteral("renamed");
    const int generation = s.panelReflow().state().selectionRevealGeneration;
    s.panelReflow().refreshOpenPanelCards(same);
    EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, generation);
    EXPECT_EQ(s.session().cards()[0].title, QStringLiteral("renamed"));

    std::vector<AXWindowInfo> reordered = cards(6);
    std::swap(reordered[0], reordered[2]);
    reordered.push_back(reordered[0]); // repeated: kept once
    entries.clear();
    s.panelReflow().refreshOpenPanelCards(reordered);
    EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, generation + 1);
    EXPECT_EQ(s.session().cards().size(), 6u);
    EXPECT_EQ(s.session().selectedIndex(), 0); // 103 stays highlighted
    EXPECT_THAT(entries, ElementsAre(QStringLiteral("captureMissingThumbnails wids=0"))); // arrays print as 0

    s.panelReflow().refreshOpenPanelCards({});
    EXPECT_FALSE(s.switcherWindow());
}

// A fresh list after closes reflows the open panel; the highlight stays on its window, and when that
// window is gone it keeps its place, on the card that slid into it, or the last card past the end.
TEST_F(SwitcherReflowTest, AfterClosesTheHighlightFollowsItsWindowElseKeepsItsPlace)
{
    const auto pick = [](std::initializer_list<int> positions) {
        const std::vector<AXWindowInfo> all = cards(6);
        std::vector<AXWindowInfo> out;
        for (int i : positions) out.push_back(all[size_t(i)]);
        return out;
    };
    const struct {
        const char* name;
        int highlight;
        std::vector<AXWindowInfo> fresh;
        int index;
    } cases[] = {
        {"its window moved forward", 4, pick({2, 3, 4, 5}), 2},
        {"its window is gone from the middle", 2, pick({0, 1, 3, 4, 5}), 2},
        {"its window is gone from the end", 5, pick({0, 1, 3, 4}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.panelReflow().refreshOpenPanelCards(cards(6));
        env.advance(1);
        s.session().select(c.highlight);
        const int generation = s.panelReflow().state().selectionRevealGeneration;
        s.panelReflow().refreshOpenPanelCards(c.fresh);
        EXPECT_EQ(s.panelReflow().state().selectionRevealGeneration, generation + 1); // reflowed
        EXPECT_EQ(s.session().selectedIndex(), c.index);
        env.advance(1);
        EXPECT_EQ(s.session().selectedIndex(), c.index);
    }
}

} // namespace
} // namespace velmor::test
