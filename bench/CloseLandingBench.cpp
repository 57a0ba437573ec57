// The close landing on a panel of 50 pictured cards (five columns, three rows a page): one effect
// started in place (the card's rectangle, its snapshot at 2×, the player's start) in main-thread CPU
// time; phase A of a batch that closed three cards; and the landing prune of two pages of closing
// cards after a page turn.
#include "MailPanelWorld.h"
#include "ThreadCpuTime.h"

#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher/CloseBatch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/WindowCloser.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velmor;

constexpr int kCards = 50;

// Opens the panel once per benchmark and keeps copies of its cards and thumbnails, so that each
// iteration can change the session and restore() can put it back. The switcher is the shared one;
// the world is a member, so it is still alive while the destructor body closes the panel.
struct LandingWorld {
    SimBenchWorld world;
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    std::vector<AXWindowInfo> cards;
    std::vector<std::optional<QImage>> thumbnails;

    LandingWorld()
    {
        openMailPanel(world, kCards, true);
        world.time.fastForwardBy(1);
        // Copied after a second of virtual time, so restore() returns to the opened panel and not
        // to one still opening.
        cards = s.session().cards();
        thumbnails = s.session().thumbnails();
    }
    ~LandingWorld()
    {
        s.closeSwitcher();
        world.time.fastForwardBy(3);
    }
    // The cards as they were, without close state or layout freeze.
    void restore()
    {
        s.closeBatch().resetCloseBatchState();
        s.panelReflow().stateForTesting().frozenColumnLayoutWidth.reset();
        s.panelReflow().stateForTesting().frozenContentHeight.reset();
        s.panelReflow().stateForTesting().activeShrinkDuration.reset();
        s.panelReflow().stateForTesting().activeCascadeStep.reset();
        s.panelReflow().stateForTesting().selectionFollowsLayout = false;
        s.session().cardsForTesting() = cards;
        s.session().thumbnailsForTesting() = thumbnails;
        // Selecting comes after the cards are back, so index 0 is taken from the full list and not
        // from a shortened one.
        s.session().select(0);
    }
};

void BM_CloseEffectStartInPlace(benchmark::State& state)
{
    LandingWorld w;
    const uint32_t wid = w.cards[1].windowID;
    for (auto _ : state) {
        // Entering the batch comes before the first clock reading, so its cost is left out; the
        // reported time is the CPU time of the playCloseEffectInPlace call alone.
        w.s.closeBatch().enterCloseBatch(wid, w.cards[1]);
        const double start = threadCpuSeconds();
        w.s.closeBatch().playCloseEffectInPlace(wid);
        state.SetIterationTime(threadCpuSeconds() - start);
        state.PauseTiming();
        if (!w.s.closeBatch().stateForTesting().playingCloseEffectIDs.contains(wid)) state.SkipWithError("the effect did not start");
        // A copy: cancelling takes the token off the running list.
        const auto running = SwitcherCloseEffect::runningTokens();
        for (const auto& token : running) SwitcherCloseEffect::cancel(token);
        // The cancelled effects get 0.1 s of virtual time to wind up before restore() overwrites
        // the state they may still touch. The run until idle then clears what is left, so the next
        // iteration starts quiet.
        w.world.time.fastForwardBy(0.1);
        w.restore();
        w.world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseEffectStartInPlace)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_CloseShrinkPhaseA50(benchmark::State& state)
{
    LandingWorld w;
    for (auto _ : state) {
        state.PauseTiming();
        // With five columns, cards 1 and 4 leave the first row and card 7 the second, so the cards
        // behind them shift by one, two or three places: card 2 moves to place 1, card 5 to place
        // 3 and card 8 to place 5.
        for (int i : {1, 4, 7}) w.s.closeBatch().stateForTesting().closeGhostInfo[w.cards[size_t(i)].windowID] = w.cards[size_t(i)];
        std::vector<AXWindowInfo> survivors;
        for (const AXWindowInfo& card : w.cards)
            if (!w.s.closeBatch().stateForTesting().closeGhostInfo.contains(card.windowID)) survivors.push_back(card);
        // Timing resumes once the survivors are listed. The session itself still holds all 50
        // cards here; cutting it to 47 is part of the measured call.
        state.ResumeTiming();
        w.s.closeBatch().reflowCardsAfterCloseBatchForTesting(survivors, {});
        state.PauseTiming();
        if (int(w.s.session().cards().size()) != kCards - 3) state.SkipWithError("phase A left the wrong cards");
        w.world.time.fastForwardBy(0.1);
        w.restore();
        w.world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseShrinkPhaseA50)->Unit(benchmark::kMicrosecond);

void BM_CloseLandingPruneTwoPages(benchmark::State& state)
{
    LandingWorld w;
    // Read once from the full panel. With five columns and three rows a page holds 15 cards, so
    // two pages are 30.
    const SwitcherPageLayout pages = w.s.panelWindows().pageLayout();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 2 * pages.cardsPerPage; ++i) w.s.windowCloser().stateForTesting().pendingCloseWindowIDs.push_back(w.cards[size_t(i)].windowID);
        // Cards 0 to 29 are closing, so the selection goes to card 30, the first of the third
        // page, which survives the prune.
        w.s.session().select(2 * pages.cardsPerPage);
        // The prune follows a page turn, so the state is set as during one: a request with an ID,
        // still in flight.
        w.s.closeBatch().stateForTesting().activeClosePageTurnRequestID = 1;
        w.s.closeBatch().stateForTesting().isClosePageTurnInFlight = true;
        state.ResumeTiming();
        // With three rows a page the arguments are rows 0 and 6, the top rows of the first and
        // third pages. The check below then expects 50 - 30 = 20 cards.
        w.s.closeBatch().pruneClosingPagesAfterTurnForTesting(0, 2 * pages.rowsPerPage);
        state.PauseTiming();
        if (int(w.s.session().cards().size()) != kCards - 2 * pages.cardsPerPage) state.SkipWithError("nothing was pruned");
        w.restore();
        w.world.time.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseLandingPruneTwoPages)->Unit(benchmark::kMicrosecond);

} // namespace
