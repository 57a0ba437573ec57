// Two corrections of the cards a panel opened with. Once, when the main loop first goes idle after a
// single-app session opened, the app's windows are loaded again: windows the opening's inventory
// missed get a card, unless the death check finds them to be ordered-out residue. And every second
// the window inventory is asked which of the session's windows became such residue; their cards go.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"

#include "switcher/ThumbnailCapture.h"

#include "inventory/AppWindowMonitor.h"
#include "services/AppLog.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/WindowInventory.h"

#include <QStringList>

#include <algorithm>

namespace velmor {

namespace {

// Corrects the session's card list after opening, by adding windows and by removing them. The
// adding path runs once: idle callback, inventory load, comparison with the cards already there,
// death check, then a reflow with the survivors; the generation and app are checked again after
// each wait. The removing path repeats on a timer: it gathers window identifiers per process,
// looks for residue on the window-server queue, and returns to the main queue to drop the cards.
// Both hold the switcher weakly across queues and change the panel through its reflow part.
template <class Range>
QString listText(const Range& ids)
{
    QStringList parts;
    for (uint32_t wid : ids) parts << QString::number(wid);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Identity is the process identifier; a session without an app, such as a global one, never
// matches.
bool isSameApp(const std::optional<workspace::RunningApplication>& current, const workspace::RunningApplication& app)
{
    return current && current->processIdentifier() == app.processIdentifier();
}

} // namespace

void AppWindowSwitcher::scheduleRepullAfterOpen(const workspace::RunningApplication& app, int generation)
{
    auto weak = weakSelf();
    // Waiting for idle lets the opening finish its own work first. The generation is passed in
    // rather than read inside the callback, so a session opened meanwhile is not mistaken for this
    // one.
    dispatch::onNextIdle([weak, generation, app] {
        if (AppWindowSwitcher* s = alive(weak)) s->repullAfterOpen(generation, app);
    });
}

void AppWindowSwitcher::repullAfterOpen(int generation, const workspace::RunningApplication& app)
{
    // The panel may have been closed or reopened for another app before the loop went idle;
    // loading then would serve nobody.
    if (session().generation() != generation || !isSameApp(session().app(), app)) return;
    auto weak = weakSelf();
    windowInventoryPart->loadAppWindows(
        WindowLoadUse::loadAppWindowsAfterOpen, generation, app, true, nullptr,
        [weak, generation, app](const LoadedWindows& record) {
            if (AppWindowSwitcher* s = alive(weak))
                s->handleRepullAfterOpenResult(record.cards, record.isAuthoritative, generation, app);
        });
}

void AppWindowSwitcher::handleRepullAfterOpenResult(const std::vector<AXWindowInfo>& cards, bool isAuthoritative,
                                                    int generation, const workspace::RunningApplication& app)
{
    // A load that is not authoritative is dropped whole, since its list cannot be relied on to
    // tell which windows the opening missed.
    if (session().generation() != generation || !isAuthoritative || !isSameApp(session().app(), app)) return;
    std::set<uint32_t> previous;
    for (const AXWindowInfo& card : session().cards()) previous.insert(card.windowID);
    std::vector<AXWindowInfo> added;
    std::vector<SkyLight::DeadCandidate> candidates;
    // Duplicates are removed first, so a window listed twice is neither checked nor added twice.
    // Example: the session has 4 and 7 and the load returns 4, 9, 9; only 9 becomes a candidate.
    for (const AXWindowInfo& card : PanelReflow::distinctCards(cards)) {
        if (previous.contains(card.windowID)) continue;
        added.push_back(card);
        candidates.push_back({card.windowID, card.window});
    }
    auto weak = weakSelf();
    SkyLight::preActionDeathCheckAsync(
        std::move(candidates), app.processIdentifier(),
        [weak, generation, app, added, previous](std::set<uint32_t> dead) {
            if (weak.expired()) return;
            // The check answers asynchronously, so the session is touched only after hopping to
            // the main queue, where the weak reference is resolved again.
            dispatch::main().async([weak, generation, app, added, previous, dead = std::move(dead)] {
                if (AppWindowSwitcher* s = alive(weak)) s->applyRepullAfterOpen(generation, app, added, dead, previous);
            });
        });
}

void AppWindowSwitcher::applyRepullAfterOpen(int generation, const workspace::RunningApplication& app,
                                             const std::vector<AXWindowInfo>& added, const std::set<uint32_t>& dead,
                                             const std::set<uint32_t>& previous)
{
    // The death check took time as well, so the session is verified once more before its cards
    // change.
    if (session().generation() != generation || !isSameApp(session().app(), app)) return;
    const int32_t pid = app.processIdentifier();
    std::vector<AXWindowInfo> survivors;
    for (const AXWindowInfo& card : added)
        if (!dead.contains(card.windowID)) survivors.push_back(card);
    if (!dead.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉剔除 ordered-out 死窗 pid=%1 剔除=%2").arg(pid).arg(listText(dead)));
    // Comes after the log of removed windows, so a reload that found nothing but residue is still
    // recorded although the panel stays as it is.
    if (survivors.empty()) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉补卡 pid=%1 新增=%2 原卡片数=%3")
               .arg(pid)
               .arg(listText(windowIDs(survivors)))
               .arg(session().cards().size()));
    // The old order and the presence of a panel are noted before the reflow, because the trace at
    // the end describes the change from that state.
    const std::vector<uint32_t> before = windowIDs(session().cards());
    const bool reflow = switcherWindow() != nullptr;
    // A window listed meanwhile by another path keeps its one card.
    panelReflowPart->reflowPanelAfterRepullOpen(survivors);
    // The set passed here dates from before the additions, so the new cards are not in it.
    thumbnailCapturePart->captureMissingThumbnails(previous);
    panelReflowPart->traceRefresh(QStringLiteral("repullAfterOpen"), before, reflow);
}

// --- The stuck-window recheck ---

void AppWindowSwitcher::startStuckWindowRecheckTimer()
{
    // The old timer is destroyed before the new one is made, so a second start never leaves two
    // running.
    stuckWindowRecheckTimer.reset();
    auto weak = weakSelf();
    stuckWindowRecheckTimer = std::make_unique<dispatch::Timer>(kStuckWindowRecheckInterval, true, [weak](dispatch::Timer&) {
        if (AppWindowSwitcher* s = alive(weak)) s->recheckStuckWindows();
    });
}

// Gathers the identifiers to examine and leaves the examination to the window-server queue. A
// single-app session contributes its own app, a global one the observed apps; apps with no windows
// are left out, and if none remain no work is queued.
void AppWindowSwitcher::recheckStuckWindows()
{
    if (!switcherWindow() || session().cards().empty()) return;
    std::map<int32_t, std::set<uint32_t>> windowsByPID;
    const AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (!session().isGlobal()) {
        if (session().app()) {
            const std::vector<uint32_t> ids = monitor.orderedWindowIDs(*session().app());
            if (!ids.empty()) windowsByPID[session().app()->processIdentifier()] = {ids.begin(), ids.end()};
        }
    } else {
        for (const auto& [pid, observed] : monitor.observedApps())
            if (!observed.orderedWindowIDs.empty())
                windowsByPID[pid] = {observed.orderedWindowIDs.begin(), observed.orderedWindowIDs.end()};
    }
    if (windowsByPID.empty()) return;
    auto weak = weakSelf();
    // The map is captured by value, so the queue works on its own copy and does not touch the
    // session or the monitor.
    SkyLight::cgsQueue().async([weak, windowsByPID] { collectOrderedOutResidue(windowsByPID, weak); });
}

void AppWindowSwitcher::collectOrderedOutResidue(const std::map<int32_t, std::set<uint32_t>>& windowsByPID,
                                                 const std::weak_ptr<AppWindowSwitcher*>& weak)
{
    // Already on the window-server queue: the snapshot is taken here, not synchronously on it.
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::makeGlobalWindowSnapshot();
    std::set<uint32_t> dead;
    for (const auto& [pid, windows] : windowsByPID) {
        const std::set<uint32_t> residue =
            SkyLight::orderedOutResidueWindows(pid, windows, snapshot ? &*snapshot : nullptr);
        dead.insert(residue.begin(), residue.end());
    }
    if (dead.empty()) return;
    dispatch::main().async([weak, dead] {
        if (AppWindowSwitcher* s = alive(weak)) s->dropDeadCards(dead);
    });
}

void AppWindowSwitcher::dropDeadCards(const std::set<uint32_t>& dead)
{
    if (!switcherWindow()) return;
    // Works on copies, so the session stays untouched if it turns out that nothing, or everything,
    // would go.
    std::vector<AXWindowInfo> windows = session().cards();
    std::vector<std::optional<QImage>> thumbnails = session().thumbnails();
    bool any = false;
    // Runs backwards so that erasing does not shift the positions still to be visited. With cards
    // 4, 7, 9 and 7 dead, index 1 is erased after index 2 was already looked at. The picture at
    // the same index goes too, if the shorter list reaches that far.
    for (size_t i = windows.size(); i-- > 0;) {
        if (!dead.contains(windows[i].windowID)) continue;
        any = true;
        windows.erase(windows.begin() + ptrdiff_t(i));
        if (i < thumbnails.size()) thumbnails.erase(thumbnails.begin() + ptrdiff_t(i));
    }
    // When every card is found dead the cards stay: an empty panel helps nobody.
    if (!any || windows.empty()) return;
    // Read before the replacement, while the index still points into the old list.
    const std::optional<uint32_t> preferred = selectedWindowID();
    appLog(QStringLiteral("[AppWindowSwitcher] 会话期摘除离屏僵死卡 摘除=%1 剩余=%2").arg(listText(dead)).arg(windows.size()));
    const std::vector<uint32_t> before = windowIDs(session().cards());
    panelReflowPart->reflowPanelAfterDeadCardRemoval([&] {
        session().replaceCards(std::move(windows), std::move(thumbnails));
        const auto it = preferred ? std::find_if(session().cards().begin(), session().cards().end(),
                                                 [&](const AXWindowInfo& card) { return card.windowID == *preferred; })
                                  : session().cards().end();
        // The highlight follows its window to the new position. If that window was itself removed,
        // the index is kept but capped at the last card: index 2 with two cards left becomes 1.
        // The list is not empty here, so the cap is at least 0.
        if (it != session().cards().end()) session().select(int(it - session().cards().begin()));
        else session().select(std::min(session().selectedIndex(), int(session().cards().size()) - 1));
    });
    panelReflowPart->traceRefresh(QStringLiteral("recheck"), before, true);
}

} // namespace velmor
