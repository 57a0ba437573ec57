// A close the user asked for whose window is now known to be gone: its pending request ends, and
// the card leaves the panel.
//
// FIXME: least form of the landing. The card is removed without a close effect; the window actions
// play the effect in place first.

#include "switcher/AppWindowSwitcher.h"

#include "services/AppLog.h"

#include <algorithm>

namespace velmor {

void AppWindowSwitcher::cancelPendingClose(uint32_t wid)
{
    if (const auto it = pendingCloseWorkItems.find(wid); it != pendingCloseWorkItems.end()) {
        if (it->second) it->second->cancel();
        pendingCloseWorkItems.erase(it);
    }
    const auto it = std::find(pendingCloseWindowIDs.begin(), pendingCloseWindowIDs.end(), wid);
    if (it != pendingCloseWindowIDs.end()) pendingCloseWindowIDs.erase(it);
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

void AppWindowSwitcher::landConfirmedClose(uint32_t wid)
{
    cancelPendingClose(wid);
    removeClosedCard(wid);
}

} // namespace velmor
