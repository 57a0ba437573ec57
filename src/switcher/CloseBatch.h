#pragma once
// The close batch, the panel's side of the close pipeline: the windows whose close succeeded, in
// press order, each with its card kept on the panel as a ghost until the batch ends. Their effects
// play one at a time over their cards (CloseBatch+Landing); when the queue and the effects are done
// the tail takes the ghosts off the panel in a cascade and, once the panel has been idle a moment,
// shrinks the panel (CloseBatch+Shrink) and lands the batch: its state is reset and the cards are
// read again (CloseBatch). Closes in a row across pages turn the page and take pages made only of
// closing cards off at once (CloseBatch+CrossPage).
//
// It owns the queue, the ghosts, the effects under way, the page turns and the cards taken off
// early. It asks the rest of the switcher (the cards, the panel, the frozen layout) through
// CloseBatchHost and the window closer (the closes of single windows) through WindowCloses, both
// given when it is made; the switcher makes it, owns it and outlives it. Main thread. Delayed steps hold the batch weakly: none runs after it went.

#include "model/AXWindowInfo.h"
#include "platform/Geometry.h"
#include "platform/dispatch/Dispatch.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher/PrunedCloseCard.h"
#include "switcher/WindowCloses.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class CloseBatchHost;
struct CloseConfirmation;
class SwitcherCloseEffectToken;

// What the batch holds, as the panel's view, the scenario runner's dump and the tests read it.
struct CloseBatchState {
    std::vector<uint32_t> closeQueue; // press order
    std::map<uint32_t, AXWindowInfo> closeGhostInfo;
    std::set<uint32_t> revealedCloseWindowIDs; // their effect took the card's place
    std::set<uint32_t> silentCloseWindowIDs;   // on a page turned away: no effect
    std::map<uint32_t, PrunedCloseCard> optimisticallyPrunedCards;
    std::optional<int> forcedCloseTopRow;
    int closePageTurnRequestSerial = 0;
    std::optional<int> pendingClosePageTurnRequestID;
    std::optional<int> activeClosePageTurnRequestID;
    bool isClosePageTurnInFlight = false;
    bool closeBatchDidPageTurn = false;
    // Pictures captured during the batch reach the view when it lands.
    bool thumbnailViewRefreshDeferredForCloseBatch = false;
    std::optional<int> landingPruneTopRow; // reaches the view once
    std::optional<uint32_t> closeSelectionAnchorID;
    std::optional<uint32_t> closeBatchFirstClosedID;
    std::set<uint32_t> playingCloseEffectIDs;
    bool isCloseShrinkInFlight = false;
    bool isClosePhaseAReflowing = false;
    dispatch::WorkItemPtr deferredShrinkWorkItem;
    int closeQueueGeneration = 0;
    // The fresh inventory taken during the batch, which its landing shows instead of reading again.
    std::optional<std::vector<AXWindowInfo>> cachedLiveWindows;
    dispatch::WorkItemPtr closePageTurnLandingTimeoutWorkItem;
    // The due times of the delayed work, as the scenario runner's dump shows them (uptime).
    std::optional<double> deferredShrinkDue;
    std::optional<double> closePageTurnLandingDue;
};

class CloseBatch : private CloseBatchState {
public:
    CloseBatch(CloseBatchHost& host, WindowCloses& closes);
    ~CloseBatch();
    CloseBatch(const CloseBatch&) = delete;
    CloseBatch& operator=(const CloseBatch&) = delete;

    const CloseBatchState& state() const { return *this; }

