/*
 * Moves the cards forward after a close and turns the pinned grid to another top row. A reflow has
 * two steps: startReflow stores the old order in state.pendingShrinkFromIDs, then a queued
 * animateReflow swaps in the new order and lays it out with the cascade.
 * state.shrinkTransitionGeneration links the two, so a step queued for a superseded change only
 * traces and returns. Page-turn requests, prunes and the end of the forced row go through
 * applyPinnedTopRow, which keeps the row and page fields in step.
 */
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/WindowSwitcherHostingView.h"

namespace velmor {

namespace {

platform::Value ranksValue(const CardReflowDiff& diff)
{
    platform::ValueDict ranks;
    for (const auto& [wid, rank] : diff.ranks) ranks[QString::number(wid)] = rank;
    return ranks;
}

} // namespace

void WindowSwitcherHostingView::reflowChange()
{
    // Counts up even when the reflow ends, so that a step still queued from the earlier change
    // finds another number and gives up.
    const int generation = ++state.shrinkTransitionGeneration;
    if (!root.shrinkStartWindowIDs) {
        if (!state.pendingShrinkFromIDs) return;
        state.pendingShrinkFromIDs.reset();
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("reflow"),
                                     {{QStringLiteral("phase"), "end"}, {QStringLiteral("generation"), generation}}};
        });
        return;
    }
    startReflow(*root.shrinkStartWindowIDs);
}

void WindowSwitcherHostingView::startReflow(const std::vector<uint32_t>& startOrder)
{
    // Read, not raised, here: callers must raise it first, or a step queued earlier would still
    // pass as current.
    const int generation = state.shrinkTransitionGeneration;
    // The old order shows at once (the closed card's slot empty); the move to the new order starts
    // one turn later, once that arrangement is laid out.
    state.pendingShrinkFromIDs = startOrder;
    const std::vector<uint32_t> ids = root.windowIDs();
    const double duration = root.panelShrinkDuration;
    traceGrid([&] {
        const CardReflowDiff diff = root.reflowRanks();
        return SwitcherGridEvent{QStringLiteral("reflow"),
                                 {{QStringLiteral("phase"), "start"},
                                  {QStringLiteral("generation"), generation},
                                  {QStringLiteral("ranks"), ranksValue(diff)},
                                  {QStringLiteral("count"), diff.count},
                                  {QStringLiteral("duration"), duration},
                                  {QStringLiteral("step"), root.cascadeStep ? platform::Value(*root.cascadeStep) : platform::Value()}}};
    });
    // The queued step can outlive the widget, so it holds a guarded pointer that turns null on
    // destruction.
    const QPointer<WindowSwitcherHostingView> self(this);
    dispatch::main().async([self, generation, ids, duration] {
        if (self) self->animateReflow(generation, ids, duration);
    });
}

void WindowSwitcherHostingView::animateReflow(int generation, const std::vector<uint32_t>& ids, double duration)
{
    if (state.shrinkTransitionGeneration != generation) {
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("reflow"),
                                     {{QStringLiteral("phase"), "stale"}, {QStringLiteral("generation"), generation}}};
        });
        return;
    }
    Motion motion;
    motion.animation = ViewAnimation{SwitcherPanelTiming::kCurve, duration};
    motion.reflow = true;
    motion.ranks = root.reflowRanks();
    motion.step = root.cascadeStep.value_or(0);
    // Only what the user can see slides: the cards in the pinned rows of the old or the new order.
    const std::vector<uint32_t> old = layoutWindowIDs();
    const int c = columns(), r = rows(), top = pinnedTopRow();
    const auto visible = [&](const std::vector<uint32_t>& order) {
        // With 4 columns, 2 rows and top row 2 the slots run from 8 up to, not including, 16; an
        // order of 10 cards stops at 10, and one of 6 inserts nothing.
        const size_t first = static_cast<size_t>(std::max(top * c, 0));
        const size_t last = std::min(order.size(), static_cast<size_t>(std::max((top + r) * c, 0)));
        for (size_t k = first; k < last; ++k) motion.animatedInPinnedLayer.insert(order[k]);
    };
    if (root.shrinkStartWindowIDs) {
        visible(old);
        visible(ids);
    } else {
        motion.animatedInPinnedLayer.insert(old.begin(), old.end());
        motion.animatedInPinnedLayer.insert(ids.begin(), ids.end());
    }
    // Despite its name the field now holds the new order, which slotCount() prefers over the start
    // order. Columns, rows and top row were taken above, while the old count still applied.
    state.pendingShrinkFromIDs = ids;
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("reflow"),
                                 {{QStringLiteral("phase"), "animate"},
                                  {QStringLiteral("generation"), generation},
                                  {QStringLiteral("ranks"), ranksValue(motion.ranks)},
                                  {QStringLiteral("count"), motion.ranks.count},
                                  {QStringLiteral("duration"), duration},
                                  {QStringLiteral("step"), motion.step}}};
    });
    noteSlotCount();
    relayout(motion);
}

