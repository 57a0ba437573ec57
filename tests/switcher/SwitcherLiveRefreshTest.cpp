/*
 * Checks how an open switcher session follows its app's windows: cards appear, vanish, change
 * state or survive while the panel stays up. Some tests change the simulated desktop and let the
 * monitor, loader and refresh run through env.settle(); others call the refresh methods directly
 * with hand-built lists. Either way the outcome is read from the session's cards, the trace lines
 * in `refreshed`, the recorded capture calls and the log. Many tests seed state through the
 * ForTesting accessors, which has to happen after openMail() and before the refresh under test.
 */
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/LiveThumbnails.h"
#include "support/KeyNames.h"
#include "support/TestPictures.h"

#include "inventory/AppWindowChange.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sim/EventsBackend.h"
#include "switcher/LoadedWindows.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include "AppHotkeyTestWorld.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowCloser.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Mail's session with its windows 101 and 102 (Space 11), opened the way the hot key opens it;
// the window monitor watches Mail. Refreshed lines are collected as `cause +added -removed reflow`.
class SwitcherLiveRefreshTest : public AppHotkeyTest {
protected:
    // The trace is installed before any session opens, so refreshes made during the opening itself
    // are collected as well. A window 104 added through a reflow is recorded as "liveRefresh +104
    // reflow"; a refresh that adds and removes nothing and needs no reflow is the bare cause.
    SwitcherLiveRefreshTest()
    {
        setScope(QStringLiteral("current"));
        switcher().setSessionTrace([this](SwitcherSessionEvent event, const platform::ValueDict& fields) {
            if (event != SwitcherSessionEvent::refreshed) return;
            QString line = *fields.at(QStringLiteral("cause")).asString();
            for (int64_t wid : numbers(fields.at(QStringLiteral("added")))) line += QStringLiteral(" +%1").arg(wid);
            for (int64_t wid : numbers(fields.at(QStringLiteral("removed")))) line += QStringLiteral(" -%1").arg(wid);
            if (*fields.at(QStringLiteral("reflow")).asBool()) line += QStringLiteral(" reflow");
            refreshed.push_back(line);
        });
    }
    // The trace lambda captures `this` and writes to `refreshed`. It is detached here because
    // members of this class are destroyed before the base fixture, so a later event would
    // otherwise write to a dead vector.
    ~SwitcherLiveRefreshTest() override { switcher().setSessionTrace(nullptr); }

    // Opens Mail's session over these cards (the monitor's own when none are given) and lets the
    // re-pull after opening run.
    void openMail(std::optional<std::vector<uint32_t>> only = std::nullopt)
    {
        // Filters the monitor's list and keeps its order, so card positions match those of an
        // unfiltered opening. An empty optional means every card, whereas an empty vector would
        // mean none.
        std::vector<AXWindowInfo> cards;
        for (const AXWindowInfo& card : monitorCards())
            if (!only || std::count(only->begin(), only->end(), card.windowID)) cards.push_back(card);
        sim.events().setModifiers(events::kCommandFlag);
        switcher().openSwitcherSession(app(kMail), cards, kTab, events::kCommandFlag);
        // Runs the re-pull too, so a filtered opening does not stay filtered: openMail({101}) ends
        // with cards 101 and 102. `refreshed` and `sessionLoads` are left alone, and tests can
        // still see what the opening put there.
        env.settle();
        entries.clear();
    }
    // Mail's cards on the current Space as the loader builds them.
    std::vector<AXWindowInfo> monitorCards()
    {
        std::vector<AXWindowInfo> out;
        // The callback writes to the local `out` by reference, so the settle below must deliver
        // the result before this method returns.
        switcher().windowInventory().loadAppWindows(WindowLoadUse::loadAppWindows, 0, app(kMail), true, nullptr,
                                  [&](const LoadedWindows& record) { out = record.cards; });
        env.settle();
        return out;
    }
    // Keeps panel order, so the ElementsAre checks on it cover the position of cards as well as
    // their presence.
    std::vector<uint32_t> cardIDs() { return PanelReflow::windowIDs(switcher().session().cards()); }
    // A made-up card for a window the simulated desktop need not know. Window number, owner pid
    // and title are set; the other fields keep their defaults.
    AXWindowInfo card(uint32_t wid)
    {
        AXWindowInfo info;
        info.windowID = wid;
        info.owner.pid = kMail;
        info.title = QStringLiteral("Window %1").arg(wid);
        return info;
    }
    // Hands a list straight to the refresh without going through monitor or loader. The defaults
    // describe a list that can be trusted, so an empty one means the app really has no windows
    // left. Event window 999 belongs to no card, which keeps the event's own window from affecting
    // which cards match.
    void apply(const std::vector<AXWindowInfo>& cards, bool retryable = false, bool authoritative = true)
    {
        switcher().liveRefresh().applyLiveInventoryRefresh(999, AppWindowChange::Kind::destroyed, app(kMail), cards, retryable,
                                             authoritative);
    }

