// Closes in a row across the panel's pages: after each close request the highlight moves to the
// next card that is not closing; when that card lies on another page, the panel turns the page
// (pinned by a request id) and the effects of the closing cards on the pages left are silenced.
// When the turn lands, pages made only of closing cards are taken off at once; a card taken off
// before its close was confirmed comes back at its place when the close fails, and is forgotten
// when its window is seen dead. A turn whose landing never comes does not hold the batch: a second
// after the request it is given up. Main thread.

#include "switcher/CloseBatch.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher/CloseBatchHost.h"
#include "switcher/CloseConfirmation.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// For `requested` the from and to are page numbers; for `landed` and `ignored` the callers pass
// top rows. A phase without them leaves the fields out of the trace.
void tracePageTurn(const QString& phase, int id, std::optional<int> from = std::nullopt, std::optional<int> to = std::nullopt)
{
    CloseTrace::shared().trace(QStringLiteral("pageTurn"), [&] {
        ValueDict fields{{QStringLiteral("phase"), Value(phase)}, {QStringLiteral("id"), Value(id)}};
        if (from) fields[QStringLiteral("from")] = Value(*from);
        if (to) fields[QStringLiteral("to")] = Value(*to);
        return fields;
    });
}

// The upper page is excluded: from 0 with upper 2 gives "[0, 1]", and an upper not above from
// gives "[]".
QString pageListText(int from, int upper)
{
    QStringList parts;
    for (int p = from; p < upper; ++p) parts << QString::number(p);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The pages a turn leaves behind: forwards up to the new page, backwards from the old page to the end.
int pagesLeftUpperBound(int oldPage, int newPage, int pageCount)
{
    // The bound is exclusive. Going from page 0 to 2 gives 2, so pages 0 and 1 are left; going
    // back from page 2 to 0 of 4 gives 4, so pages 2 and 3 are. The max keeps the old page in the
    // range even when the page count is smaller than expected.
    return newPage > oldPage ? newPage : std::max(oldPage + 1, pageCount);
}

bool containsCloseWindow(const std::vector<uint32_t>& wids, uint32_t wid)
{
    return std::find(wids.begin(), wids.end(), wid) != wids.end();
}

} // namespace

// None when the session no longer lists the card, for example after a prune; callers must not take
// that for page 0.
std::optional<int> CloseBatch::pageOfCard(uint32_t wid, const SwitcherPageLayout& pages) const
{
    const std::optional<size_t> index = host.cardIndex(wid);
    if (!index) return std::nullopt;
    return pageOfIndex(int(*index), pages);
}

int CloseBatch::pageOfIndex(int index, const SwitcherPageLayout& pages)
{
    // The row comes first, then its page: index 13 with 5 columns and 2 rows per page is row 2, so
    // page 1. Both divisors are held at 1 or more because a layout may hold zeros.
    return (index / std::max(pages.columns, 1)) / std::max(pages.rowsPerPage, 1);
}

// --- The highlight after a request ---

void CloseBatch::advanceSelectionAfterCloseRequest(int targetIndex)
{
    const int n = int(host.cards().size());
    const std::set<uint32_t> closing = closingWindowIDs();
    // Taken once, so that the old and the new page are measured with the same layout.
    const SwitcherPageLayout pages = host.pageLayout();
    const int oldPage = pages.columns < 1 ? 0 : pageOfIndex(targetIndex, pages);
    std::optional<int> next;
    // Searches forwards and wraps round to the first card: with 4 cards and target 3 the order is
    // 0, 1, 2, 3. The target itself comes last, so it is picked only when it does not count as
    // closing and all others do. With no cards the loop never runs, which also keeps the modulo
    // from dividing by zero.
    for (int k = 1; k <= n && !next; ++k) {
        const int i = (targetIndex + k) % n;
        if (!closing.contains(host.cards()[size_t(i)].windowID)) next = i;
    }
    // Every card is closing, so the highlight stays where it is and only the content is redrawn.
    if (!next) {
        host.reloadSwitcherContent(false);
        return;
    }
    host.setSelectedIndex(*next);
    const int newPage = pageOfIndex(*next, pages);
    if (newPage == oldPage) {
        host.reloadSwitcherContent(false);
        return;
    }
    isClosePageTurnInFlight = true;
    closeBatchDidPageTurn = true;
    // The first row of the new page: page 2 with 3 rows per page starts at row 6.
    forcedCloseTopRow = newPage * std::max(pages.rowsPerPage, 1);
    const int request = ++closePageTurnRequestSerial;
    // One id in two roles: pending until the turn reports its start, active until it lands or
    // times out. A newer request overwrites both, so reports of the older turn no longer match and
    // are turned away.
    pendingClosePageTurnRequestID = request;
    activeClosePageTurnRequestID = request;
    armClosePageTurnLandingTimeout(request);
    tracePageTurn(QStringLiteral("requested"), request, oldPage, newPage);
    if (pages.columns >= 1) silenceClosesOnPagesLeft(oldPage, pagesLeftUpperBound(oldPage, newPage, pages.pageCount), pages);
    appLog(QStringLiteral("[AppWindowSwitcher] 连关跨页自动跳页 newIndex=%1 newPage=%2 静默wid=%3")
               .arg(*next)
               .arg(newPage)
               .arg(closeIDsText(silentCloseWindowIDs)));
    host.reloadSwitcherContent(false);
    host.updatePageDots();
}

