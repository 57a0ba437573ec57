// How a close ends on the panel: a pending close is cancelled when its window is gone with the
// effect off, lands in the batch when it is gone with the effect on, and times out after 1.5 s when
// no one confirmed it; a window of the batch plays its effect over its card, one at a time, or
// skips it. A card taken off the panel early comes back when its pending close times out.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/SwitcherCloseCardSnapshot.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

// Moves single windows between the pending list, the close batch and their effects. A confirmed
// close goes from landConfirmedClose into the queue, and playCloseEffectInPlace either shows its
// effect or skips it. Both ways part on whether the window has a CloseConfirmation: with a record
// the end of the effect is noted there and the confirmation is finalized, without one the window
// leaves the queue at once. The queue and playingCloseEffectIDs are shared with the batch code and
// must be updated before the next effect is started.
void AppWindowSwitcher::cancelPendingClose(uint32_t wid)
{
    if (const auto it = pendingCloseWorkItems.find(wid); it != pendingCloseWorkItems.end()) {
        if (it->second) it->second->cancel();
        pendingCloseWorkItems.erase(it);
    }
    pendingCloseWorkItemDue.erase(wid);
    const auto it = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid);
    if (it != pendingCloseWindowIDs.end()) pendingCloseWindowIDs.erase(it);
}

// Puts a card taken off early back on the panel when the window outlived its pending close. The
// work item is only forgotten here, and a window no longer in the pending list was settled
// elsewhere, so nothing more is done for it.
void AppWindowSwitcher::handlePendingCloseTimeout(uint32_t wid)
{
    pendingCloseWorkItems.erase(wid);
    pendingCloseWorkItemDue.erase(wid);
    const auto it = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid);
    if (it == pendingCloseWindowIDs.end()) return;
    pendingCloseWindowIDs.erase(it);
    appLog(QStringLiteral("[AppWindowSwitcher] 待确认关闭超时，窗口未真正关闭 wid=%1 剩余pending=%2")
               .arg(wid)
               .arg(closeIDsText(pendingCloseWindowIDs)));
    CloseTrace::window(QStringLiteral("pendingTimeout"), wid);
    restorePrunedCard(wid);
    // The reload waits until no other close is queued or pending and the selection is not
    // following a layout change.
    if (switcherWindow && !selectionFollowsLayout && closeQueue.empty() && pendingCloseWindowIDs.empty())
        reloadSwitcherContent(false);
    // Ghosts can still be waiting here, because continueCloseBatch holds the tail back while
    // closes are pending. With no queue and no effect left, this schedules the shrink that takes
    // them off.
    if (closeQueue.empty() && playingCloseEffectIDs.empty() && !closeGhostInfo.empty())
        scheduleDeferredShrink(selectionRevealGeneration, closeBatchLanding());
}

// Needs the panel and the window's card. A window already queued or kept as a ghost is ignored, so
// a second confirmation can't enter it twice.
void AppWindowSwitcher::landConfirmedClose(uint32_t wid)
{
    const std::optional<size_t> index = cardIndex(wid);
    if (!switcherWindow || !index) return;
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) != closeQueue.end() || closeGhostInfo.contains(wid)) return;
    // The pending close ends before the window joins the batch, so its timeout can't treat a
    // closed window as one that survived.
    cancelPendingClose(wid);
    enterCloseBatch(wid, currentWindows[*index]);
    appLog(QStringLiteral("[AppWindowSwitcher] 窗口确认关闭，原位播放关闭特效 wid=%1 剩余pending=%2 队列=%3")
               .arg(wid)
               .arg(closeIDsText(pendingCloseWindowIDs), closeIDsText(closeQueue)));
    // If another effect is playing this does nothing, and the window waits its turn in the queue.
    startNextCloseEffect();
}