// Catches a start order that was already in the value when the view appeared: before that,
// setRootView skips the change handlers. Nothing starts when a reflow is pending or both orders
// are equal.
void WindowSwitcherHostingView::reflowAtAppearance()
{
    if (!root.shrinkStartWindowIDs || state.pendingShrinkFromIDs || *root.shrinkStartWindowIDs == root.windowIDs()) return;
    ++state.shrinkTransitionGeneration;
    startReflow(*root.shrinkStartWindowIDs);
}

void WindowSwitcherHostingView::pruneAtAppearance()
{
    if (!root.landingPruneTopRow) return;
    const int row = *root.landingPruneTopRow, r = rows();
    state.scrollTopRow = row;
    state.pinnedAnimatedRow = row;
    state.isPinnedPageTurning = false;
    // With 3 visible rows, row 6 gives page 2; the test for no visible row avoids a division by
    // zero.
    state.displayPage = r < 1 ? 0 : row / r;
}

void WindowSwitcherHostingView::pageTurnRequest()
{
    if (!root.closePageTurnRequestID) return;
    const int id = *root.closePageTurnRequestID;
    // The owner's callback is asked last, so it never hears of a turn that has no row to go to;
    // false from it refuses the turn.
    if (!root.forcedTopRow || !root.onPinnedPageTurnStarted || !root.onPinnedPageTurnStarted(id)) {
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("pinnedTurn"), {{QStringLiteral("phase"), "refused"}, {QStringLiteral("id"), id}}};
        });
        return;
    }
    applyPinnedTopRow(root.forcedTopRow, id, false);
}

void WindowSwitcherHostingView::landingPrune()
{
    // applyPinnedTopRow reads the prune row itself and then ignores the target passed here.
    if (root.landingPruneTopRow) applyPinnedTopRow(root.forcedTopRow, 0, true);
}

void WindowSwitcherHostingView::endOfForcedRow() { applyPinnedTopRow(std::nullopt, 0, true); }

// The cases are tried in order: a prune row wins over any target, then no target, then a row to
// slide to, then a row already reached. With silent, a differing row is left alone and an equal
// one is stored without a report.
void WindowSwitcherHostingView::applyPinnedTopRow(std::optional<int> target, int requestID, bool silent)
{
    const int c = columns(), r = rows();
    const auto pageOf = [r](int row) { return r < 1 ? 0 : row / r; };
    if (const std::optional<int> prune = root.landingPruneTopRow) {
        // The page it lands on shows at once; a running turn is dropped without its landing and stays
        // marked as running.
        dropTrack("prune");
        pageFade.reset();
        state.scrollTopRow = *prune;
        state.pinnedAnimatedRow = *prune;
        state.displayPage = pageOf(*prune);
        return;
    }
    if (!target) {
        dropTrack("prune");
        state.isPinnedPageTurning = false;
        if (const std::optional<int> row = state.pinnedAnimatedRow) {
            state.scrollTopRow = *row;
            state.displayPage = pageOf(*row);
        }
        return;
    }
    // Not pinnedTopRow(): that can fall back to the forced row, which by now is the target itself,
    // so a first turn would look finished before it began.
    const int current = state.pinnedAnimatedRow.value_or(state.scrollTopRow);
    if (current != *target) {
        if (silent) return;
        // Set before showPage: showsReflowGrid() turns false with it, and showsTrack() needs that
        // to show a sliding track.
        state.isPinnedPageTurning = true;
        traceGrid([&] {
            return SwitcherGridEvent{QStringLiteral("pinnedTurn"),
                                     {{QStringLiteral("phase"), "started"}, {QStringLiteral("id"), requestID},
                                      {QStringLiteral("before"), current}, {QStringLiteral("after"), *target}}};
        });
        const QPointer<WindowSwitcherHostingView> self(this);
        const int after = *target;
        showPage(root.selectedIndex, c, r, true, [self, after, requestID, current] {
            if (!self) return;
            self->state.isPinnedPageTurning = false;
            self->state.pinnedAnimatedRow = after;
            traceGrid([&] {
                return SwitcherGridEvent{QStringLiteral("pinnedTurn"),
                                         {{QStringLiteral("phase"), "landed"}, {QStringLiteral("id"), requestID},
                                          {QStringLiteral("before"), current}, {QStringLiteral("after"), after}}};
            });
            // The landing report may rebuild the view; the layout follows the state first.
            self->relayout(Motion{});
            if (self->root.onPinnedPageTurnLanded) self->root.onPinnedPageTurnLanded(requestID, {current, after});
        });
        return;
    }
    state.scrollTopRow = *target;
    state.pinnedAnimatedRow = *target;
    state.displayPage = pageOf(*target);
    if (silent) return;
    traceGrid([&] {
        return SwitcherGridEvent{QStringLiteral("pinnedTurn"),
                                 {{QStringLiteral("phase"), "landed"}, {QStringLiteral("id"), requestID},
                                  {QStringLiteral("before"), *target}, {QStringLiteral("after"), *target}}};
    });
    // No slide was needed, but an accepted request still gets its landing report, with the same
    // row before and after.
    if (root.onPinnedPageTurnLanded) root.onPinnedPageTurnLanded(requestID, {*target, *target});
}

} // namespace velmor