// Marks the closes on the pages from `fromPage` up to but without `upperPage` as silent and ends
// their effects early. A close whose effect was still outstanding is finalized here, since nothing
// else will report that effect as finished.
void CloseBatch::silenceClosesOnPagesLeft(int fromPage, int upperPage, const SwitcherPageLayout& pages)
{
    // The ids are gathered first, so the loop does not walk the closer's list or the ghost map
    // while finalizing may change them. A window found in both comes up twice; the second pass
    // finds its token cleared and its effect finished, and does not finalize again.
    std::vector<uint32_t> candidates = closes.pendingCloseWindowIDs();
    for (const auto& [wid, card] : closeGhostInfo) candidates.push_back(wid);
    for (uint32_t wid : candidates) {
        const std::optional<int> page = pageOfCard(wid, pages);
        if (!page || *page < fromPage || *page >= upperPage) continue;
        silentCloseWindowIDs.insert(wid);
        const std::shared_ptr<CloseConfirmation> record = closes.closeConfirmation(wid);
        if (!record) continue;
        if (record->effectToken) CloseTrace::effect(QStringLiteral("cancelled"), wid, record->effectToken);
        SwitcherCloseEffect::cancel(record->effectToken);
        record->effectToken.reset();
        // A window leaves the playing set when its effect is cut off and counts as revealed from
        // then on; one that was not playing is not added.
        if (playingCloseEffectIDs.erase(wid) > 0) revealedCloseWindowIDs.insert(wid);
        if (!record->effectFinished) {
            // Set before the call, so the confirmation is finalized with its effect already
            // counted as done.
            record->effectFinished = true;
            closes.finalizeCloseConfirmation(record);
        }
    }
}

// --- Start, landing and its time-out ---

bool CloseBatch::handleClosePageTurnStarted(int requestID)
{
    // A start counts once: it clears the pending id, so a repeated start for the same request
    // returns false, as does one for a superseded turn. The active id stays, because the landing
    // is matched against it.
    if (activeClosePageTurnRequestID != requestID || pendingClosePageTurnRequestID != requestID) return false;
    pendingClosePageTurnRequestID.reset();
    tracePageTurn(QStringLiteral("started"), requestID);
    return true;
}

void CloseBatch::armClosePageTurnLandingTimeout(int requestID)
{
    // Only the latest request is timed; the wait for a superseded turn must not run on beside the
    // new one.
    cancelClosePageTurnLandingTimeout();
    closePageTurnLandingTimeoutWorkItem = dispatch::WorkItem::create([weak = weakSelf(), requestID] {
        if (CloseBatch* s = alive(weak)) s->handleClosePageTurnLandingTimeout(requestID);
    });
    closePageTurnLandingDue = dispatch::uptime() + kClosePageTurnLandingTimeout;
    dispatch::main().asyncAfter(kClosePageTurnLandingTimeout, closePageTurnLandingTimeoutWorkItem);
}

void CloseBatch::cancelClosePageTurnLandingTimeout()
{
    if (closePageTurnLandingTimeoutWorkItem) closePageTurnLandingTimeoutWorkItem->cancel();
    closePageTurnLandingTimeoutWorkItem.reset();
    closePageTurnLandingDue.reset();
}

void CloseBatch::handleClosePageTurnLandingTimeout(int requestID)
{
    closePageTurnLandingTimeoutWorkItem.reset();
    closePageTurnLandingDue.reset();
    // The request has landed or been replaced in the meantime, so there is nothing to give up.
    if (activeClosePageTurnRequestID != requestID) return;
    // The grid may leave a superseded pinned turn marked running and never report it: the batch
    // goes on without the prune rather than waiting for it.
    appLog(QStringLiteral("[跨页关窗] 翻页落地超时，不剪枝继续收口 request=%1").arg(requestID));
    tracePageTurn(QStringLiteral("timedOut"), requestID);
    // With the active id gone, a landing that arrives after this is ignored and cannot prune or
    // continue the batch a second time.
    pendingClosePageTurnRequestID.reset();
    activeClosePageTurnRequestID.reset();
    isClosePageTurnInFlight = false;
    continueCloseBatch();
}

