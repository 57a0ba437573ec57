// The close batch: the windows whose close succeeded, in press order, each with its card kept on
// the panel as a ghost until the batch ends. Their effects play one at a time; when the queue and
// the effects are done, the tail takes the ghost cards off the panel and, once the panel has been
// idle a moment, the batch lands: the close state is reset and the cards are read again.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "switcher/AllAppsAggregator.h"

#include <algorithm>

namespace velmor {

// Carries a run of closes as one batch from the first queued window to the refreshed panel.
// closeQueue feeds one effect at a time, closeGhostInfo holds the cards that still have to leave,
// and an emptied queue leads from completeQueuedClose through startCloseBatchTail to
// landCloseBatch. closeQueueGeneration numbers the batches, so a landing made for an older batch
// resets nothing. Card lists read again after the landing may arrive late, so they are checked on
// the main queue before they touch the panel.
QString AppWindowSwitcher::closeIDsText(const std::vector<uint32_t>& wids)
{
    QStringList parts;
    for (uint32_t wid : wids) parts << QString::number(wid);
    // Windows 7 and 9 give "[7, 9]", and an empty list gives "[]".
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A set iterates in ascending order, so this text shows sorted IDs and not the order in which the
// windows were closed.
QString AppWindowSwitcher::closeIDsText(const std::set<uint32_t>& wids)
{
    return closeIDsText(std::vector<uint32_t>(wids.begin(), wids.end()));
}

// Returns the close fields to their idle values together, because the steps of a batch read them
// in combination. closeQueueGeneration and closeConfirmationInfos are left alone: the number must
// keep telling batches apart, and confirmations end by their own path.
void AppWindowSwitcher::resetCloseBatchState()
{
    // Cancel each item before the map is cleared, since clearing alone only drops the map's
    // references. Entries may be null.
    for (auto& [wid, item] : pendingCloseWorkItems)
        if (item) item->cancel();
    pendingCloseWorkItems.clear();
    pendingCloseWorkItemDue.clear();
    cancelDeferredShrink();
    cancelClosePageTurnLandingTimeout();
    pendingCloseWindowIDs.clear();
    closeQueue.clear();
    closeGhostInfo.clear();
    revealedCloseWindowIDs.clear();
    silentCloseWindowIDs.clear();
    hiddenClosePreflightWindowIDs.clear();
    closeRescue.reset();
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
    shrinkStartWindowIDs.reset();
}

void AppWindowSwitcher::cancelDeferredShrink()
{
    if (deferredShrinkWorkItem) deferredShrinkWorkItem->cancel();
    deferredShrinkWorkItem.reset();
    deferredShrinkDue.reset();
}

// Adds a window to the running batch or opens a new one, and returns whether it opened one. An
// empty queue alone does not mean a new batch: during or after a page turn the window still joins
// the current one.
bool AppWindowSwitcher::enterCloseBatch(uint32_t wid, const AXWindowInfo& card)
{
    const bool startsNew = closeQueue.empty() && !isClosePageTurnInFlight && !closeBatchDidPageTurn;
    if (startsNew) {
        // The new number makes a landing still on its way stale. If batch 4 is in its tail when a
        // window is closed, the number becomes 5 and landCloseBatch(4) returns without resetting
        // anything.
        ++closeQueueGeneration;
        // Ghosts found here belong to the previous batch, which has not landed yet. They are
        // dropped so that they don't mix with the cards of the new one.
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
    // The kept card list is forgotten only at the start of a batch; a window that joins later
    // leaves it for the landing.
    if (startsNew) cachedLiveWindows.reset();
    return startsNew;
}

// --- The effect pump ---

void AppWindowSwitcher::startNextCloseEffect()
{
    if (!switcherWindow || isClosePageTurnInFlight || isClosePhaseAReflowing || !playingCloseEffectIDs.empty()) return;
    // A window whose effect already ended waits in the queue only for its death: it is not played again.
    const auto next = std::find_if(closeQueue.begin(), closeQueue.end(), [&](uint32_t wid) {
        if (playingCloseEffectIDs.contains(wid)) return false;
        const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid);
        return !record || !record->effectFinished;
    });
    if (next != closeQueue.end()) playCloseEffectInPlace(*next);
}

// Takes a finished window out of the queue and moves the batch on. With queue [7, 9], finishing 7
// starts the effect of 9, and finishing 9 empties the queue and starts the tail. A window no
// longer queued is ignored, so a second call does no harm.
void AppWindowSwitcher::completeQueuedClose(uint32_t wid)
{
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end()) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效播完 wid=%1 队列剩余=%2").arg(wid).arg(closeQueue.size() - 1));
    // Without a panel there is nothing to reflow, so the batch is dropped here with no tail and no
    // landing.
    if (!switcherWindow) {
        resetCloseBatchState();
        return;
    }
    // The window must leave the queue before updateCloseSelection runs, because that method
    // chooses its branch by whether the queue is empty.
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    updateCloseSelection();
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) startNextCloseEffect();
    else startCloseBatchTail(closeBatchLanding());
}

