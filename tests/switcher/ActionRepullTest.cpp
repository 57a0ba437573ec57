/*
 * Tests the re-read of an app's windows that follows a window action: how fresh cards are merged
 * with what the panel shows, how they are applied, and which pictures are then asked for. Most
 * tests open Mail's panel with cards 101 and 102, take a list through reread, alter some of its
 * values and pass it straight to one step; the batch test lets the delay run out instead.
 * Generation and app tie a result to the open panel. Outcomes are read from the cards and from the
 * actions, entries and loads that the test world records.
 */
#include "WindowActionTestWorld.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeys.h"
#include "switcher/PanelReflow.h"
#include "switcher/WindowActions.h"

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ActionRepullTest : public WindowActionTest {
protected:
    // Mail's cards as a fresh re-read lists them now.
    std::vector<AXWindowInfo> reread()
    {
        std::vector<AXWindowInfo> out;
        switcher().windowInventory().loadAppWindows(WindowLoadUse::loadAppWindowsForRepull, switcher().session().generation(), app(kMail), false,
                                  nullptr, [&](const LoadedWindows& record) { out = record.cards; });
        env.settle();
        return out;
    }
    // By default the result matches the session's generation and app and the panel is observed, so
    // a test that spoils one argument sees the effect of that one alone.
    void applyBatchRepull(const std::vector<AXWindowInfo>& cards, const std::set<int32_t>& hidden = {},
                          bool observing = true)
    {
        switcher().windowActions().applyRepulledCardsForTesting(switcher().session().generation(), app(kMail), hidden, cards,
                                                                observing);
    }
};

