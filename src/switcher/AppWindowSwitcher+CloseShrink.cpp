// The end of a close batch on the panel, in three phases: A replaces the cards by the survivors
// while the panel keeps its size and lets them glide into their slots in a cascade; after 0.3 s
// without a new close, B brings the panel's frame to the cards and C shrinks it to its placed frame,
// after which the frozen layout is released. A new close during A or the idle delay takes the batch
// back to its effect pump; a newer phase A makes every older step stale. Main thread.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/CardReflowDiff.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherPanel.h"

#include <algorithm>

namespace velmor {

// Returns the length of phase A and the delay between neighbouring positions. A turned page has no
// cascade and takes no time. A grouped change plays its positions one after another: 3 positions
// of 0.2 s take 0.6 s. Otherwise the moves overlap: a base of 0.24 s over 4 positions gives steps
// of 0.08 s, and the total is the reflow time plus 0.24 s.
AppWindowSwitcher::CascadeTiming AppWindowSwitcher::cascadeTiming(double reflowDuration, int positions, bool grouped,
                                                                   bool pageTurned, const QString& speed)
{
    if (pageTurned) return {0, std::nullopt};
    // This also protects the division below, where a single position would give a divisor of 0.
    if (positions < 2) return {reflowDuration, std::nullopt};
    if (grouped) return {reflowDuration * positions, reflowDuration};
    // Any speed other than slow or fast keeps these normal values.
    double base = kNormalCascadeBase;
    double largestStep = kNormalCascadeLargestStep;
    if (speed == QLatin1String("slow")) {
        base = kSlowCascadeBase;
        largestStep = kSlowCascadeLargestStep;
    } else if (speed == QLatin1String("fast")) {
        base = kFastCascadeBase;
        largestStep = kFastCascadeLargestStep;
    }
    // The cap matters when few positions move: with a base of 0.24 s and a largest step of 0.1 s,
    // two positions would get 0.24 s but are held to 0.1 s.
    const double step = std::min(base / double(positions - 1), largestStep);
    return {reflowDuration + step * double(positions - 1), step};
}

// --- Phase A ---

void AppWindowSwitcher::reflowCardsAfterCloseBatch(const std::vector<AXWindowInfo>& survivors,
                                                   std::function<void()> completion)
{
    // With no survivors nothing is changed and the completion is not called; an empty panel is the
    // caller's matter.
    if (survivors.empty()) return;
    const SwitcherPageLayout pages = pageLayout();
    const bool pageTurned = closeBatchDidPageTurn;
    isCloseShrinkInFlight = true;
    isClosePhaseAReflowing = true;

    // The ids, thumbnails and anchor of the old layout are collected before currentWindows is
    // replaced, since they cannot be derived from the survivors afterwards.
    const std::vector<uint32_t> oldIDs = windowIDs(currentWindows);
    const ThumbnailsByWindowID thumbnails = currentThumbnailsByWindowID();
    const std::optional<uint32_t> anchor = closeSelectionAnchorID;

    const bool floatTitles = SwitcherSettings::titleStyle() == QLatin1String("float");
    const platform::ScreenRect panel = switcherWindow ? switcherWindow->window().frame()
                                                      : switcherPanelFrame(int(oldIDs.size()), currentThumbHeight);
    // The layout is frozen from the panel's present frame and the old number of cards, so the
    // slots keep their size while fewer cards fill them. A panel 1000 wide with side margins of 20
    // gives a width of 960.
    frozenColumnLayoutWidth = panel.width - 2 * SwitcherGrid::kSideMargin;
    const SwitcherGridMetrics metrics = gridMetrics(int(oldIDs.size()), currentThumbHeight, *frozenColumnLayoutWidth);
    frozenContentHeight = metrics.height + SwitcherGrid::kTopInset + SwitcherGrid::bottomInset(floatTitles);
    // After a page turn there is no common start layout to glide from, so the travel distance
    // below is computed from an empty list.
    shrinkStartWindowIDs = pageTurned ? std::nullopt : std::optional(oldIDs);

    // The selected window must be read while currentIndex still refers to the old list; after the
    // replacement the same index may name another window.
    const std::optional<uint32_t> selected = selectedWindowID();
    const std::set<uint32_t> closing = closingWindowIDs();

    currentWindows = survivors;
    currentThumbnails.clear();
    // Thumbnails are matched to cards by position, so the list is rebuilt in the survivors' order,
    // with an empty entry where no thumbnail exists.
    for (const AXWindowInfo& card : currentWindows) {
        const auto it = thumbnails.find(card.windowID);
        currentThumbnails.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }

    // A survivor may already be closing again, so a window qualifies for the highlight only if it
    // has a card and is not closing.
    const auto openSurvivor = [&](std::optional<uint32_t> wid) -> std::optional<size_t> {
        if (!wid || closing.contains(*wid)) return std::nullopt;
        return cardIndex(*wid);
    };
    // The highlight goes to the selected window, else to the anchor, else to the first card not
    // closing. If all are closing, the old index is kept within range: index 5 with three
    // survivors becomes 2.
    if (const std::optional<size_t> at = openSurvivor(selected)) {
        currentIndex = int(*at);
    } else if (const std::optional<size_t> anchored = openSurvivor(anchor)) {
        currentIndex = int(*anchored);
    } else {
        const auto open = std::find_if(currentWindows.begin(), currentWindows.end(),
                                       [&](const AXWindowInfo& card) { return !closing.contains(card.windowID); });
        currentIndex = open != currentWindows.end() ? int(open - currentWindows.begin())
                                                    : std::min(currentIndex, int(currentWindows.size()) - 1);
    }
    if (pageTurned) {
        // Rounds the highlighted row down to the first row of its page. With 4 columns and 2 rows
        // per page, index 13 lies in row 3, and (3 / 2) * 2 gives top row 2. The lower bounds of 1
        // prevent a division by zero.
        const int row = currentIndex / std::max(metrics.columns, 1);
        const int rows = std::max(pages.rowsPerPage, 1);
        landingPruneTopRow = (row / rows) * rows;
    }

    // Raising the generation makes every step scheduled by an earlier phase A stale; this one's
    // own steps carry the new number and compare it when they run.
    const int generation = ++selectionRevealGeneration;
    selectionFollowsLayout = true;

    const std::vector<uint32_t> newIDs = windowIDs(currentWindows);
    const double reflow = cardReflowDuration(
        maxCardTravelDistance(shrinkStartWindowIDs.value_or(std::vector<uint32_t>{}), newIDs, metrics.columns,
                              currentThumbHeight));
    const CardReflowDiff diff = CardReflowDiff::between(oldIDs, newIDs);
    const CascadeTiming timing =
        cascadeTiming(reflow, diff.count, diff.grouped, pageTurned, SwitcherSettings::panelAnimationSpeed());
    activeShrinkDuration = timing.total;
    activeCascadeStep = timing.step;

    // The page-turn state of the finished batch is cleared before the reload, so the new content
    // is not laid out by a row or request that belonged to the old cards.
    forcedCloseTopRow.reset();
    pendingClosePageTurnRequestID.reset();
    activeClosePageTurnRequestID.reset();
    CloseTrace::batch(QStringLiteral("A"), closeQueueGeneration);
    reloadSwitcherContent(!pageTurned);

    dispatch::main().asyncAfter(timing.total, [weak = weakSelf(), generation, completion = std::move(completion)] {
        if (AppWindowSwitcher* s = alive(weak)) s->finishCloseShrinkPhaseA(generation, completion);
    });
    captureMissingThumbnails(std::set<uint32_t>(oldIDs.begin(), oldIDs.end()));
}

// Runs when phase A's time is up and decides how the batch goes on: back to the effect pump if
// closes are waiting, otherwise into the idle delay that leads to phases B and C.
void AppWindowSwitcher::finishCloseShrinkPhaseA(int generation, std::function<void()> completion)
{
    isClosePhaseAReflowing = false;
    // A newer phase A owns the follow and in-flight flags now, so a stale step leaves those two
    // alone. It still starts the next effect if closes are queued, and drops its own completion.
    if (generation != selectionRevealGeneration) {
        if (!closeQueue.empty()) startNextCloseEffect();
        return;
    }
    selectionFollowsLayout = false;
    isCloseShrinkInFlight = false;
    // New closes arrived: the batch goes on and starts a new tail.
    if (!closeQueue.empty()) return startNextCloseEffect();
    scheduleDeferredShrink(generation, std::move(completion));
}

// --- Idle delay ---

void AppWindowSwitcher::scheduleDeferredShrink(int generation, std::function<void()> completion)
{
    // Only one shrink may wait at a time, so scheduling again restarts the idle delay from the
    // beginning.
    cancelDeferredShrink();
    // The batch number is captured now and compared when the item runs, so a batch begun during
    // the delay makes this item stale.
    auto item = dispatch::WorkItem::create([weak = weakSelf(), batch = closeQueueGeneration, generation, completion] {
        AppWindowSwitcher* s = alive(weak);
        if (!s) return;
        // The item is running and no longer waiting, so both markers are cleared before any early
        // return, and before the reschedule below sets them anew.
        s->deferredShrinkWorkItem.reset();
        s->deferredShrinkDue.reset();
        if (!s->switcherWindow || !s->closeQueue.empty() || !s->playingCloseEffectIDs.empty() ||
            s->closeQueueGeneration != batch)
            return;
        // A close without a settled result could still change the cards, so the shrink waits
        // another full delay. This repeats until no close is pending or one of the tests above
        // ends it.
        if (!s->pendingCloseWindowIDs.empty()) return s->scheduleDeferredShrink(generation, completion);
        CloseTrace::batch(QStringLiteral("idle"), batch);
        s->playCloseShrinkPhases(generation, completion);
    });
    deferredShrinkWorkItem = item;
    deferredShrinkDue = dispatch::uptime() + kDeferredShrinkDelay;
    dispatch::main().asyncAfter(kDeferredShrinkDelay, item);
}

// --- Phases B and C ---

void AppWindowSwitcher::playCloseShrinkPhases(int generation, std::function<void()> completion)
{
    // The completion still runs when the shrink is out of date; only the phases B and C are left
    // out.
    if (generation != selectionRevealGeneration) {
        if (completion) completion();
        return;
    }
    isCloseShrinkInFlight = true;
    selectionFollowsLayout = true;
    appLog(QStringLiteral("[AppWindowSwitcher] 空闲 0.3s 无新关闭，补播 B/C 收口动画 batch=%1").arg(closeQueueGeneration));
    CloseTrace::batch(QStringLiteral("B"), closeQueueGeneration);
    std::optional<double> duration;
    if (switcherWindow) {
        const platform::ScreenRect current = switcherWindow->window().frame();
        const platform::ScreenRect target = switcherPanelFrame(int(currentWindows.size()), currentThumbHeight);
        // Phase B keeps the top-left corner: the centre moves by half the change of size.
        duration = panelResizeDuration((target.width - current.width) / 2, (current.height - target.height) / 2);
    }
    const std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
    applyPanelFrame(true, duration, [weak, generation, completion] {
        AppWindowSwitcher* s = alive(weak);
        // Phase C starts only if this shrink is still the current one and the layout is still
        // being followed; otherwise the chain ends without it.
        if (!s || s->selectionRevealGeneration != generation || !s->selectionFollowsLayout) return;
        CloseTrace::batch(QStringLiteral("C"), s->closeQueueGeneration);
        // Its duration follows the displacement of the panel's centre to the placed frame.
        s->applyPanelFrameForShrink(std::nullopt, [weak, generation, completion] {
            // The completion is handed on only after phase C, with the generation it started from,
            // so finishLayoutFollow can tell which shrink has ended.
            if (AppWindowSwitcher* later = alive(weak)) later->finishLayoutFollow(generation, completion);
        });
    });
}

} // namespace velmor