// Picks the batch up from whatever state it is in: queued windows go first, then it waits for
// playing effects, pending closes and open confirmations. Leftover ghosts need the tail, and
// without ghosts the batch can land at once.
void AppWindowSwitcher::continueCloseBatch()
{
    if (!closeQueue.empty()) return startNextCloseEffect();
    if (!playingCloseEffectIDs.empty() || !pendingCloseWindowIDs.empty() || !closeConfirmationInfos.empty()) return;
    if (!closeGhostInfo.empty()) return startCloseBatchTail(closeBatchLanding());
    landCloseBatch(closeQueueGeneration);
}

// While windows are queued, this moves the selection only off a card that has already been
// revealed. Once the queue is empty it leaves currentIndex alone and stores an anchor instead, the
// open card nearest to the first closed one.
void AppWindowSwitcher::updateCloseSelection()
{
    const std::set<uint32_t> closing = closingWindowIDs();
    const auto firstOpen = [&](size_t from) -> std::optional<uint32_t> {
        for (size_t i = from; i < currentWindows.size(); ++i)
            if (!closing.contains(currentWindows[i].windowID)) return currentWindows[i].windowID;
        return std::nullopt;
    };
    if (!closeQueue.empty()) {
        const std::optional<uint32_t> selected = selectedWindowID();
        if (!selected || !revealedCloseWindowIDs.contains(*selected)) return;
        const std::optional<uint32_t> open = firstOpen(0);
        if (!open) return;
        // The inner lookup can't fail, because the ID was just read from currentWindows.
        currentIndex = int(*cardIndex(*open));
        reloadSwitcherContent(false);
        return;
    }
    std::optional<uint32_t> anchor;
    const std::optional<size_t> first = closeBatchFirstClosedID ? cardIndex(*closeBatchFirstClosedID) : std::nullopt;
    if (first) {
        // Looks to the right first, then walks back to the left. With cards A B C D, B closed
        // first and C closing too, the anchor is D; if D is closing as well, it is A.
        anchor = firstOpen(*first + 1);
        for (size_t i = *first; !anchor && i-- > 0;)
            if (!closing.contains(currentWindows[i].windowID)) anchor = currentWindows[i].windowID;
    } else {
        anchor = firstOpen(0);
    }
    closeSelectionAnchorID = anchor;
}

// --- Tail and landing ---

std::function<void()> AppWindowSwitcher::closeBatchLanding()
{
    return [weak = weakSelf(), generation = closeQueueGeneration] {
        if (AppWindowSwitcher* s = alive(weak)) s->landCloseBatch(generation);
    };
}

void AppWindowSwitcher::startCloseBatchTail(std::function<void()> completion)
{
    if (isClosePageTurnInFlight) {
        appLog(QStringLiteral("[跨页关窗] 双页轨道未落地，延后队尾A段 ghost=%1").arg(closeGhostInfo.size()));
        // The completion is not called on this path. The ghosts stay in closeGhostInfo, from which
        // continueCloseBatch can start the tail again with a new landing.
        return;
    }
    CloseTrace::batch(QStringLiteral("tail"), closeQueueGeneration);
    std::vector<AXWindowInfo> survivors;
    for (const AXWindowInfo& card : currentWindows)
        if (!closeGhostInfo.contains(card.windowID)) survivors.push_back(card);
    // With no card left there is nothing to reflow to, so the switcher closes and the completion
    // is not called.
    if (survivors.empty()) {
        closeSwitcher();
        return;
    }
    reflowCardsAfterCloseBatch(survivors, std::move(completion));
}