// Gathers the card's place and picture and starts the effect over it. Every missing piece ends in
// a skip, so a window without a usable effect doesn't hold up the ones behind it.
void AppWindowSwitcher::playCloseEffectInPlace(uint32_t wid)
{
    traceEntry(QStringLiteral("playCloseEffectInPlace"), [&] { return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}}; });
    if (!switcherWindow || std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end() ||
        playingCloseEffectIDs.contains(wid))
        return;
    const auto skip = [&](const QString& reason) {
        CloseTrace::effect(QStringLiteral("skipped"), wid, nullptr, reason);
        if (const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid)) skipCloseEffectForConfirmation(record);
        else skipCloseEffect(wid);
    };
    // Its page was turned away: the effect would play out of view. A card taken off with its page
    // at the landing is skipped alike, or the batch would wait for it for ever.
    const std::optional<size_t> index = cardIndex(wid);
    if (!index || silentCloseWindowIDs.contains(wid)) return skip(QStringLiteral("silent"));
    // Marked as playing before the remaining checks. The skip paths take the mark off again, or
    // startNextCloseEffect would stay blocked.
    playingCloseEffectIDs.insert(wid);
    const SwitcherCloseEffectKind kind = closeEffectKindFromSettings();
    if (kind == SwitcherCloseEffectKind::none) return skip(QStringLiteral("none"));
    const SwitcherCloseDirection direction = closeDirectionFromSettings();
    const int cardAt = int(*index);
    // The measured frame is preferred. The estimate stands in when the card has none, and an empty
    // estimate is caught by the size test below.
    const platform::ServerRect rect = closeCardScreenFrame(cardAt).value_or(estimatedCloseCardScreenFrame(cardAt));
    if (rect.width <= 0 || rect.height <= 0) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效缺少卡片位置，跳过 wid=%1").arg(wid));
        return skip(QStringLiteral("noRect"));
    }
    std::optional<QImage> image = liveThumbnailFrames->frame(wid);
    // The live frame wins over the stored thumbnail. The thumbnail list may be shorter than the
    // card list, hence the bounds test.
    if (!image && *index < currentThumbnails.size()) image = currentThumbnails[*index];
    const std::optional<QImage> snapshot = closeCardSnapshot(cardAt, image);
    if (!snapshot) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭特效快照出图失败，跳过 wid=%1").arg(wid));
        return skip(QStringLiteral("noSnapshot"));
    }
    const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid);
    const std::weak_ptr<AppWindowSwitcher*> weak = weakSelf();
    // The effect's end names its effect even when no record keeps the token.
    auto played = std::make_shared<std::weak_ptr<SwitcherCloseEffectToken>>();
    std::shared_ptr<SwitcherCloseEffectToken> token = SwitcherCloseEffect::play(
        *snapshot, kind, direction,
        [weak, wid] {
            if (AppWindowSwitcher* s = alive(weak)) s->revealClosingCard(wid);
        },
        [weak, weakRecord = std::weak_ptr<CloseConfirmation>(record), hadRecord = bool(record), wid, played] {
            AppWindowSwitcher* s = alive(weak);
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

// Turns the card's frame inside the panel, measured from the top, into server coordinates, also
// measured from the top, by way of the screen's upward axis. With a primary height of 1000, a
// panel top at 800 and a card at y 50 of height 100, the result is 1000 - ((800 - 150) + 100) =
// 250.
std::optional<platform::ServerRect> AppWindowSwitcher::closeCardScreenFrame(int index) const
{
    if (!switcherWindow) return std::nullopt;
    const auto it = cardGlobalFrames.find(index);
    if (it == cardGlobalFrames.end() || it->second.width() <= 0 || it->second.height() <= 0) return std::nullopt;
    const QRectF& r = it->second;
    const platform::ScreenRect p = switcherWindow->window().frame();
    const double referenceHeight = screens::primaryMaxY();
    return platform::ServerRect{p.x + r.x(), referenceHeight - ((p.maxY() - r.bottom()) + r.height()), r.width(), r.height()};
}

// Guesses a card's place from the selected card's rectangle and a grid with gaps of 16. A panel
// 700 wide with cards 200 wide fits int(672 / 216) = 3 columns if the cap allows it, so with five
// cards and card 0 selected, card 4 lies one column right and one row down.
platform::ServerRect AppWindowSwitcher::estimatedCloseCardScreenFrame(int index) const
{
    const platform::ServerRect s = selectedThumbScreenRect;
    if (!switcherWindow || s.width <= 0) return {};
    const int n = int(currentWindows.size());
    const double available = switcherWindow->window().frame().width - 44;
    int columns = 0;
    const int fitting = available > 0 ? int((available + 16) / (s.width + 16)) : kMaxEstimatedCloseColumns;
    if (available > 0 && fitting < kMaxEstimatedCloseColumns) columns = std::min(n, fitting);
    else columns = n >= 0 && n < kMaxEstimatedCloseColumns ? n : kMaxEstimatedCloseColumns;
    // At least one column is needed, as the divisions below would fail with zero.
    if (columns < 2) columns = 1;
    const int selected = currentIndex;
    const double dx = double(index % columns - selected % columns) * (s.width + 16);
    const double dy = double(index / columns - selected / columns) * (s.height + 16);
    return {s.x + dx, s.y + dy, s.width, s.height};
}

std::optional<QImage> AppWindowSwitcher::closeCardSnapshot(int index, const std::optional<QImage>& image)
{
    const bool floating = SwitcherSettings::titleStyle() == QLatin1String("float");
    const screens::Appearance scheme = screens::effectiveAppearance();
    std::optional<double> scale;
    if (switcherWindow)
        if (const std::optional<screens::Screen> screen = switcherWindow->window().screen()) scale = screen->backingScaleFactor;
    // The scale comes from the panel's screen, then the main screen, and finally falls back to
    // 2.0.
    if (!scale)
        if (const std::optional<screens::Screen> main = screens::mainScreen()) scale = main->backingScaleFactor;
    const double cardHeight = currentThumbHeight + (floating ? kFloatCloseCardExtraHeight : kTitledCloseCardExtraHeight);
    // The card as the session's view would build it; the landing's top row stays for the panel.
    const std::optional<int> pruneTopRow = landingPruneTopRow;
    SwitcherCardContent card = makeSwitcherView(false).cardContent(index, scheme);
    landingPruneTopRow = pruneTopRow;
    return SwitcherCloseCardSnapshot::render(std::move(card), image, kCloseCardWidth, cardHeight, !floating, scale.value_or(2.0));
}

// Acts once per queued window. The revealed mark is also what allows updateCloseSelection to move
// the selection off this card.
void AppWindowSwitcher::revealClosingCard(uint32_t wid)
{
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end() || revealedCloseWindowIDs.contains(wid))
        return;
    revealedCloseWindowIDs.insert(wid);
    reloadSwitcherContent(false);
}

// Without a record the window leaves the queue now. With one, only the effect's half is noted, and
// a repeated or late call for a settled record changes nothing.
void AppWindowSwitcher::handleCloseEffectFinished(const std::shared_ptr<CloseConfirmation>& record, uint32_t wid,
                                                  const std::shared_ptr<SwitcherCloseEffectToken>& token)
{
    CloseTrace::effect(QStringLiteral("finished"), wid, token);
    if (!record) {
        completeQueuedClose(wid);
        return;
    }
    if (record->resolved || record->effectFinished) return;
    record->effectFinished = true;
    record->effectToken.reset();
    finalizeCloseConfirmation(record);
}

void AppWindowSwitcher::skipCloseEffectForConfirmation(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved || record->effectFinished) return;
    record->effectFinished = true;
    // Clearing the mark before finalizing lets the pump go on to another window.
    playingCloseEffectIDs.erase(record->windowID);
    finalizeCloseConfirmation(record);
}

// The skip for a window without a record. It can call itself through startNextCloseEffect: with
// [7, 9] both silent, 7 goes, then 9, then the tail starts. The recursion ends because each turn
// removes one window.
void AppWindowSwitcher::skipCloseEffect(uint32_t wid)
{
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end()) return;
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    updateCloseSelection();
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) startNextCloseEffect();
    else startCloseBatchTail(closeBatchLanding());
}

} // namespace velmor