    // Grows for the whole test, across several openMail() calls too; a test that wants just its
    // own lines clears it first.
    std::vector<QString> refreshed;
};

TEST_F(SwitcherLiveRefreshTest, ACreatedWindowGetsACardByAReflowAndTheHighlightStays)
{
    openMail();
    ASSERT_THAT(cardIDs(), ElementsAre(101, 102));
    switcher().session().select(1);
    // Read after the selection, so the difference checked below comes from the refresh alone.
    const int generation = switcher().panelReflow().state().selectionRevealGeneration;
    // The window is opened on Space 11, where Mail's other windows are, so the load for the
    // current Space includes it.
    sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("New"), .spaces = {11}});
    env.settle();
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102, 104));
    EXPECT_EQ(switcher().session().selectedIndex(), 1);
    // A reflow advances the reveal generation by one even though the selected index stays 1. The
    // next test shows the counterpart: with an unchanged order the generation does not move.
    EXPECT_EQ(switcher().panelReflow().state().selectionRevealGeneration, generation + 1);
    EXPECT_THAT(refreshed, ElementsAre("liveRefresh +104 reflow"));
    ASSERT_EQ(argsOf(QStringLiteral("captureMissingThumbnails")).size(), 1u);
    EXPECT_THAT(numbers(argsOf(QStringLiteral("captureMissingThumbnails"))[0].at(QStringLiteral("wids"))),
                ElementsAre(104)); // the session's capture pictured the others
    EXPECT_EQ(sessionLoads.back().use, WindowLoadUse::loadAppWindowsForLiveRefresh);
}

TEST_F(SwitcherLiveRefreshTest, TheSameOrderOnlyReplacesTheDataAndThumbnailsStayByWindow)
{
    openMail();
    const QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    // Thumbnails run parallel to the cards, so slot 0 belongs to 101 and slot 1 to 102. With one
    // slot empty and one filled, the capture request checked below must name 101 alone.
    switcher().session().thumbnailsForTesting()[0].reset(); // still without a picture
    switcher().session().thumbnailsForTesting()[1] = picture;
    std::vector<AXWindowInfo> cards = switcher().session().cards();
    cards[0].title = QStringLiteral("Renamed");
    const int generation = switcher().panelReflow().state().selectionRevealGeneration;
    apply(cards);
    EXPECT_EQ(switcher().session().cards()[0].title, QStringLiteral("Renamed"));
    EXPECT_EQ(switcher().panelReflow().state().selectionRevealGeneration, generation);
    EXPECT_TRUE(switcher().session().thumbnails()[1].has_value());
    // No numbers and no "reflow": new data for the same windows in the same order is still traced
    // as a refresh.
    EXPECT_THAT(refreshed, ElementsAre("liveRefresh"));
    EXPECT_THAT(numbers(argsOf(QStringLiteral("captureMissingThumbnails"))[0].at(QStringLiteral("wids"))),
                ElementsAre(101));

    // A repeated window number keeps one card.
    cards.push_back(cards[0]);
    // The list is now 101, 102, 101; the repeat is dropped and the first position kept.
    apply(cards);
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102));
}

