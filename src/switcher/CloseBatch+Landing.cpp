// How a close ends on the panel: a window seen destroyed whose close was pending lands in the batch;
// a window of the batch plays its effect over its card, one at a time, or skips it. A card taken off
// the panel early comes back when its pending close times out; an optimistic close that failed
// leaves the batch and the batch goes on.

#include "switcher/CloseBatch.h"

#include "actions/CloseTrace.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher/CloseBatchHost.h"
#include "switcher/CloseConfirmation.h"
#include "switcher/SwitcherCloseCardSnapshot.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

// Does nothing without a panel, for a window with no card, or for one already in the batch, so a
// repeated confirmation cannot queue it twice: enterCloseBatch itself does not check for
// duplicates.
void CloseBatch::landConfirmedClose(uint32_t wid)
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!host.hasPanel() || !index) return;
    if (isInBatch(wid)) return;
    closes.cancelPendingClose(wid);
    // Entering the batch keeps a copy of the card under the window's id, and the pump is called
    // only afterwards because it picks its next window from the queue.
    enterCloseBatch(wid, host.cards()[*index]);
    appLog(QStringLiteral("[AppWindowSwitcher] 窗口确认关闭，原位播放关闭特效 wid=%1 剩余pending=%2 队列=%3")
               .arg(wid)
               .arg(closeIDsText(closes.pendingCloseWindowIDs()), closeIDsText(closeQueue)));
    startNextCloseEffect();
}

void CloseBatch::handlePendingCloseTimedOut(uint32_t wid)
{
    // The card goes back first, so the reload below already sees the full list. That reload waits
    // while the layout is being followed or another close is still queued or pending.
    restorePrunedCard(wid);
    if (host.hasPanel() && !host.isLayoutFollowing() && closeQueue.empty() && closes.pendingCloseWindowIDs().empty())
        host.reloadSwitcherContent(false);
    // Only ghosts are left, with nothing queued or playing. The idle delay starts again with the
    // current layout generation, and the landing passed along will end this batch.
    if (closeQueue.empty() && playingCloseEffectIDs.empty() && !closeGhostInfo.empty())
        scheduleDeferredShrink(host.layoutFollowGeneration(), closeBatchLanding());
}

// Takes the window out of the queue, the playing, revealed and silent sets and the ghosts, then
// lets what remains decide: the pump, the tail for other windows' ghosts, or a plain clearing of
// the shrink state.
void CloseBatch::dropFailedClose(uint32_t wid)
{
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    revealedCloseWindowIDs.erase(wid);
    silentCloseWindowIDs.erase(wid);
    closeGhostInfo.erase(wid);
    const bool restored = restorePrunedCard(wid);
    host.reloadSwitcherContent(false);

    // The batch goes on: this window may have held the pump, its effect ended while it lived, so the
    // next queued window's effect starts now rather than never.
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) return startNextCloseEffect();
    if (!closeGhostInfo.empty()) {
        startCloseBatchTail(closeBatchLanding());
    } else {
        // Neither queue, effect nor ghost is left, so no tail will run to clear these flags. Left
        // set, isCloseShrinkInFlight would keep isCloseWorkInFlight true and
        // isClosePhaseAReflowing would hold the pump.
        isCloseShrinkInFlight = false;
        isClosePhaseAReflowing = false;
        cachedLiveWindows.reset();
        host.forgetShrinkStart();
    }
    // A card came back to the list, so the forced top row and the page-turn requests are dropped
    // along with their timeout, and the cards are loaded again without them.
    if (restored) {
        forcedCloseTopRow.reset();
        pendingClosePageTurnRequestID.reset();
        activeClosePageTurnRequestID.reset();
        isClosePageTurnInFlight = false;
        cancelClosePageTurnLandingTimeout();
        host.reloadSwitcherContent(false);
    }
}

