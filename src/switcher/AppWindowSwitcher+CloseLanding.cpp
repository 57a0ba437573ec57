// How a close ends on the panel: a pending close is cancelled when its window is gone with the
// effect off, lands in the batch when it is gone with the effect on, and times out after 1.5 s when
// no one confirmed it; a window of the batch plays its effect over its card, or skips it. A card
// taken off the panel early comes back when its close fails.

#include "switcher/AppWindowSwitcher.h"

#include "actions/CloseTrace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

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
    // FIXME: least form until the close landing lands: a pruned card is not put back here.
    if (switcherWindow && !selectionFollowsLayout && closeQueue.empty() && pendingCloseWindowIDs.empty())
        reloadSwitcherContent(false);
    if (closeQueue.empty() && playingCloseEffectIDs.empty() && !closeGhostInfo.empty())
        scheduleDeferredShrink(selectionRevealGeneration, closeBatchLanding());
}

void AppWindowSwitcher::landConfirmedClose(uint32_t wid)
{
    const std::optional<size_t> index = cardIndex(wid);
    if (!switcherWindow || !index) return;
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) != closeQueue.end() || closeGhostInfo.contains(wid)) return;
    cancelPendingClose(wid);
    enterCloseBatch(wid, currentWindows[*index]);
    appLog(QStringLiteral("[AppWindowSwitcher] 窗口确认关闭，原位播放关闭特效 wid=%1 剩余pending=%2 队列=%3")
               .arg(wid)
               .arg(closeIDsText(pendingCloseWindowIDs), closeIDsText(closeQueue)));
    startNextCloseEffect();
}

void AppWindowSwitcher::playCloseEffectInPlace(uint32_t wid)
{
    traceEntry(QStringLiteral("playCloseEffectInPlace"), [&] { return ValueDict{{QStringLiteral("wid"), Value(int64_t(wid))}}; });
    if (!switcherWindow || std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end() ||
        playingCloseEffectIDs.contains(wid) || !cardIndex(wid))
        return;
    // FIXME: least form until the close landing lands: the effect is skipped.
    CloseTrace::window(QStringLiteral("effect"), wid, [] {
        return ValueDict{{QStringLiteral("phase"), Value(QStringLiteral("skipped"))},
                         {QStringLiteral("reason"), Value(QStringLiteral("notBuilt"))}};
    });
    if (const std::shared_ptr<CloseConfirmation> record = closeConfirmation(wid)) skipCloseEffectForConfirmation(record);
    else skipCloseEffect(wid);
}

void AppWindowSwitcher::skipCloseEffectForConfirmation(const std::shared_ptr<CloseConfirmation>& record)
{
    if (record->resolved || record->effectFinished) return;
    record->effectFinished = true;
    playingCloseEffectIDs.erase(record->windowID);
    finalizeCloseConfirmation(record);
}

void AppWindowSwitcher::skipCloseEffect(uint32_t wid)
{
    if (std::find(closeQueue.begin(), closeQueue.end(), wid) == closeQueue.end()) return;
    std::erase(closeQueue, wid);
    playingCloseEffectIDs.erase(wid);
    updateCloseSelection();
    if (!closeQueue.empty() || !playingCloseEffectIDs.empty()) startNextCloseEffect();
    else startCloseBatchTail(closeBatchLanding());
}

bool AppWindowSwitcher::restorePrunedCard(uint32_t wid)
{
    const auto it = optimisticallyPrunedCards.find(wid);
    if (it == optimisticallyPrunedCards.end()) return false;
    const PrunedCloseCard pruned = it->second;
    optimisticallyPrunedCards.erase(it);
    const int index = std::min(pruned.index, int(currentWindows.size()));
    currentWindows.insert(currentWindows.begin() + index, pruned.info);
    if (size_t(index) <= currentThumbnails.size())
        currentThumbnails.insert(currentThumbnails.begin() + index, pruned.thumbnail);
    if (currentIndex >= index) ++currentIndex;
    appLog(QStringLiteral("[跨页关窗] 乐观摘除卡关闭失败，回插复原 wid=%1 index=%2").arg(wid).arg(index));
    CloseTrace::window(QStringLiteral("restored"), wid, [index] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
    return true;
}

bool AppWindowSwitcher::dropPrunedCardsOfDeadWindows(uint32_t wid)
{
    const bool pending = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid) !=
                         pendingCloseWindowIDs.end();
    if (!pending || !optimisticallyPrunedCards.contains(wid)) return false;
    cancelPendingClose(wid);
    optimisticallyPrunedCards.erase(wid);
    appLog(QStringLiteral("[跨页关窗] 乐观摘除卡确认死亡，丢弃快照 wid=%1").arg(wid));
    return true;
}

} // namespace velmor