TEST_F(SwitcherLiveRefreshTest, AnEmptyOrUntrustedListKeepsTheCardsOrClosesTheSession)
{
    openMail();
    // The arguments are retryable, then authoritative. Either an unauthoritative or a retryable
    // list keeps the cards when empty, each with its own log line. The closing case has to come
    // last because it ends the session.
    apply({}, false, false);
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存已过期，保留现有卡片 pid=501")));
    apply({}, true);
    EXPECT_TRUE(switcher().switcherWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 实时窗口库存不确定，保留现有卡片 pid=501")));
    apply({});
    EXPECT_FALSE(switcher().switcherWindow());
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 实时窗口列表为空，关闭切换器 pid=501 kind=destroyed 事件wid=999")));
}

TEST_F(SwitcherLiveRefreshTest, TheLastWindowClosingEndsTheSession)
{
    openMail(std::vector<uint32_t>{101});
    // Both windows are closed although the session was opened with 101 alone, because the re-pull
    // inside openMail() has already added 102.
    sim.close(101).close(102);
    env.settle();
    EXPECT_FALSE(switcher().switcherWindow());
}

TEST_F(SwitcherLiveRefreshTest, ADestroyedWindowWithAPendingCloseSettlesByTheCloseEffect)
{
    // Every way ends the pending close; only a pruned card (already off the panel) leaves no card
    // to remove here.
    const struct {
        // An empty optional removes the setting, which is a different case from an unknown name:
        // unset plays an effect, while "sparkle" behaves like "none" and takes the card away at
        // once.
        std::optional<const char*> effect;
        bool pruned;
    } cases[] = {{std::nullopt, false}, {"wipe", false}, {"particles", true}, {"none", false}, {"sparkle", false}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.effect.value_or("absent")) + (c.pruned ? " pruned" : "");
        if (c.effect) defaults::set(QStringLiteral("switcher.closeEffect"), platform::Value(QString::fromLatin1(*c.effect)));
        else defaults::remove(QStringLiteral("switcher.closeEffect"));
        openMail();
        AppWindowSwitcher& s = switcher();
        // The item's body is empty because just its cancelled state matters: settling the close
        // must cancel the waiting work as well as forget it.
        auto item = dispatch::WorkItem::create([] {});
        s.windowCloser().stateForTesting().pendingCloseWindowIDs = {102};
        s.windowCloser().stateForTesting().pendingCloseWorkItems[102] = item;
        // The card is recorded as pruned but deliberately stays in the session's list. The count
        // of 2 checked below then shows that settling a pruned close discards the snapshot without
        // touching the list.
        if (c.pruned) s.closeBatch().stateForTesting().optimisticallyPrunedCards[102] = {1, s.session().cards()[1], std::nullopt};
        // A created event for the same window must leave the pending close waiting; the destroyed
        // event after it is what settles it.
        s.liveRefresh().handlePendingCloseWindowDestroyed(102, AppWindowChange::Kind::created); // not a death
        EXPECT_EQ(s.windowCloser().state().pendingCloseWindowIDs.size(), 1u) << name;
        s.liveRefresh().handlePendingCloseWindowDestroyed(102, AppWindowChange::Kind::destroyed);
        EXPECT_THAT(s.windowCloser().state().pendingCloseWindowIDs, IsEmpty()) << name;
        EXPECT_TRUE(s.windowCloser().state().pendingCloseWorkItems.empty()) << name;
        EXPECT_TRUE(item->isCancelled()) << name;
        // With an effect the card stays as a ghost of the batch while its effect plays over it.
        const bool playsEffect = !c.effect || std::string(*c.effect) == "wipe" || std::string(*c.effect) == "particles";
        // Tested before the effect, since the pruned case uses "particles" and would otherwise be
        // expected to leave a ghost.
        if (c.pruned) {
            EXPECT_EQ(cardIDs().size(), 2u) << name;
        } else if (playsEffect) {
            EXPECT_TRUE(s.closeBatch().stateForTesting().closeGhostInfo.contains(102)) << name;
        } else {
            EXPECT_EQ(cardIDs().size(), 1u) << name;
        }
        EXPECT_EQ(s.closeBatch().stateForTesting().optimisticallyPrunedCards.empty(), true) << name;
        EXPECT_EQ(env.hasLog(QStringLiteral("[跨页关窗] 乐观摘除卡确认死亡，丢弃快照 wid=102")), c.pruned) << name;
        endSession();
        // The log is emptied between cases, or the pruned case's message would still be found when
        // the later unpruned ones check that it is absent.
        env.log.clear();
    }
}

TEST_F(SwitcherLiveRefreshTest, ALiveListWithoutAPendingWindowSettlesItsClose)
{
    openMail();
    AppWindowSwitcher& s = switcher();
    // Both windows wait to close, but the list applied next holds 101 alone. Absence from a
    // trusted list counts as the death of 102, with no destroyed event for it.
    s.windowCloser().stateForTesting().pendingCloseWindowIDs = {102, 101};
    apply({s.session().cards()[0]});
    // 102 lands in place and plays its effect as a ghost card; 101 is still listed and waits.
    EXPECT_THAT(s.windowCloser().state().pendingCloseWindowIDs, ElementsAre(101));
    EXPECT_THAT(s.closeBatch().stateForTesting().closeQueue, ElementsAre(102));
    EXPECT_TRUE(s.closeBatch().stateForTesting().closeGhostInfo.contains(102));
}