TEST_F(ActionRepullTest, TheMergeDropsNewWindowsOfHiddenAppsAndMarksTheShownOnes)
{
    openMail(QStringLiteral("current"));
    ASSERT_THAT(cardIDs(), ElementsAre(101, 102));
    // The re-read finds a window the panel has no card for.
    std::vector<AXWindowInfo> fresh = reread();
    fresh.push_back(fresh[0]);
    fresh.back().windowID = 105;

    struct Case {
        const char* name;
        std::set<int32_t> hidden;
        std::vector<uint32_t> kept;
        bool appHidden;
    };
    // Hiding an app costs only the windows the panel does not show yet: with Mail hidden, 105 is
    // dropped while 101 and 102 stay and are marked. Hiding Notes changes nothing for Mail's
    // windows.
    const Case cases[] = {
        {"no hidden app", {}, {101, 102, 105}, false},
        {"Mail just hidden", {kMail}, {101, 102}, true},
        {"another app hidden", {kNotes}, {101, 102, 105}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AXWindowInfo> merged = switcher().windowActions().mergeRepulledCardsForTesting(fresh, c.hidden);
        EXPECT_EQ(PanelReflow::windowIDs(merged), c.kept);
        for (const AXWindowInfo& m : merged) EXPECT_EQ(m.isAppHidden, c.appHidden);
    }
}

TEST_F(ActionRepullTest, ASwitcherMinimizedWindowStaysMinimizedWhileAccessibilityAgrees)
{
    openMail(QStringLiteral("current"));
    struct Case {
        const char* name;
        bool minimizedInWorld;
        bool hasElement;
        bool minimized;
        bool staysMarked;
    };
    // The mark on 102 is checked against its element. A true reading keeps the card minimized
    // although the re-read said otherwise, a false one also removes the mark, and without an
    // element nothing contradicts the mark, so it stays.
    const Case cases[] = {
        {"\"AXMinimized\" reads true", true, true, true, true},
        {"\"AXMinimized\" reads false", false, true, false, false},
        {"no element", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minimizedInWorld) sim.minimize(102);
        env.advance(1.0);
        std::vector<AXWindowInfo> fresh = reread();
        for (AXWindowInfo& f : fresh) {
            f.isMinimized = false; // the re-read missed the minimize
            if (!c.hasElement) f.window.reset();
        }
        // Set anew in each round, since a false reading takes the mark away.
        switcher().session().setManuallyMinimizedForTesting({102});
        const std::vector<AXWindowInfo> merged = switcher().windowActions().mergeRepulledCardsForTesting(fresh, {});
        ASSERT_EQ(merged.size(), 2u);
        EXPECT_EQ(merged[1].isMinimized, c.minimized);
        EXPECT_FALSE(merged[0].isMinimized); // not the switcher's: the fresh value
        EXPECT_EQ(marked().contains(102), c.staysMarked);
        sim.restore(102);
        env.advance(1.0);
    }
}

TEST_F(ActionRepullTest, TheSameOrderReplacesInPlaceAndAChangedOneReflows)
{
    openMail(QStringLiteral("current"));
    select(102);
    std::vector<AXWindowInfo> fresh = reread();
    fresh[0].title = QStringLiteral("Renamed");
    // This counter tells the two ways apart: replacing cards in place leaves it alone, a reflow
    // adds one.
    const int generation = switcher().panelReflow().state().selectionRevealGeneration;
    applyBatchRepull(fresh);
    EXPECT_EQ(card(101)->title, QStringLiteral("Renamed"));
    EXPECT_EQ(switcher().panelReflow().state().selectionRevealGeneration, generation);
    EXPECT_EQ(switcher().session().selectedIndex(), 1);
    EXPECT_THAT(actions, ElementsAre("repull applied"));

    // 102 is gone: the list reflows and the highlight is clamped to the last card.
    applyBatchRepull({fresh[0]});
    EXPECT_THAT(cardIDs(), ElementsAre(101));
    EXPECT_EQ(switcher().panelReflow().state().selectionRevealGeneration, generation + 1);
    EXPECT_EQ(switcher().session().selectedIndex(), 0);

    // The highlight follows its window to its new place.
    applyBatchRepull({fresh[1], fresh[0]});
    select(101);
    applyBatchRepull({fresh[0], fresh[1]});
    EXPECT_EQ(*switcher().panelReflow().selectedWindowID(), 101u);
}

// Every card the re-read leaves without a picture is captured: a new window, and one the panel
// listed before without a picture (its capture had not come back), but not one that has its picture.
TEST_F(ActionRepullTest, TheRepullCapturesEveryCardStillWithoutAPicture)
{
    openMail(QStringLiteral("current"));
    givePicture(101);
    switcher().session().thumbnailsForTesting()[1].reset();
    std::vector<AXWindowInfo> fresh = reread();
    fresh.push_back(fresh[0]);
    fresh.back().windowID = 105;
    // The unchanged order goes first, then 105 changes the list, so both ways of applying are
    // covered. 102 is asked for in both rounds because no picture has arrived for it in between;
    // 101 keeps its picture through both.
    for (const bool sameOrder : {true, false}) {
        SCOPED_TRACE(sameOrder ? "the same windows" : "a new window");
        entries.clear();
        applyBatchRepull(sameOrder ? std::vector<AXWindowInfo>{fresh[0], fresh[1]} : fresh);
        const std::vector<platform::ValueDict> captures = argsOf(QStringLiteral("captureMissingThumbnails"));
        ASSERT_EQ(captures.size(), 1u);
        if (sameOrder) EXPECT_THAT(numbers(captures[0].at(QStringLiteral("wids"))), ElementsAre(102));
        else EXPECT_THAT(numbers(captures[0].at(QStringLiteral("wids"))), ElementsAre(102, 105));
        EXPECT_TRUE(switcher().session().thumbnails()[0].has_value());
    }
}

TEST_F(ActionRepullTest, AnEmptyUnobservedOrStaleReadLeavesTheCards)
{
    openMail(QStringLiteral("current"));
    const std::vector<AXWindowInfo> fresh = reread();
    // A marker set after the re-read, so fresh does not carry it: had one of the five results been
    // applied, card 101 would no longer show this title.
    for (AXWindowInfo& c : switcher().session().cardsForTesting()) c.title = QStringLiteral("Optimistic");
    applyBatchRepull({});
    applyBatchRepull(fresh, {}, false);
    switcher().windowActions().applyRepulledCardsForTesting(switcher().session().generation() + 1, app(kMail), {}, fresh, true);
    switcher().windowActions().applyRepulledCardsForTesting(switcher().session().generation(), app(kNotes), {}, fresh, true);
    // Every card of a just-hidden app that the panel did not show: nothing is left to show.
    AXWindowInfo foreign = fresh[0];
    foreign.windowID = 777;
    applyBatchRepull({foreign}, {kMail});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102));
    EXPECT_EQ(card(101)->title, QStringLiteral("Optimistic"));
    EXPECT_THAT(actions, ElementsAre("repull dropped", "repull dropped", "repull dropped", "repull dropped",
                                     "repull dropped"));
}