// Called by the pump for one queued window. It either starts an effect or ends in skip, which
// moves the batch on, so a missing card, rectangle, snapshot or token does not leave the queue
// standing still.
void CloseBatch::playCloseEffectInPlace(uint32_t wid)
{
    traceEntry(QStringLiteral("playCloseEffectInPlace"), [&] { return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}}; });
    if (!host.hasPanel() || !isQueued(wid) ||
        playingCloseEffectIDs.contains(wid))
        return;
    // A window with a confirmation record must settle through that record, which has its own
    // finished state; one without a record leaves the queue directly.
    const auto skip = [&](const QString& reason) {
        CloseTrace::effect(QStringLiteral("skipped"), wid, nullptr, reason);
        if (const std::shared_ptr<CloseConfirmation> record = closes.closeConfirmation(wid)) skipCloseEffectForConfirmation(record);
        else skipCloseEffect(wid);
    };
    // Its page was turned away: the effect would play out of view. A card taken off with its page
    // at the landing is skipped alike, or the batch would wait for it for ever.
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index || silentCloseWindowIDs.contains(wid)) return skip(QStringLiteral("silent"));
    // From here the window holds the pump, since startNextCloseEffect returns while this set has
    // an entry. Both skip paths erase it again.
    playingCloseEffectIDs.insert(wid);
    const SwitcherCloseEffectKind kind = closeEffectKindFromSettings();
    if (kind == SwitcherCloseEffectKind::none) return skip(QStringLiteral("none"));
    const SwitcherCloseDirection direction = closeDirectionFromSettings();
    const int cardAt = int(*index);
    // The card's real frame is preferred; the estimate from the selected card stands in when the
    // host has no usable frame for it.
    const platform::ServerRect rect = closeCardScreenFrame(cardAt).value_or(estimatedCloseCardScreenFrame(cardAt));
    if (rect.width <= 0 || rect.height <= 0) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效缺少卡片位置，跳过 wid=%1").arg(wid));
        return skip(QStringLiteral("noRect"));
    }
    // The live frame is the fresher picture, so the stored thumbnail is used only without one.
    // Both may be missing, and the snapshot is then asked for without an image.
    std::optional<QImage> image = host.liveFrame(wid);
    if (!image && *index < host.thumbnails().size()) image = host.thumbnails()[*index];
    const std::optional<QImage> snapshot = closeCardSnapshot(cardAt, image);
    if (!snapshot) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效快照出图失败，跳过 wid=%1").arg(wid));
        return skip(QStringLiteral("noSnapshot"));
    }
    const std::shared_ptr<CloseConfirmation> record = closes.closeConfirmation(wid);
    const std::weak_ptr<CloseBatch*> weak = weakSelf();
    // The effect's end names its effect even when no record keeps the token.
    auto played = std::make_shared<std::weak_ptr<SwitcherCloseEffectToken>>();
    std::shared_ptr<SwitcherCloseEffectToken> token = SwitcherCloseEffect::play(
        *snapshot, kind, direction,
        [weak, wid] {
            if (CloseBatch* s = alive(weak)) s->revealClosingCard(wid);
        },
        [weak, weakRecord = std::weak_ptr<CloseConfirmation>(record), hadRecord = bool(record), wid, played] {
            CloseBatch* s = alive(weak);
            if (!s) return;
            const std::shared_ptr<CloseConfirmation> r = weakRecord.lock();
            // A record dropped meanwhile has settled; its window left the queue with it.
            if (hadRecord && !r) return;
            s->handleCloseEffectFinished(r, wid, played->lock());
        },
        rect);
    if (!token) return skip(QStringLiteral("noToken"));
    *played = token;
    CloseTrace::effect(QStringLiteral("started"), wid, token);
    if (record) record->effectToken = std::move(token);
}

// Turns a card's frame, measured from the panel's top-left corner downwards, into screen
// coordinates that also run downwards. The panel's own frame runs upwards, hence the flip against
// the primary screen's height.
std::optional<platform::ServerRect> CloseBatch::closeCardScreenFrame(int index) const
{
    const std::optional<platform::ScreenRect> panel = host.panelFrame();
    if (!panel) return std::nullopt;
    const std::optional<QRectF> frame = host.cardFrame(index);
    if (!frame || frame->width() <= 0 || frame->height() <= 0) return std::nullopt;
    const QRectF& r = *frame;
    const platform::ScreenRect p = *panel;
    const double referenceHeight = screens::primaryMaxY();
    // With a reference height of 1000, a panel maxY of 600 and a card at y 50 with height 100, the
    // card's bottom is at 450 and its top at 550 counted upwards, so the result is 1000 - 550 =
    // 450.
    return platform::ServerRect{p.x + r.x(), referenceHeight - ((p.maxY() - r.bottom()) + r.height()), r.width(), r.height()};
}