TEST_F(SwitcherLiveRefreshTest, DuringACloseBatchALiveListOnlyFeedsTheBatchMerge)
{
    openMail();
    AppWindowSwitcher& s = switcher();
    // The changed title tells the ghost's copy apart from the card already in the session, so the
    // check below can see which of the two the merge used.
    AXWindowInfo ghost = s.session().cards()[0];
    ghost.title = QStringLiteral("ghost");
    // One ghost entry is enough for the refresh to treat a close batch as running and take the
    // merge path.
    s.closeBatch().stateForTesting().closeGhostInfo[101] = ghost;
    // 101 vanished, 104 appeared: the ghost keeps its place and 104 comes last, captured.
    apply({s.session().cards()[1], card(104), card(104)});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102, 104));
    EXPECT_EQ(s.session().cards()[0].title, QStringLiteral("ghost"));
    ASSERT_TRUE(s.closeBatch().stateForTesting().cachedLiveWindows);
    EXPECT_EQ(s.closeBatch().stateForTesting().cachedLiveWindows->size(), 3u);
    EXPECT_THAT(numbers(argsOf(QStringLiteral("captureMissingThumbnails"))[0].at(QStringLiteral("wids"))),
                ElementsAre(104));
    // The cause is "closeBatch" rather than "liveRefresh", and 101 is not reported as removed
    // because its ghost still holds the place.
    EXPECT_THAT(refreshed, ElementsAre("closeBatch +104"));

    // Nothing vanished: the cards stay as they are.
    refreshed.clear();
    // 105 is in this list but gets no card from it, and no refresh is traced.
    apply({s.session().cards()[0], s.session().cards()[1], card(105)});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102, 104));
    EXPECT_THAT(refreshed, IsEmpty());
}

TEST_F(SwitcherLiveRefreshTest, AMinimizeFromOutsideMarksTheCardAndReloadsOnce)
{
    openMail();
    sim.minimize(102);
    env.settle();
    EXPECT_TRUE(switcher().session().cards()[1].isMinimized);
    // Repeats the change that the simulated minimize has already delivered. The card is marked by
    // then, so no second "minimized" line follows.
    switcher().liveRefresh().applyMinimizedChange(102, AppWindowChange::Kind::minimized);
    EXPECT_THAT(refreshed, ElementsAre("minimized"));

    // A frozen picture is planted by hand so that the unminimize below has something to release.
    SwitcherThumbnailCache::freezeWindow(filledPicture(4, 4), 102, kMail,
                                         SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::minimized));
    switcher().liveRefresh().applyMinimizedChange(102, AppWindowChange::Kind::unminimized);
    EXPECT_FALSE(switcher().session().cards()[1].isMinimized);
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(102));
    switcher().liveRefresh().applyMinimizedChange(999, AppWindowChange::Kind::minimized); // no card: nothing
    EXPECT_EQ(refreshed.size(), 2u);
}

TEST_F(SwitcherLiveRefreshTest, ResultsOfAnEarlierSessionOrAnotherAppAreDropped)
{
    openMail();
    const int generation = switcher().session().generation();
    // Lists 101 alone, so accepting it by mistake would be visible as the loss of card 102.
    LoadedWindows record{.cards = {card(101)}, .isAuthoritative = true};
    const AppWindowChange change{app(kMail), 101, AppWindowChange::Kind::destroyed};
    // The first call has the right app with an old generation, the second the current generation
    // with another app. Each must be rejected on its own ground.
    switcher().liveRefresh().handleLiveInventoryResult(record, generation - 1, app(kMail), change);
    switcher().liveRefresh().handleLiveInventoryResult(record, generation, app(kNotes), change);
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102));

    // A replaced session's window-monitor callback does nothing either.
    const auto oldCallback = AppWindowMonitor::shared().onChange;
    openMail();
    oldCallback(change);
    env.settle();
    // Covers every load since the test began, including both openings: none of them may be a live
    // refresh.
    EXPECT_THAT(sessionLoads, testing::Each(testing::Field(&Load::use, testing::Ne(WindowLoadUse::loadAppWindowsForLiveRefresh))));
}