    // Whether close work of any kind still runs, single windows' included.
    bool isCloseWorkInFlight() const;
    // The windows busy closing: pending, queued, ghosts, silent and hidden-preflight closes.
    std::set<uint32_t> closingWindowIDs() const;
    // The window is in the queue / in the queue or a ghost.
    bool isQueued(uint32_t wid) const;
    bool isInBatch(uint32_t wid) const { return isQueued(wid) || closeGhostInfo.contains(wid); }
    // The landing's top row, handed to the view once.
    std::optional<int> takeLandingPruneTopRow() { return std::exchange(landingPruneTopRow, std::nullopt); }
    void deferThumbnailViewRefresh() { thumbnailViewRefreshDeferredForCloseBatch = true; }
    void forgetDeferredThumbnailViewRefresh() { thumbnailViewRefreshDeferredForCloseBatch = false; }
    // A fresh inventory taken while ghosts are shown; the landing shows it.
    void keepLiveWindows(const std::vector<AXWindowInfo>& windows) { cachedLiveWindows = windows; }

    // --- The batch (CloseBatch) ---
    // The whole close state goes, single windows' included.
    void resetCloseBatchState();
    void cancelDeferredShrink();
    // The batch start rule; true when the window began a new batch.
    bool enterCloseBatch(uint32_t wid, const AXWindowInfo& card);
    void startNextCloseEffect();
    void completeQueuedClose(uint32_t wid);
    void continueCloseBatch();
    // The completion lands the batch of the generation current now.
    std::function<void()> closeBatchLanding();
    void startCloseBatchTail(std::function<void()> completion);
    void landCloseBatch(int generation);

    // --- Landing (CloseBatch+Landing) ---
    // A window seen destroyed whose close was pending joins the batch and plays its effect.
    void landConfirmedClose(uint32_t wid);
    // The close effect over the window's card: skipped for a silent window, an effect set to none, a
    // card without a rectangle or snapshot, or a player that returned no token; a skipped window with
    // a record leaves the queue once its death is known.
    void playCloseEffectInPlace(uint32_t wid);
    // The panel's side of a pending close that timed out: its card comes back, the panel redraws.
    void handlePendingCloseTimedOut(uint32_t wid);
    // The panel's side of an optimistic close that failed: the window leaves the batch, its card
    // comes back and the batch goes on.
    void dropFailedClose(uint32_t wid);
    void skipCloseEffectForConfirmation(const std::shared_ptr<CloseConfirmation>& record);
    static constexpr int kMaxEstimatedCloseColumns = 5;
    static constexpr double kCloseCardWidth = 244;
    static constexpr double kFloatCloseCardExtraHeight = 36;  // 16.5 above the thumbnail, 19.5 below
    static constexpr double kTitledCloseCardExtraHeight = 60; // 24 above, 36 for the title row below

    // --- Shrink (CloseBatch+Shrink) ---
    // Phase A's length and the delay between cascade positions (none without a cascade).
    struct CascadeTiming {
        double total = 0;
        std::optional<double> step;
    };
    static CascadeTiming cascadeTiming(double reflowDuration, int positions, bool grouped, bool pageTurned,
                                       const QString& speed);
    static constexpr double kSlowCascadeBase = 0.162;
    static constexpr double kSlowCascadeLargestStep = 0.063;
    static constexpr double kNormalCascadeBase = 0.126;
    static constexpr double kNormalCascadeLargestStep = 0.049;
    static constexpr double kFastCascadeBase = 0.072;
    static constexpr double kFastCascadeLargestStep = 0.028;
    static constexpr dispatch::Seconds kDeferredShrinkDelay = 0.3;

    // --- Cross-page closes (CloseBatch+CrossPage) ---
    // Moves the highlight past the card just asked to close, to the next one not closing, turning
    // the page when that card is on another.
    void advanceSelectionAfterCloseRequest(int targetIndex);
    // The view's callbacks of a pinned turn (the session generation already checked).
    bool handleClosePageTurnStarted(int requestID);
    void handleClosePageTurnLanded(int requestID, int sourceTopRow, int landedTopRow);
    bool restorePrunedCard(uint32_t wid);
    // The window's close was confirmed: its card taken off early stays off.
    void forgetPrunedCard(uint32_t wid) { optimisticallyPrunedCards.erase(wid); }
    // True when the window's optimistically pruned card was discarded with its pending close.
    bool dropPrunedCardsOfDeadWindows(uint32_t wid);
    static constexpr dispatch::Seconds kClosePageTurnLandingTimeout = 1.0;