void CloseBatch::handleClosePageTurnLanded(int requestID, int sourceTopRow, int landedTopRow)
{
    // An empty active id differs from any request too, so this also catches a landing after the
    // time-out.
    if (activeClosePageTurnRequestID != requestID) {
        appLog(QStringLiteral("[跨页关窗] 忽略旧翻页落地 request=%1 active=%2")
                   .arg(requestID)
                   .arg(activeClosePageTurnRequestID ? QString::number(*activeClosePageTurnRequestID)
                                                     : QStringLiteral("nil")));
        tracePageTurn(QStringLiteral("ignored"), requestID, sourceTopRow, landedTopRow);
        return;
    }
    activeClosePageTurnRequestID.reset();
    // The turn is marked over and its time-out cancelled before the batch continues, and the prune
    // comes first so that the batch goes on with the shortened card list.
    isClosePageTurnInFlight = false;
    cancelClosePageTurnLandingTimeout();
    tracePageTurn(QStringLiteral("landed"), requestID, sourceTopRow, landedTopRow);
    pruneClosingPagesAfterTurn(sourceTopRow, landedTopRow);
    continueCloseBatch();
}

// Takes off the pages left behind, all or none. With 4 columns, 2 rows and 20 cards, a turn from
// top row 0 to 2 leaves page 0; if cards 0 to 7 are all closing they go, and the landed page moves
// up to top row 0.
void CloseBatch::pruneClosingPagesAfterTurn(int sourceTopRow, int landedTopRow)
{
    const SwitcherPageLayout pages = host.pageLayout();
    const int columns = std::max(pages.columns, 1);
    const int rows = std::max(pages.rowsPerPage, 1);
    const int perPage = columns * rows;
    const int sourcePage = sourceTopRow / rows;
    const int landedPage = landedTopRow / rows;
    if (sourcePage == landedPage) return;
    const int upper = pagesLeftUpperBound(sourcePage, landedPage, pages.pageCount);
    std::set<uint32_t> prunable = closingWindowIDs();
    // A close still in its hidden preflight does not count as closing here, so its card keeps the
    // whole page from being pruned.
    for (uint32_t wid : closes.hiddenClosePreflightWindowIDs()) prunable.erase(wid);
    const std::vector<AXWindowInfo>& cards = host.cards();
    const std::vector<uint32_t>& pending = closes.pendingCloseWindowIDs();
    const int n = int(cards.size());
    std::set<uint32_t> collected;
    for (int p = sourcePage; p < upper; ++p) {
        const int first = p * perPage;
        if (first >= n) break;
        // The last page may be partly filled: with 7 cards and 6 per page, page 1 covers index 6
        // alone.
        const int end = std::min((p + 1) * perPage, n);
        const bool whole = std::all_of(cards.begin() + first, cards.begin() + end,
                                       [&](const AXWindowInfo& card) { return prunable.contains(card.windowID); });
        // One surviving card ends the whole prune, and pages already collected stay as well.
        // Removing only part of the range would shift the remaining cards across page borders.
        if (!whole) {
            appLog(QStringLiteral("[跨页关窗] 落位剪枝跳过 page=%1：旧页残留存活卡，留待队尾收缩").arg(p));
            return;
        }
        for (int i = first; i < end; ++i) collected.insert(cards[size_t(i)].windowID);
    }
    if (collected.empty()) return;
    appLog(QStringLiteral("[跨页关窗] 落位剪枝 sourcePage=%1 targetPage=%2 pages=%3 摘除=%4")
               .arg(sourcePage)
               .arg(landedPage)
               .arg(pageListText(sourcePage, upper), closeIDsText(collected)));

    int beforeSelection = 0;
    std::vector<AXWindowInfo> keptCards;
    std::vector<std::optional<QImage>> keptThumbnails;
    const int selectedBefore = host.selectedIndex();
    const std::vector<std::optional<QImage>>& thumbnails = host.thumbnails();
    for (int i = 0; i < n; ++i) {
        const AXWindowInfo& card = cards[size_t(i)];
        // The picture list may be shorter than the card list; a missing picture becomes an empty
        // entry, so both kept lists stay equally long.
        const std::optional<QImage> thumbnail = size_t(i) < thumbnails.size() ? thumbnails[size_t(i)] : std::nullopt;
        if (!collected.contains(card.windowID)) {
            keptCards.push_back(card);
            keptThumbnails.push_back(thumbnail);
            continue;
        }
        if (i < selectedBefore) ++beforeSelection;
        // Only a card whose close is still pending or has a confirmation record leaves a snapshot,
        // as only that close may yet fail. The stored index is the card's place in the list before
        // the prune.
        if (containsCloseWindow(pending, card.windowID) || closes.closeConfirmation(card.windowID))
            optimisticallyPrunedCards[card.windowID] = PrunedCloseCard{i, card, thumbnail};
    }
    // The cards are gone from the panel, so their ghost and effect marks go too. The close queue
    // is left as it is.
    for (uint32_t wid : collected) {
        closeGhostInfo.erase(wid);
        revealedCloseWindowIDs.erase(wid);
        silentCloseWindowIDs.erase(wid);
        playingCloseEffectIDs.erase(wid);
    }
    // Only pages removed ahead of the landed one shift it. Forwards from page 0 to 1 that is
    // min(1, 1) - 0 = 1 page; backwards from page 2 to 0 it is min(3, 0) - 2, held at 0, so the
    // top row stays.
    const int prunedBeforeLanding = std::max(0, std::min(upper, landedPage) - sourcePage);
    const int topRow = std::max(0, landedTopRow - prunedBeforeLanding * rows);
    forcedCloseTopRow = topRow;
    landingPruneTopRow = topRow;
    // The highlight moves back by the number of cards removed before it: index 8 with 8 removed
    // becomes 0. It is then held within the kept cards, or at 0 when none are left.
    int selected = std::max(0, selectedBefore - beforeSelection);
    if (selected >= int(keptCards.size())) selected = keptCards.empty() ? 0 : int(keptCards.size()) - 1;
    host.replaceCards(std::move(keptCards), std::move(keptThumbnails), selected);
    CloseTrace::shared().trace(QStringLiteral("prune"), [&] {
        platform::ValueArray wids;
        for (uint32_t wid : collected) wids.push_back(Value(int64_t(wid)));
        return ValueDict{{QStringLiteral("wids"), Value(wids)}, {QStringLiteral("topRow"), Value(topRow)}};
    });
    host.reloadSwitcherContent(false);
}