// Places the card relative to the selected one by counting grid columns and rows. Without a panel
// or a selected rectangle it returns an empty rectangle, which the caller turns into a skip.
platform::ServerRect CloseBatch::estimatedCloseCardScreenFrame(int index) const
{
    const platform::ServerRect s = host.selectedThumbScreenRect();
    const std::optional<platform::ScreenRect> panel = host.panelFrame();
    if (!panel || s.width <= 0) return {};
    const int n = int(host.cards().size());
    const double available = panel->width - 44;
    int columns = 0;
    // One gap of 16 is added because n cards have only n - 1 gaps. With 800 available and cards
    // 184 wide, 816 / 200 gives 4 columns.
    const int fitting = available > 0 ? int((available + 16) / (s.width + 16)) : kMaxEstimatedCloseColumns;
    if (available > 0 && fitting < kMaxEstimatedCloseColumns) columns = std::min(n, fitting);
    else columns = n >= 0 && n < kMaxEstimatedCloseColumns ? n : kMaxEstimatedCloseColumns;
    // Keeps the modulo and division below from having zero as divisor when there are no cards or
    // not even one fits.
    if (columns < 2) columns = 1;
    const int selected = host.selectedIndex();
    // With 4 columns, card 5 and selected card 2, the column difference is 1 - 2 = -1 and the row
    // difference is 1 - 0 = 1: one step left and one down.
    const double dx = double(index % columns - selected % columns) * (s.width + 16);
    const double dy = double(index / columns - selected / columns) * (s.height + 16);
    return {s.x + dx, s.y + dy, s.width, s.height};
}

std::optional<QImage> CloseBatch::closeCardSnapshot(int index, const std::optional<QImage>& image)
{
    const bool floating = SwitcherSettings::titleStyle() == QLatin1String("float");
    const screens::Appearance scheme = screens::effectiveAppearance();
    // The scale comes from the panel's screen, then from the main screen, and is 2.0 when neither
    // is known.
    std::optional<double> scale;
    if (const std::optional<screens::Screen> screen = host.panelScreen()) scale = screen->backingScaleFactor;
    if (!scale)
        if (const std::optional<screens::Screen> main = screens::mainScreen()) scale = main->backingScaleFactor;
    const double cardHeight = host.thumbHeight() + (floating ? kFloatCloseCardExtraHeight : kTitledCloseCardExtraHeight);
    // The card as the session's view would build it; the landing's top row stays for the panel.
    const std::optional<int> pruneTopRow = landingPruneTopRow;
    SwitcherCardContent card = host.cardContent(index, scheme);
    landingPruneTopRow = pruneTopRow;
    return SwitcherCloseCardSnapshot::render(std::move(card), image, kCloseCardWidth, cardHeight, !floating, scale.value_or(2.0));
}

// Marks the card as revealed once per window, and only while it is queued. The mark is set before
// the reload so that the reload can see it; updateCloseSelection also reads it to move the
// selection away.
void CloseBatch::revealClosingCard(uint32_t wid)
{
    if (!isQueued(wid) || revealedCloseWindowIDs.contains(wid))
        return;
    revealedCloseWindowIDs.insert(wid);
    host.reloadSwitcherContent(false);
}

// Without a record the end of the effect completes the close at once. With one, the end is only
// noted and the record's finalizing decides what follows; a second call for the same record has no
// effect.
void CloseBatch::handleCloseEffectFinished(const std::shared_ptr<CloseConfirmation>& record, uint32_t wid,
                                                  const std::shared_ptr<SwitcherCloseEffectToken>& token)
{
    CloseTrace::effect(QStringLiteral("finished"), wid, token);
    if (!record) {
        completeQueuedClose(wid);
        return;
    }
    if (record->resolved || record->effectFinished) return;
    record->effectFinished = true;
    // The caller's token argument is a strong reference, so a live token outlasts this reset until
    // the call is over.
    record->effectToken.reset();
    closes.finalizeCloseConfirmation(record);
}

// Counts a skipped effect as finished, so the pump passes over this window from now on. The
// playing entry goes before finalizing, so the pump is no longer held by it.
void CloseBatch::skipCloseEffectForConfirmation(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved || record->effectFinished) return;
    record->effectFinished = true;
    playingCloseEffectIDs.erase(record->windowID);
    closes.finalizeCloseConfirmation(record);
}

void CloseBatch::skipCloseEffect(uint32_t wid)
{
    if (!isQueued(wid)) return;
    // The window leaves the queue but stays among the ghosts, so the tail still takes its card
    // off. The selection is updated after the erase because updateCloseSelection behaves
    // differently once the queue is empty.
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    updateCloseSelection();
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) startNextCloseEffect();
    else startCloseBatchTail(closeBatchLanding());
}

} // namespace velmor