TEST_F(ActionRepullTest, ABatchRepullRereadsTheSessionsAppOnceAfterAFifthOfASecond)
{
    openMail(QStringLiteral("current"));
    // One hidden card is enough for Mail to count as hidden; the applied result then marks 102 as
    // well.
    card(101)->isAppHidden = true;
    switcher().windowActions().refreshAfterBatchActionForTesting(true);
    // 0.19 stops just short of the 0.2 second delay and the next 0.01 reaches it, which pins the
    // start of the load from both sides.
    env.advance(0.19);
    EXPECT_TRUE(loads.empty());
    env.advance(0.01);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].use, WindowLoadUse::loadAppWindowsForRepull);
    EXPECT_THAT(actions, ElementsAre("repull scheduled", "repull applied"));
    EXPECT_TRUE(card(101)->isAppHidden && card(102)->isAppHidden); // Mail was in the hidden set

    // Without re-pull only the panel is drawn again; a closed panel drops the re-read.
    loads.clear();
    actions.clear();
    switcher().windowActions().refreshAfterBatchActionForTesting(false);
    // Only this second call schedules, hence a single "repull scheduled". The panel closes before
    // the delay is over, so no load starts.
    switcher().windowActions().refreshAfterBatchActionForTesting(true);
    switcher().closeSwitcher();
    env.advance(1.0);
    EXPECT_TRUE(loads.empty());
    EXPECT_THAT(actions, ElementsAre("repull scheduled", "repull dropped"));
}

TEST_F(ActionRepullTest, TheArbitrationKeepsTheActionWindowsTargetAndConfirmedMinimizes)
{
    openMail(QStringLiteral("current"));
    sim.minimize(101);
    env.advance(1.0);
    std::vector<AXWindowInfo> fresh = reread();
    // With every fresh flag false, a flag that is true afterwards can only come from the action's
    // target or from what the panel showed.
    for (AXWindowInfo& f : fresh) f.isMinimized = f.isFullscreen = false;
    card(101)->isMinimized = true;
    card(101)->isFullscreen = true; // what the panel showed before
    switcher().session().setManuallyMinimizedForTesting({101});
    // 102 is the action's window and takes the given target, full screen, over the fresh false.
    // 101 is marked and its element still reads minimized, so both its flags stay as the panel had
    // them.
    switcher().windowActions().arbitrateRepulledCardStatesForTesting(switcher().session().generation(), app(kMail), 102, true, fresh, true);
    EXPECT_TRUE(card(102)->isFullscreen);
    EXPECT_FALSE(card(102)->isMinimized);
    EXPECT_TRUE(card(101)->isMinimized);
    EXPECT_TRUE(card(101)->isFullscreen);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 动作后重拉沿用已确认最小化态 wid=101 重拉误报未最小化")));
    EXPECT_THAT(marked(), ElementsAre(101));

    // Restored meanwhile (the panel not told yet): un-marked, the fresh flags win.
    sim.restore(101);
    env.advance(1.0);
    card(101)->isMinimized = true;
    // The same fresh list goes in again, so 101 ends differently only because its window is no
    // longer minimized in the simulated desktop.
    switcher().windowActions().arbitrateRepulledCardStatesForTesting(switcher().session().generation(), app(kMail), 102, false, fresh, true);
    EXPECT_FALSE(card(101)->isMinimized);
    EXPECT_FALSE(card(101)->isFullscreen);
    EXPECT_FALSE(card(102)->isFullscreen);
    EXPECT_THAT(marked(), IsEmpty());
}

TEST_F(ActionRepullTest, AnyCardActionFirstGivesAWaitingNavigationUp)
{
    openMail(QStringLiteral("current"), 101);
    // The navigation waits for 102 while 101 is selected. Giving it up clears the wait and starts
    // the preload for index 0, the selected card, not for 102; a second call finds nothing waiting
    // and starts none.
    switcher().session().setPendingNavigation(102);
    switcher().panelKeys().consumePendingNavigationCapture();
    EXPECT_FALSE(switcher().session().pendingNavigationWindowID().has_value());
    ASSERT_EQ(argsOf(QStringLiteral("startTargetQualityPreload")).size(), 1u);
    EXPECT_EQ(argsOf(QStringLiteral("startTargetQualityPreload"))[0].at(QStringLiteral("index")).asInt64(), 0);

    entries.clear();
    switcher().panelKeys().consumePendingNavigationCapture();
    EXPECT_TRUE(argsOf(QStringLiteral("startTargetQualityPreload")).empty());
}

} // namespace
} // namespace velmor::test