TEST_F(SwitcherLiveRefreshTest, ADestroyedWindowLosesItsMemoryThumbnail)
{
    openMail();
    // Stored first and asserted, so that the later absence proves a removal and not a picture that
    // was never cached.
    SwitcherThumbnailCache::store(filledPicture(40, 40), switcher().session().cards()[1]);
    ASSERT_TRUE(SwitcherThumbnailCache::entry(102));
    sim.close(102);
    env.settle();
    EXPECT_FALSE(SwitcherThumbnailCache::entry(102));
    EXPECT_THAT(cardIDs(), ElementsAre(101));
}

// --- Re-pull after opening and the stuck-window recheck ---

TEST_F(SwitcherLiveRefreshTest, TheRepullAfterOpeningAddsAWindowTheOpeningMissed)
{
    openMail(std::vector<uint32_t>{101});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉补卡 pid=501 新增=[102] 原卡片数=1")));
    // This line stems from the opening itself, since openMail() does not clear `refreshed`.
    EXPECT_THAT(refreshed, ElementsAre("repullAfterOpen +102 reflow"));
    EXPECT_TRUE(std::any_of(sessionLoads.begin(), sessionLoads.end(),
                            [](const Load& l) { return l.use == WindowLoadUse::loadAppWindowsAfterOpen; }));
}

TEST_F(SwitcherLiveRefreshTest, TheRepullDropsDeadAdditionsAndNothingOnceTheSessionEnded)
{
    openMail(std::vector<uint32_t>{101});
    AppWindowSwitcher& s = switcher();
    const int generation = s.session().generation();
    // Drops the line for 102 that the re-pull inside openMail() has just added.
    refreshed.clear();
    // 105 is both among the found cards and in the list of dead windows, so 104 alone is added.
    s.liveRefresh().applyRepullAfterOpen(generation, app(kMail), {card(104), card(105)}, {105}, {101, 102});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102, 104));
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉剔除 ordered-out 死窗 pid=501 剔除=[105]")));
    EXPECT_THAT(refreshed, ElementsAre("repullAfterOpen +104 reflow"));

    // A card already there (another path listed it meanwhile) is not added twice.
    s.liveRefresh().applyRepullAfterOpen(generation, app(kMail), {card(104)}, {}, {101, 102});
    EXPECT_THAT(cardIDs(), ElementsAre(101, 102, 104));

    // Two ways to be too late: an old generation while the session is open, then the generation
    // read while it was open after the session has closed. Card 106 must appear in neither.
    s.liveRefresh().applyRepullAfterOpen(generation - 1, app(kMail), {card(106)}, {}, {});
    s.closeSwitcher();
    s.liveRefresh().applyRepullAfterOpen(generation, app(kMail), {card(106)}, {}, {});
    EXPECT_THAT(cardIDs(), IsEmpty());
}

TEST_F(SwitcherLiveRefreshTest, TheRecheckDropsResidueCardsKeepsTheSelectionAndNeverEmptiesThePanel)
{
    openMail();
    AppWindowSwitcher& s = switcher();
    s.session().select(1);
    // The selection follows its window, not its index: 102 was selected at index 1 and moves to
    // index 0 once 101 is gone.
    s.liveRefresh().dropDeadCards({101});
    EXPECT_THAT(cardIDs(), ElementsAre(102));
    EXPECT_EQ(s.session().selectedIndex(), 0);
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] 会话期摘除离屏僵死卡 摘除=[101] 剩余=1")));
    EXPECT_THAT(refreshed, ElementsAre("recheck -101 reflow"));

    // Dropping 102 would leave no card, so the call changes nothing, and the recheck timer stays
    // in place for a later round.
    s.liveRefresh().dropDeadCards({102});
    EXPECT_THAT(cardIDs(), ElementsAre(102));
    EXPECT_TRUE(s.liveRefresh().stuckWindowRecheckTimerForTesting());
}

TEST_F(SwitcherLiveRefreshTest, AWindowLeftAsOrderedOutResidueLosesItsCardWithinSeconds)
{
    openMail();
    // The window lingers off screen after its close. No refresh method is called here; advancing
    // simulated time alone must bring the recheck that removes the card.
    sim.close(102, {.linger = sim::Linger::offScreen, .listed = false});
    env.advance(7);
    EXPECT_THAT(cardIDs(), ElementsAre(101));
}