    // --- Test hooks ---
    CloseBatchState& stateForTesting() { return *this; }
    std::optional<platform::ServerRect> closeCardScreenFrameForTesting(int index) const
    {
        return closeCardScreenFrame(index);
    }
    platform::ServerRect estimatedCloseCardScreenFrameForTesting(int index) const
    {
        return estimatedCloseCardScreenFrame(index);
    }
    void armClosePageTurnLandingTimeoutForTesting(int requestID) { armClosePageTurnLandingTimeout(requestID); }
    void reflowCardsAfterCloseBatchForTesting(const std::vector<AXWindowInfo>& survivors,
                                              std::function<void()> completion)
    {
        reflowCardsAfterCloseBatch(survivors, std::move(completion));
    }
    void pruneClosingPagesAfterTurnForTesting(int sourceTopRow, int landedTopRow)
    {
        pruneClosingPagesAfterTurn(sourceTopRow, landedTopRow);
    }

private:
    // Landing (CloseBatch+Landing)
    // The card's rectangle in server coordinates from the frame the panel reported; none without it.
    std::optional<platform::ServerRect> closeCardScreenFrame(int index) const;
    // The card's rectangle guessed from the selected card's and the grid (at most five columns);
    // empty without a panel or a selected rectangle.
    platform::ServerRect estimatedCloseCardScreenFrame(int index) const;
    // The card as the panel draws it, with the effect's margin, at the panel screen's scale.
    std::optional<QImage> closeCardSnapshot(int index, const std::optional<QImage>& image);
    void revealClosingCard(uint32_t wid);
    void handleCloseEffectFinished(const std::shared_ptr<CloseConfirmation>& record, uint32_t wid,
                                   const std::shared_ptr<SwitcherCloseEffectToken>& token);
    void skipCloseEffect(uint32_t wid);
    void updateCloseSelection();

    // Shrink (CloseBatch+Shrink). Phase A: the survivors replace the cards in the frozen layout and
    // glide into place in a cascade; nothing without survivors.
    void reflowCardsAfterCloseBatch(const std::vector<AXWindowInfo>& survivors, std::function<void()> completion);
    void finishCloseShrinkPhaseA(int generation, std::function<void()> completion);
    // The idle delay before phases B and C, repeated while pending closes remain.
    void scheduleDeferredShrink(int generation, std::function<void()> completion);
    void playCloseShrinkPhases(int generation, std::function<void()> completion);

    // Cross-page closes (CloseBatch+CrossPage)
    std::optional<int> pageOfCard(uint32_t wid, const SwitcherPageLayout& pages) const;
    static int pageOfIndex(int index, const SwitcherPageLayout& pages);
    // The closing cards of the pages [fromPage, upperPage) play no effect; effects under way end.
    void silenceClosesOnPagesLeft(int fromPage, int upperPage, const SwitcherPageLayout& pages);
    // Pages between the two top rows made only of closing cards leave the panel at once.
    void pruneClosingPagesAfterTurn(int sourceTopRow, int landedTopRow);
    void armClosePageTurnLandingTimeout(int requestID);
    void cancelClosePageTurnLandingTimeout();
    void handleClosePageTurnLandingTimeout(int requestID);

    std::weak_ptr<CloseBatch*> weakSelf() const { return self; }
    static CloseBatch* alive(const std::weak_ptr<CloseBatch*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    CloseBatchHost& host;
    WindowCloses& closes;
    // Delayed steps and callbacks hold the batch weakly through this.
    std::shared_ptr<CloseBatch*> self;
};

// Window numbers as the close path's log lines print them: "[101, 102]".
QString closeIDsText(const std::vector<uint32_t>& wids);
QString closeIDsText(const std::set<uint32_t>& wids);

} // namespace velmor
