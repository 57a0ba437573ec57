// The close batch: the windows whose close succeeded, in press order, each with its card kept on
// the panel as a ghost until the batch ends. Their effects play one at a time; when the queue and
// the effects are done, the tail takes the ghost cards off the panel and, once the panel has been
// idle a moment, the batch lands: the close state is reset and the cards are read again.

#include "switcher/CloseBatch.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "switcher/CloseBatchHost.h"
#include "switcher/CloseConfirmation.h"

#include <QStringList>

#include <algorithm>

namespace velmor {

// Gives the ids in their own order for the log, such as [3, 7], or [] for an empty list.
QString closeIDsText(const std::vector<uint32_t>& wids)
{
    QStringList parts;
    for (uint32_t wid : wids) parts << QString::number(wid);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A set has no press order, so these ids come out ascending.
QString closeIDsText(const std::set<uint32_t>& wids)
{
    return closeIDsText(std::vector<uint32_t>(wids.begin(), wids.end()));
}

// The shared cell holds a plain pointer to this object. Delayed callbacks keep only a weak
// reference to the cell and look the object up through it when they run.
CloseBatch::CloseBatch(CloseBatchHost& host, WindowCloses& closes)
    : host(host), closes(closes), self(std::make_shared<CloseBatch*>(this))
{
}

// Empties the cell, so a callback that still reaches it finds null instead of a destroyed object.
CloseBatch::~CloseBatch()
{
    *self = nullptr;
}

// True from the first pending close until the last ghost, page turn and shrink are done. Ghosts
// count too, because their cards are still to be taken off after the last effect has ended.
bool CloseBatch::isCloseWorkInFlight() const
{
    if (!closes.pendingCloseWindowIDs().empty()) return true;
    if (!closeQueue.empty()) return true;
    if (!playingCloseEffectIDs.empty()) return true;
    if (!closeGhostInfo.empty() || isClosePageTurnInFlight) return true;
    return isCloseShrinkInFlight;
}

// Unites every stage of a close: pending, queued, ghost, silent and preflight. A window in several
// stages appears once. The selection code uses this set to avoid windows that are about to go.
std::set<uint32_t> CloseBatch::closingWindowIDs() const
{
    const std::vector<uint32_t>& pending = closes.pendingCloseWindowIDs();
    std::set<uint32_t> ids(pending.begin(), pending.end());
    ids.insert(closeQueue.begin(), closeQueue.end());
    for (const auto& [wid, card] : closeGhostInfo) ids.insert(wid);
    ids.insert(silentCloseWindowIDs.begin(), silentCloseWindowIDs.end());
    const std::set<uint32_t>& preflight = closes.hiddenClosePreflightWindowIDs();
    ids.insert(preflight.begin(), preflight.end());
    return ids;
}

bool CloseBatch::isQueued(uint32_t wid) const
{
    return std::find(closeQueue.begin(), closeQueue.end(), wid) != closeQueue.end();
}

// Clears the state of the current batch and stops both of its timers. The batch number is left
// alone, so callbacks of older batches can still be told apart from the current one.
void CloseBatch::resetCloseBatchState()
{
    closes.resetWindowCloses();
    cancelDeferredShrink();
    cancelClosePageTurnLandingTimeout();
    closeQueue.clear();
    closeGhostInfo.clear();
    revealedCloseWindowIDs.clear();
    silentCloseWindowIDs.clear();
    optimisticallyPrunedCards.clear();
    forcedCloseTopRow.reset();
    pendingClosePageTurnRequestID.reset();
    activeClosePageTurnRequestID.reset();
    landingPruneTopRow.reset();
    closeSelectionAnchorID.reset();
    closeBatchFirstClosedID.reset();
    isClosePageTurnInFlight = false;
    closeBatchDidPageTurn = false;
    playingCloseEffectIDs.clear();
    isCloseShrinkInFlight = false;
    isClosePhaseAReflowing = false;
    cachedLiveWindows.reset();
    host.forgetShrinkStart();
}

void CloseBatch::cancelDeferredShrink()
{
    if (deferredShrinkWorkItem) deferredShrinkWorkItem->cancel();
    deferredShrinkWorkItem.reset();
    deferredShrinkDue.reset();
}

// Adds the window and reports whether that began a new batch. An empty queue is not enough for a
// new one: during or after a page turn the close joins the running batch.
bool CloseBatch::enterCloseBatch(uint32_t wid, const AXWindowInfo& card)
{
    const bool startsNew = closeQueue.empty() && !isClosePageTurnInFlight && !closeBatchDidPageTurn;
    if (startsNew) {
        // The new number makes the earlier batch's idle item and landing stale. Its leftover
        // ghosts are forgotten as well, so the new tail deals only with its own.
        ++closeQueueGeneration;
        if (!closeGhostInfo.empty()) {
            closeGhostInfo.clear();
            revealedCloseWindowIDs.clear();
        }
        closeSelectionAnchorID.reset();
        closeBatchFirstClosedID = wid;
        CloseTrace::batch(QStringLiteral("started"), closeQueueGeneration);
    }
    closeQueue.push_back(wid);
    closeGhostInfo[wid] = card;
    if (startsNew) cachedLiveWindows.reset();
    return startsNew;
}

// --- The effect pump ---

void CloseBatch::startNextCloseEffect()
{
    if (!host.hasPanel() || isClosePageTurnInFlight || isClosePhaseAReflowing || !playingCloseEffectIDs.empty()) return;
    // A window whose effect already ended waits in the queue only for its death: it is not played again.
    const auto next = std::find_if(closeQueue.begin(), closeQueue.end(), [&](uint32_t wid) {
        if (playingCloseEffectIDs.contains(wid)) return false;
        const std::shared_ptr<CloseConfirmation> record = closes.closeConfirmation(wid);
        return !record || !record->effectFinished;
    });
    // The id is passed by value and the iterator is not used afterwards, since a skip inside this
    // call can erase the window from the queue and enter the pump again.
    if (next != closeQueue.end()) playCloseEffectInPlace(*next);
}

// Takes a finished window out of the queue, then plays the next or starts the tail. Its ghost
// stays, because that is how the tail knows which card to remove. If the panel has gone, the batch
// is reset without a landing.
void CloseBatch::completeQueuedClose(uint32_t wid)
{
    if (!isQueued(wid)) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效播完 wid=%1 队列剩余=%2").arg(wid).arg(closeQueue.size() - 1));
    if (!host.hasPanel()) {
        resetCloseBatchState();
        return;
    }
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    updateCloseSelection();
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) startNextCloseEffect();
    else startCloseBatchTail(closeBatchLanding());
}

// Picks up the batch wherever it stands: queued windows go to the pump, unsettled closes are
// waited for, ghosts need a tail, and with none of these the batch lands directly.
void CloseBatch::continueCloseBatch()
{
    if (!closeQueue.empty()) return startNextCloseEffect();
    if (!playingCloseEffectIDs.empty() || !closes.pendingCloseWindowIDs().empty() || closes.hasCloseConfirmations()) return;
    if (!closeGhostInfo.empty()) return startCloseBatchTail(closeBatchLanding());
    landCloseBatch(closeQueueGeneration);
}

// While windows are queued, the selection moves only if its own card has been revealed as closing.
// Once the queue is empty, the selection stays and an anchor is stored for phase A to use when the
// selected window is closing.
void CloseBatch::updateCloseSelection()
{
    const std::set<uint32_t> closing = closingWindowIDs();
    const std::vector<AXWindowInfo>& cards = host.cards();
    const auto firstOpen = [&](size_t from) -> std::optional<uint32_t> {
        for (size_t i = from; i < cards.size(); ++i)
            if (!closing.contains(cards[i].windowID)) return cards[i].windowID;
        return std::nullopt;
    };
    if (!closeQueue.empty()) {
        const std::optional<uint32_t> selected = host.selectedWindowID();
        if (!selected || !revealedCloseWindowIDs.contains(*selected)) return;
        const std::optional<uint32_t> open = firstOpen(0);
        if (!open) return;
        host.setSelectedIndex(int(*host.cardIndex(*open)));
        host.reloadSwitcherContent(false);
        return;
    }
    std::optional<uint32_t> anchor;
    const std::optional<size_t> first = closeBatchFirstClosedID ? host.cardIndex(*closeBatchFirstClosedID) : std::nullopt;
    if (first) {
        anchor = firstOpen(*first + 1);
        // Nothing open follows the first closed card, so the search walks back to the nearest open
        // one before it. With the first closed at index 2 it tries 1, then 0; at index 0 the loop
        // ends at once.
        for (size_t i = *first; !anchor && i-- > 0;)
            if (!closing.contains(cards[i].windowID)) anchor = cards[i].windowID;
    } else {
        anchor = firstOpen(0);
    }
    closeSelectionAnchorID = anchor;
}

// --- Tail and landing ---

std::function<void()> CloseBatch::closeBatchLanding()
{
    return [weak = weakSelf(), generation = closeQueueGeneration] {
        if (CloseBatch* b = alive(weak)) b->landCloseBatch(generation);
    };
}

void CloseBatch::startCloseBatchTail(std::function<void()> completion)
{
    // The ghosts stay recorded and the completion is dropped, so a later call has to start the
    // tail again once the page turn is over.
    if (isClosePageTurnInFlight) {
        appLog(QStringLiteral("[跨页关窗] 双页轨道未落地，延后队尾A段 ghost=%1").arg(closeGhostInfo.size()));
        return;
    }
    CloseTrace::batch(QStringLiteral("tail"), closeQueueGeneration);
    std::vector<AXWindowInfo> survivors;
    for (const AXWindowInfo& card : host.cards())
        if (!closeGhostInfo.contains(card.windowID)) survivors.push_back(card);
    // Every card was a ghost, so there is nothing left to show: the switcher closes and neither
    // phase A nor the landing runs.
    if (survivors.empty()) {
        host.closeSwitcher();
        return;
    }
    reflowCardsAfterCloseBatch(survivors, std::move(completion));
}

// Ends the batch only if it is still the current one. For an older number nothing is reset, as the
// state now belongs to the newer batch.
void CloseBatch::landCloseBatch(int generation)
{
    if (generation != closeQueueGeneration) {
        appLog(QStringLiteral("[AppWindowSwitcher] 旧批次收口落地时新批次已开始，放弃复位 batch=%1 当前=%2")
                   .arg(generation)
                   .arg(closeQueueGeneration));
        CloseTrace::batch(QStringLiteral("stale"), generation);
        return;
    }
    CloseTrace::batch(QStringLiteral("landed"), generation);
    // Copied before the reset, which clears cachedLiveWindows, because the cards are read again
    // from it afterwards.
    const std::optional<std::vector<AXWindowInfo>> kept = cachedLiveWindows;
    resetCloseBatchState();
    host.repullCardsAfterCloseBatch(kept);
    // A thumbnail refresh put off during the batch is made up for here. The flag is cleared in
    // either case, but the reload happens only if a panel is there and no new close work has
    // begun.
    if (thumbnailViewRefreshDeferredForCloseBatch) {
        thumbnailViewRefreshDeferredForCloseBatch = false;
        if (host.hasPanel() && !isCloseWorkInFlight()) host.reloadSwitcherContent(false);
    }
    host.resumeLiveThumbnailsAfterCloseBatch();
}

} // namespace velmor