// --- Hide and unhide ---

TEST_F(SwitcherLiveRefreshTest, HidingFreezesMarksAndReloadsOnceShowingUnfreezesAndRecaptures)
{
    openMail();
    AppWindowSwitcher& s = switcher();
    const QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The two cards get their pictures from different places: 101 has a session thumbnail, 102
    // just a live frame. Hiding has to freeze both, and for 102 it must first carry the live frame
    // into the session's thumbnails.
    s.session().thumbnailsForTesting()[0] = picture;
    s.liveThumbnails().frames()->box(102)->setImage(picture);
    s.session().cardsForTesting()[1].isMinimized = true;

    s.liveRefresh().handleAppHiddenStateChange(app(kMail), true);
    EXPECT_TRUE(s.session().cards()[0].isAppHidden && s.session().cards()[1].isAppHidden);
    EXPECT_TRUE(SwitcherThumbnailCache::frozenEntry(101));
    EXPECT_TRUE(SwitcherThumbnailCache::frozenEntry(102)); // its live frame was kept
    EXPECT_TRUE(s.session().thumbnails()[1].has_value());
    // A second hide finds the cards already marked, so `refreshed` still holds a single "hidden".
    s.liveRefresh().handleAppHiddenStateChange(app(kMail), true);
    EXPECT_THAT(refreshed, ElementsAre("hidden"));

    // Even with thumbnail refresh set to "none", showing the app again must request a recapture of
    // both windows.
    defaults::set(QStringLiteral("switcher.thumbnailRefresh"), platform::Value(QStringLiteral("none")));
    s.liveRefresh().handleAppHiddenStateChange(app(kMail), false);
    EXPECT_FALSE(s.session().cards()[0].isAppHidden);
    EXPECT_FALSE(SwitcherThumbnailCache::frozenEntry(101));
    EXPECT_TRUE(s.liveThumbnails().frames()->box(102)->image().has_value()); // minimized: kept
    EXPECT_TRUE(env.hasLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                                          "取消隐藏恢复缩略图刷新 pid=501 windows=2 mode=none")));
    EXPECT_THAT(numbers(argsOf(QStringLiteral("recaptureThumbnails")).back().at(QStringLiteral("wids"))),
                ElementsAre(101, 102));
    EXPECT_THAT(refreshed, ElementsAre("hidden", "unhidden"));
}

// --- Removing one closed card ---

TEST_F(SwitcherLiveRefreshTest, RemovingAClosedCardKeepsTheSelectionInPlaceOrOnItsWindow)
{
    // Opened before any session, so each openMail() in the loop starts with 101, 102 and 104 at
    // indexes 0, 1 and 2.
    sim.openWindow({.wid = 104, .pid = kMail, .title = QStringLiteral("Third"), .spaces = {11}});
    env.settle();
    // Removing a card before the selection shifts the index down: selected 2, removed 101, gives
    // 1, still window 104. Removing the selected card keeps the index for the next card, 0 stays
    // 0, unless it was the last, where 2 becomes 1.
    const struct {
        int selected;
        uint32_t removed;
        int after;
    } cases[] = {{1, 101, 0}, {2, 104, 1}, {0, 101, 0}, {2, 101, 1}};
    for (const auto& c : cases) {
        openMail();
        ASSERT_EQ(switcher().session().cards().size(), 3u);
        switcher().session().select(c.selected);
        // Read before the removal, because afterwards the same index may point to another window
        // or past the end.
        const uint32_t selectedWid = switcher().session().cards()[size_t(c.selected)].windowID;
        switcher().liveRefresh().removeClosedCard(c.removed);
        EXPECT_EQ(switcher().session().selectedIndex(), c.after) << c.selected << " " << c.removed;
        // When the selected card itself was removed there is no window to follow, so the index
        // check above is all that applies.
        if (selectedWid != c.removed) {
            EXPECT_EQ(switcher().session().cards()[size_t(c.after)].windowID, selectedWid);
        }
        endSession();
    }
    openMail(std::vector<uint32_t>{101});
    switcher().closeSwitcher();
    // The single card is planted after closing, since an opening with 101 alone would have gained
    // the app's other windows through the re-pull.
    switcher().session().cardsForTesting() = {card(101)};
    switcher().liveRefresh().removeClosedCard(101);
    EXPECT_THAT(cardIDs(), ElementsAre(101)); // the only card stays
}

} // namespace
} // namespace velmor::test
