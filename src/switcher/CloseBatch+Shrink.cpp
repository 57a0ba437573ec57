// The end of a close batch on the panel, in three phases: A replaces the cards by the survivors
// while the panel keeps its size and lets them glide into their slots in a cascade; after 0.3 s
// without a new close, B brings the panel's frame to the cards and C shrinks it to its placed frame,
// after which the frozen layout is released. A new close during A or the idle delay takes the batch
// back to its effect pump; a newer phase A makes every older step stale. Main thread.

#include "switcher/CloseBatch.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/CardReflowDiff.h"
#include "switcher/CloseBatchHost.h"

#include <algorithm>

namespace velmor {

namespace {

// Keeps the order of the cards, because the ids before and after the change are compared as
// ordered lists.
std::vector<uint32_t> windowIDsOf(const std::vector<AXWindowInfo>& cards)
{
    std::vector<uint32_t> ids;
    ids.reserve(cards.size());
    for (const AXWindowInfo& card : cards) ids.push_back(card.windowID);
    return ids;
}

} // namespace

// Gives the total time of phase A and the delay between neighbouring cards. A page turn takes no
// time, and fewer than two moving positions need no step, which also keeps the division below from
// having a zero divisor.
CloseBatch::CascadeTiming CloseBatch::cascadeTiming(double reflowDuration, int positions, bool grouped,
                                                                   bool pageTurned, const QString& speed)
{
    if (pageTurned) return {0, std::nullopt};
    if (positions < 2) return {reflowDuration, std::nullopt};
    // Grouped cards move one after another, each waiting a full reflow: 3 positions at 0.2 s take
    // 0.6 s with a step of 0.2 s.
    if (grouped) return {reflowDuration * positions, reflowDuration};
    double base = kNormalCascadeBase;
    double largestStep = kNormalCascadeLargestStep;
    if (speed == QLatin1String("slow")) {
        base = kSlowCascadeBase;
        largestStep = kSlowCascadeLargestStep;
    } else if (speed == QLatin1String("fast")) {
        base = kFastCascadeBase;
        largestStep = kFastCascadeLargestStep;
    }
    // The base is shared among the steps and each step is capped, so the stagger never exceeds the
    // base. With a base of 0.3, a cap of 0.05 and a reflow of 0.2, 11 positions step by 0.03 and
    // take 0.5 s; 4 positions step by 0.05 and take 0.35 s.
    const double step = std::min(base / double(positions - 1), largestStep);
    return {reflowDuration + step * double(positions - 1), step};
}

// --- Phase A ---

void CloseBatch::reflowCardsAfterCloseBatch(const std::vector<AXWindowInfo>& survivors,
                                                   std::function<void()> completion)
{
    if (survivors.empty()) return;
    const SwitcherPageLayout pages = host.pageLayout();
    const bool pageTurned = closeBatchDidPageTurn;
    isCloseShrinkInFlight = true;
    isClosePhaseAReflowing = true;

    // This is a reference to the host's list, so ids, thumbnails and selection must be read from
    // the old cards before replaceCards puts the survivors there.
    const std::vector<AXWindowInfo>& cards = host.cards();
    const std::vector<uint32_t> oldIDs = windowIDsOf(cards);
    std::map<uint32_t, std::optional<QImage>> thumbnails;
    // The thumbnail list may be shorter than the card list; cards beyond its end simply get no
    // entry.
    for (size_t i = 0; i < std::min(cards.size(), host.thumbnails().size()); ++i)
        thumbnails.emplace(cards[i].windowID, host.thumbnails()[i]);
    const std::optional<uint32_t> anchor = closeSelectionAnchorID;

    const SwitcherGridMetrics metrics = host.freezeLayoutForCloseShrink(oldIDs, pageTurned);

    const std::optional<uint32_t> selected = host.selectedWindowID();
    const std::set<uint32_t> closing = closingWindowIDs();

    std::vector<std::optional<QImage>> survivorThumbnails;
    for (const AXWindowInfo& card : survivors) {
        const auto it = thumbnails.find(card.windowID);
        survivorThumbnails.push_back(it == thumbnails.end() ? std::nullopt : it->second);
    }

    // Finds a window's position among the survivors, but only if it is not itself closing. A
    // pending close can still have its card here and should not receive the selection.
    const auto openSurvivor = [&](std::optional<uint32_t> wid) -> std::optional<size_t> {
        if (!wid || closing.contains(*wid)) return std::nullopt;
        const auto it = std::find_if(survivors.begin(), survivors.end(),
                                     [&](const AXWindowInfo& card) { return card.windowID == *wid; });
        return it == survivors.end() ? std::nullopt : std::optional<size_t>(size_t(it - survivors.begin()));
    };
    // The selection stays on its window if that is open, then falls to the anchor, then to the
    // first open survivor. If all survivors are closing, the old index is clamped: index 5 with 3
    // survivors becomes 2.
    int index = host.selectedIndex();
    if (const std::optional<size_t> at = openSurvivor(selected)) {
        index = int(*at);
    } else if (const std::optional<size_t> anchored = openSurvivor(anchor)) {
        index = int(*anchored);
    } else {
        const auto open = std::find_if(survivors.begin(), survivors.end(),
                                       [&](const AXWindowInfo& card) { return !closing.contains(card.windowID); });
        index = open != survivors.end() ? int(open - survivors.begin()) : std::min(index, int(survivors.size()) - 1);
    }
    host.replaceCards(survivors, std::move(survivorThumbnails), index);
    if (pageTurned) {
        const int row = index / std::max(metrics.columns, 1);
        const int rows = std::max(pages.rowsPerPage, 1);
        // Rounds the selected row down to the first row of its page. Index 10 with 3 columns is
        // row 3; with 2 rows per page that gives top row 2. Both divisors are held at 1 or more.
        landingPruneTopRow = (row / rows) * rows;
    }

    // The number identifies this run of phase A. The timer and phases B and C compare it with the
    // host's current one and drop out when a newer run has begun.
    const int generation = host.beginLayoutFollow();

    const std::vector<uint32_t> newIDs = windowIDsOf(survivors);
    const double reflow = host.closeShrinkReflowDuration(newIDs, metrics.columns);
    const CardReflowDiff diff = CardReflowDiff::between(oldIDs, newIDs);
    const CascadeTiming timing =
        cascadeTiming(reflow, diff.count, diff.grouped, pageTurned, SwitcherSettings::panelAnimationSpeed());
    // The timing is handed over before the reload below, which is what brings the survivors onto
    // the panel.
    host.setShrinkTiming(timing.total, timing.step);

    forcedCloseTopRow.reset();
    pendingClosePageTurnRequestID.reset();
    activeClosePageTurnRequestID.reset();
    CloseTrace::batch(QStringLiteral("A"), closeQueueGeneration);
    host.reloadSwitcherContent(!pageTurned);

    // Even a total of 0 after a page turn goes through the main queue, so the phase never ends
    // inside this call.
    dispatch::main().asyncAfter(timing.total, [weak = weakSelf(), generation, completion = std::move(completion)] {
        if (CloseBatch* s = alive(weak)) s->finishCloseShrinkPhaseA(generation, completion);
    });
    host.captureMissingThumbnails(std::set<uint32_t>(oldIDs.begin(), oldIDs.end()));
}

// Ends phase A when its timer fires. Depending on what happened meanwhile it returns to the pump,
// stops as stale, or begins the idle delay.
void CloseBatch::finishCloseShrinkPhaseA(int generation, std::function<void()> completion)
{
    // Cleared before the generation check, because the pump refuses to start while it is set and
    // the stale path may need the pump too.
    isClosePhaseAReflowing = false;
    if (generation != host.layoutFollowGeneration()) {
        if (!closeQueue.empty()) startNextCloseEffect();
        return;
    }
    host.setLayoutFollowing(false);
    isCloseShrinkInFlight = false;
    // New closes arrived: the batch goes on and starts a new tail.
    if (!closeQueue.empty()) return startNextCloseEffect();
    scheduleDeferredShrink(generation, std::move(completion));
}

// --- Idle delay ---

void CloseBatch::scheduleDeferredShrink(int generation, std::function<void()> completion)
{
    cancelDeferredShrink();
    auto item = dispatch::WorkItem::create([weak = weakSelf(), batch = closeQueueGeneration, generation, completion] {
        CloseBatch* s = alive(weak);
        if (!s) return;
        // The item is already running, so its handle and due time are dropped first; a new delay
        // scheduled below can then store its own.
        s->deferredShrinkWorkItem.reset();
        s->deferredShrinkDue.reset();
        if (!s->host.hasPanel() || !s->closeQueue.empty() || !s->playingCloseEffectIDs.empty() ||
            s->closeQueueGeneration != batch)
            return;
        // A close still waiting for its outcome may yet add a ghost or bring a card back, so the
        // shrink waits for another full delay, as often as needed.
        if (!s->closes.pendingCloseWindowIDs().empty()) return s->scheduleDeferredShrink(generation, completion);
        CloseTrace::batch(QStringLiteral("idle"), batch);
        s->playCloseShrinkPhases(generation, completion);
    });
    deferredShrinkWorkItem = item;
    deferredShrinkDue = dispatch::uptime() + kDeferredShrinkDelay;
    dispatch::main().asyncAfter(kDeferredShrinkDelay, item);
}

// --- Phases B and C ---

void CloseBatch::playCloseShrinkPhases(int generation, std::function<void()> completion)
{
    if (generation != host.layoutFollowGeneration()) {
        if (completion) completion();
        return;
    }
    isCloseShrinkInFlight = true;
    host.setLayoutFollowing(true);
    appLog(QStringLiteral("[AppWindowSwitcher] 空闲 0.3s 无新关闭，补播 B/C 收口动画 batch=%1").arg(closeQueueGeneration));
    CloseTrace::batch(QStringLiteral("B"), closeQueueGeneration);
    std::optional<double> duration;
    if (const std::optional<platform::ScreenRect> panel = host.panelFrame()) {
        const platform::ScreenRect current = *panel;
        const platform::ScreenRect target = host.switcherPanelFrame(int(host.cards().size()));
        // Phase B keeps the top-left corner: the centre moves by half the change of size.
        duration = host.panelResizeDuration((target.width - current.width) / 2, (current.height - target.height) / 2);
    }
    const std::weak_ptr<CloseBatch*> weak = weakSelf();
    host.applyPanelFrame(true, duration, [weak, generation, completion] {
        CloseBatch* s = alive(weak);
        // C starts only if this is still the current layout and it is still being followed;
        // otherwise the chain ends here without calling the completion.
        if (!s || s->host.layoutFollowGeneration() != generation || !s->host.isLayoutFollowing()) return;
        CloseTrace::batch(QStringLiteral("C"), s->closeQueueGeneration);
        // Its duration follows the displacement of the panel's centre to the placed frame.
        s->host.applyPanelFrameForShrink(std::nullopt, [weak, generation, completion] {
            if (CloseBatch* later = alive(weak)) later->host.finishLayoutFollow(generation, completion);
        });
    });
}

} // namespace velmor