void AppWindowSwitcher::landCloseBatch(int generation)
{
    // This test must come before the reset, which would otherwise empty the queue of the batch
    // that has just started.
    if (generation != closeQueueGeneration) {
        appLog(QStringLiteral("[AppWindowSwitcher] 旧批次收口落地时新批次已开始，放弃复位 batch=%1 当前=%2")
                   .arg(generation)
                   .arg(closeQueueGeneration));
        CloseTrace::batch(QStringLiteral("stale"), generation);
        return;
    }
    CloseTrace::batch(QStringLiteral("landed"), generation);
    // Copied before the reset, because resetCloseBatchState clears cachedLiveWindows.
    const std::optional<std::vector<AXWindowInfo>> kept = cachedLiveWindows;
    resetCloseBatchState();
    repullCardsAfterCloseBatch(kept);
    if (thumbnailViewRefreshDeferredForCloseBatch) {
        // The flag is cleared even if the reload is passed over because other close work is in
        // flight.
        thumbnailViewRefreshDeferredForCloseBatch = false;
        if (switcherWindow && !isCloseWorkInFlight()) reloadSwitcherContent(false);
    }
    // Unlike the refresh flag above, this one stays set while close work is in flight, so a later
    // landing can still resume the thumbnails.
    if (liveThumbnailResumePending && switcherWindow && !isCloseWorkInFlight()) {
        ++liveThumbnailResumeGeneration;
        liveThumbnailResumePending = false;
        startLiveThumbnailRefresh();
    }
}

// A list kept by the batch is applied at once. Otherwise the cards are read anew for all apps or
// for the session's app, and the session number goes along so that a late answer can be matched to
// its session.
void AppWindowSwitcher::repullCardsAfterCloseBatch(const std::optional<std::vector<AXWindowInfo>>& kept)
{
    if (kept) {
        const std::vector<uint32_t> before = windowIDs(currentWindows);
        refreshOpenPanelCards(*kept);
        traceRefresh(QStringLiteral("closeBatch"), before, windowIDs(currentWindows) != before);
        return;
    }
    const int generation = sessionGeneration;
    if (isGlobalSession) {
        allApps().startAllAppsInventory(generation, false, [weak = weakSelf(), generation](std::optional<std::vector<AXWindowInfo>> cards) {
            if (AppWindowSwitcher* s = alive(weak)) s->refreshOpenPanelCardsIfIdle(cards, generation);
        });
        return;
    }
    if (currentApp) loadAppWindowsAfterClose(*currentApp, generation);
}

void AppWindowSwitcher::loadAppWindowsAfterClose(const workspace::RunningApplication& app, int generation)
{
    loadAppWindows(WindowLoadUse::loadAppWindowsAfterClose, generation, app, false, nullptr,
                   [weak = weakSelf(), generation](const LoadedWindows& record) {
                       if (AppWindowSwitcher* s = alive(weak)) s->refreshOpenPanelCardsOnMain(record, generation);
                   });
}

// The conditions are tested inside the block, when it runs on main, since the session may have
// changed or a new close been queued after the request. An absent list leaves the cards as they
// are.
void AppWindowSwitcher::refreshOpenPanelCardsIfIdle(const std::optional<std::vector<AXWindowInfo>>& cards, int generation)
{
    dispatch::main().async([weak = weakSelf(), cards, generation] {
        AppWindowSwitcher* s = alive(weak);
        if (!s || s->sessionGeneration != generation || !s->closeQueue.empty() || !cards) return;
        const std::vector<uint32_t> before = windowIDs(s->currentWindows);
        s->refreshOpenPanelCards(*cards);
        s->traceRefresh(QStringLiteral("closeBatch"), before, windowIDs(s->currentWindows) != before);
    });
}

void AppWindowSwitcher::refreshOpenPanelCardsOnMain(const LoadedWindows& record, int generation)
{
    dispatch::main().async([weak = weakSelf(), record, generation] {
        AppWindowSwitcher* s = alive(weak);
        // A record that is not authoritative is dropped, so an incomplete reading can't take cards
        // off the panel.
        if (!s || s->sessionGeneration != generation || !s->closeQueue.empty() || !record.isAuthoritative) return;
        const std::vector<uint32_t> before = windowIDs(s->currentWindows);
        s->refreshOpenPanelCards(record.cards);
        s->traceRefresh(QStringLiteral("closeBatch"), before, windowIDs(s->currentWindows) != before);
    });
}

} // namespace velmor