// --- Pruned cards ---

bool CloseBatch::restorePrunedCard(uint32_t wid)
{
    const auto it = optimisticallyPrunedCards.find(wid);
    if (it == optimisticallyPrunedCards.end()) return false;
    // Copied, because erasing the entry ends the life of what the iterator points to.
    const PrunedCloseCard pruned = it->second;
    optimisticallyPrunedCards.erase(it);
    std::vector<AXWindowInfo> cards = host.cards();
    std::vector<std::optional<QImage>> thumbnails = host.thumbnails();
    // The index dates from the longer list before the prune, so it is held at the present end:
    // index 9 with 5 cards inserts at 5.
    const int index = std::min(pruned.index, int(cards.size()));
    cards.insert(cards.begin() + index, pruned.info);
    // A picture list that does not reach the index is left alone, since inserting beyond its end
    // is undefined.
    if (size_t(index) <= thumbnails.size()) thumbnails.insert(thumbnails.begin() + index, pruned.thumbnail);
    const int selected = host.selectedIndex();
    // A card put in at or before the highlight pushes it one on: with the highlight at 3, index 2
    // makes it 4, while index 5 leaves it at 3.
    host.replaceCards(std::move(cards), std::move(thumbnails), selected >= index ? selected + 1 : selected);
    appLog(QStringLiteral("[跨页关窗] 乐观摘除卡关闭失败，回插复原 wid=%1 index=%2").arg(wid).arg(index));
    CloseTrace::window(QStringLiteral("restored"), wid, [index] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
    return true;
}

bool CloseBatch::dropPrunedCardsOfDeadWindows(uint32_t wid)
{
    // Both must hold, a pending close and a pruned card; otherwise nothing changes and the caller
    // gets false.
    if (!containsCloseWindow(closes.pendingCloseWindowIDs(), wid) || !optimisticallyPrunedCards.contains(wid)) return false;
    // Its pending registration goes with its time-out.
    closes.cancelPendingClose(wid);
    std::erase(closeQueue, wid);
    // Without the snapshot a later `restorePrunedCard` for this window finds nothing and returns
    // false, so the dead window's card cannot come back.
    optimisticallyPrunedCards.erase(wid);
    appLog(QStringLiteral("[跨页关窗] 乐观摘除卡确认死亡，丢弃快照 wid=%1").arg(wid));
    CloseTrace::window(QStringLiteral("dropped"), wid);
    return true;
}

} // namespace velmor
