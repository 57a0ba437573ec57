// Moving the highlight one card, past the cards busy closing; the trigger keys repeat it while the
// trigger is held.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/ThumbnailCapture.h"

#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"


namespace velmor {

using platform::Value;
using platform::ValueDict;

// Finds the next card that is not closing, wrapping round at both ends, and makes it the selection
// on the main thread. The walk starts from the pending navigation window if there is one,
// otherwise from the selected card. Whether pictures must be preloaded is decided against the old
// selection, so that happens before the new one is stored; reload, trace and preload follow.
void AppWindowSwitcher::moveSelection(int direction)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, direction] {
            if (AppWindowSwitcher* s = alive(weak)) s->moveSelection(direction);
        });
        return;
    }
    traceEntry(QStringLiteral("moveSelection"),
               [&] { return ValueDict{{QStringLiteral("direction"), Value(direction)}}; });
    const int n = int(session().cards().size());
    if (n == 0) return;
    const std::set<uint32_t> busy = closingWindowIDs();

    int start = session().selectedIndex();
    // A pending window that has lost its card is forgotten, and the walk falls back to the
    // selected index.
    if (session().pendingNavigationWindowID()) {
        auto it = std::find_if(session().cards().begin(), session().cards().end(),
                               [&](const AXWindowInfo& card) { return card.windowID == *session().pendingNavigationWindowID(); });
        if (it != session().cards().end()) start = int(it - session().cards().begin());
        else session().setPendingNavigation(std::nullopt);
    }
    int candidate = start;
    for (int step = 0; step < n; ++step) {
        // The double remainder keeps the index in range for negative steps, as C++ gives -1 % 5 =
        // -1: from 0 with direction -1 and 5 cards, (-1 + 5) % 5 = 4.
        candidate = (((candidate + direction) % n) + n) % n;
        if (!busy.contains(session().cards()[size_t(candidate)].windowID)) break;
    }
    // Every card is closing: nothing is left to highlight.
    if (busy.contains(session().cards()[size_t(candidate)].windowID)) return;

    if (candidate != start && split().isPopupOpen()) {
        split().closeSplitLayoutPopup(true);
        appLog(QStringLiteral("[AppWindowSwitcher] 高亮切换关闭分屏弹窗 index=%1").arg(candidate));
    }

    const int perPage = std::max(1, panelWindows().pageLayout().cardsPerPage);
    session().setNavigatesForward(direction > 0);
    const int from = session().selectedIndex();
    bool preload = false;
    // Integer division gives the page: with 4 cards per page, moving from 3 to 4 goes from page 0
    // to page 1, and slots 4 to 7 are searched for a missing picture, as far as the list reaches.
    if (candidate / perPage != session().selectedIndex() / perPage) {
        const int count = int(session().thumbnails().size());
        const int s = std::min(count, (candidate / perPage) * perPage);
        const int e = std::min(count, s + perPage);
        for (int i = s; i < e; ++i)
            if (!session().thumbnails()[size_t(i)]) preload = true;
    } else {
        preload = session().pendingNavigationWindowID().has_value();
    }
    // Cleared only now, because the preload decision above still reads it.
    session().setPendingNavigation(std::nullopt);
    session().select(candidate);
    panelContent().reloadSwitcherContent(false);
    if (sessionTrace)
        sessionTrace(SwitcherSessionEvent::moved, ValueDict{{QStringLiteral("from"), Value(from)},
                                                    {QStringLiteral("to"), Value(candidate)},
                                                    {QStringLiteral("direction"), Value(direction)},
                                                    {QStringLiteral("page"), Value(candidate / perPage)}});
    if (preload) thumbnailCapture().startTargetQualityPreload(candidate);
}

} // namespace velmor
