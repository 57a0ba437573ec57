// Two corrections of the cards a panel opened with. Once, when the main loop first goes idle after a
// single-app session opened, the app's windows are loaded again: windows the opening's inventory
// missed get a card, unless the death check finds them to be ordered-out residue. And every second
// the window inventory is asked which of the session's windows became such residue; their cards go.

#include "switcher/LiveRefresh.h"

#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "services/AppLog.h"
#include "switcher/LiveRefreshHost.h"
#include "switcher/LoadedWindows.h"
#include "switcher/PanelReflow.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/WindowInventory.h"
#include "switcher/OpenSession.h"

#include <QStringList>

#include <algorithm>

namespace velmor {

namespace {

// Prints the ids in the order the range yields them, so a set comes out ascending: {7, 3} gives
// "[3, 7]". An empty range gives "[]".
template <class Range>
QString listText(const Range& ids)
{
    QStringList parts;
    for (uint32_t wid : ids) parts << QString::number(wid);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// The generation and the app are copied into the idle step, which can therefore tell later whether
// the session it was scheduled for is still the open one.
void LiveRefresh::scheduleRepullAfterOpen(const workspace::RunningApplication& app, int generation)
{
    Weak weak = self;
    dispatch::onNextIdle([weak, generation, app] {
        if (LiveRefresh* r = alive(weak)) r->repullAfterOpen(generation, app);
    });
}

void LiveRefresh::repullAfterOpen(int generation, const workspace::RunningApplication& app)
{
    // Between scheduling and idle the session may have ended or been replaced. Both the generation
    // and the app must still match, else nothing is loaded.
    if (session.generation() != generation || !isSessionApp(app)) return;
    Weak weak = self;
    host.windowInventory().loadAppWindows(
        WindowLoadUse::loadAppWindowsAfterOpen, generation, app, true, nullptr,
        [weak, generation, app](const LoadedWindows& record) {
            if (LiveRefresh* r = alive(weak))
                r->handleRepullAfterOpenResult(record.cards, record.isAuthoritative, generation, app);
        });
}

void LiveRefresh::handleRepullAfterOpenResult(const std::vector<AXWindowInfo>& cards, bool isAuthoritative,
                                              int generation, const workspace::RunningApplication& app)
{
    // The load may answer after the session changed, so the checks are made again. A list that is
    // not authoritative is dropped, because its extra windows cannot be relied on.
    if (session.generation() != generation || !isAuthoritative || !isSessionApp(app)) return;
    std::set<uint32_t> previous;
    for (const AXWindowInfo& card : session.cards()) previous.insert(card.windowID);
    std::vector<AXWindowInfo> added;
    std::vector<SkyLight::DeadCandidate> candidates;
    // Only windows without a card go on: with cards 11 and 12 and a loaded list of 11, 12 and 15,
    // just 15 is kept. Cards missing from the loaded list are not removed here.
    for (const AXWindowInfo& card : PanelReflow::distinctCards(cards)) {
        if (previous.contains(card.windowID)) continue;
        added.push_back(card);
        candidates.push_back({card.windowID, card.window});
    }
    Weak weak = self;
    // The candidates are moved into the check, while the cards themselves travel in the callback
    // and are matched with the verdict by window id. With nothing added the check still runs, and
    // applyRepullAfterOpen then ends without a change.
    SkyLight::preActionDeathCheckAsync(
        std::move(candidates), app.processIdentifier(),
        [weak, generation, app, added, previous](std::set<uint32_t> dead) {
            // This only spares a needless hop to main. The part itself is looked up again there,
            // because it can go between the two steps.
            if (weak.expired()) return;
            dispatch::main().async([weak, generation, app, added, previous, dead = std::move(dead)] {
                if (LiveRefresh* r = alive(weak)) r->applyRepullAfterOpen(generation, app, added, dead, previous);
            });
        });
}

void LiveRefresh::applyRepullAfterOpen(int generation, const workspace::RunningApplication& app,
                                       const std::vector<AXWindowInfo>& added, const std::set<uint32_t>& dead,
                                       const std::set<uint32_t>& previous)
{
    // The death check and the hop to main took time as well, so the session is verified once more
    // before its cards are touched.
    if (session.generation() != generation || !isSessionApp(app)) return;
    const int32_t pid = app.processIdentifier();
    std::vector<AXWindowInfo> survivors;
    for (const AXWindowInfo& card : added)
        if (!dead.contains(card.windowID)) survivors.push_back(card);
    // Logged before the early return below, so the removal is on record even when no window
    // survives.
    if (!dead.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉剔除 ordered-out 死窗 pid=%1 剔除=%2").arg(pid).arg(listText(dead)));
    if (survivors.empty()) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 开窗后补拉补卡 pid=%1 新增=%2 原卡片数=%3")
               .arg(pid)
               .arg(listText(PanelReflow::windowIDs(survivors)))
               .arg(session.cards().size()));
    // The ids and the panel's presence are read before the reflow, since the trace compares
    // against the state the cards had until now.
    const std::vector<uint32_t> before = PanelReflow::windowIDs(session.cards());
    const bool reflow = host.hasPanel();
    // A window listed meanwhile by another path keeps its one card.
    host.reflow().reflowPanelAfterRepullOpen(survivors);
    // These are the ids that had a card when the load answered. The windows just added are not
    // among them.
    host.thumbnailCapture().captureMissingThumbnails(previous);
    host.reflow().traceRefresh(QStringLiteral("repullAfterOpen"), before, reflow);
}

// --- The stuck-window recheck ---

void LiveRefresh::startStuckWindowRecheckTimer()
{
    // The old timer goes before the new one is made, so the part holds one recheck timer at most.
    stuckWindowRecheckTimer.reset();
    Weak weak = self;
    stuckWindowRecheckTimer = std::make_unique<dispatch::Timer>(kStuckWindowRecheckInterval, true, [weak](dispatch::Timer&) {
        if (LiveRefresh* r = alive(weak)) r->recheckStuckWindows();
    });
}

void LiveRefresh::stopStuckWindowRecheckTimer() { stuckWindowRecheckTimer.reset(); }

void LiveRefresh::recheckStuckWindows()
{
    if (!host.hasPanel() || session.cards().empty()) return;
    // The windows come from the window monitor, not from the cards. The result can therefore name
    // windows that have no card, and dropDeadCards passes over those.
    std::map<int32_t, std::set<uint32_t>> windowsByPID;
    const AppWindowMonitor& monitor = AppWindowMonitor::shared();
    // A single-app session asks about its own app only, an all-apps session about each app the
    // monitor observes. Apps without windows are left out, so an empty map means there is nothing
    // to ask.
    if (!session.isGlobal()) {
        if (const std::optional<workspace::RunningApplication>& app = session.app()) {
            const std::vector<uint32_t> ids = monitor.orderedWindowIDs(*app);
            if (!ids.empty()) windowsByPID[app->processIdentifier()] = {ids.begin(), ids.end()};
        }
    } else {
        for (const auto& [pid, observed] : monitor.observedApps())
            if (!observed.orderedWindowIDs.empty())
                windowsByPID[pid] = {observed.orderedWindowIDs.begin(), observed.orderedWindowIDs.end()};
    }
    if (windowsByPID.empty()) return;
    Weak weak = self;
    // The map is copied into the step, so the queue's work reads neither the session nor the
    // monitor, which stay with main.
    SkyLight::cgsQueue().async([weak, windowsByPID] { collectOrderedOutResidue(windowsByPID, weak); });
}

// Takes one snapshot for all apps and gathers their residue into one set; window ids are unique
// across apps, so they cannot collide. Without a snapshot the residue lookup is given a null
// pointer.
void LiveRefresh::collectOrderedOutResidue(const std::map<int32_t, std::set<uint32_t>>& windowsByPID, const Weak& weak)
{
    // Already on the window-server queue: the snapshot is taken here, not synchronously on it.
    const std::optional<SkyLight::GlobalWindowSnapshot> snapshot = SkyLight::makeGlobalWindowSnapshot();
    std::set<uint32_t> dead;
    for (const auto& [pid, windows] : windowsByPID) {
        const std::set<uint32_t> residue =
            SkyLight::orderedOutResidueWindows(pid, windows, snapshot ? &*snapshot : nullptr);
        dead.insert(residue.begin(), residue.end());
    }
    // With nothing dead the tick ends here and main is not bothered.
    if (dead.empty()) return;
    dispatch::main().async([weak, dead] {
        if (LiveRefresh* r = alive(weak)) r->dropDeadCards(dead);
    });
}

// Works on copies of the cards and thumbnails and hands them to the session only at the end, so an
// early return leaves the session unchanged. The dead ids are matched against the cards present
// now, not those at the tick.
void LiveRefresh::dropDeadCards(const std::set<uint32_t>& dead)
{
    if (!host.hasPanel()) return;
    std::vector<AXWindowInfo> windows = session.cards();
    std::vector<std::optional<QImage>> thumbnails = session.thumbnails();
    bool any = false;
    // Walks backwards so that an erase does not shift the places still to visit. With cards 11,
    // 12, 13 and 12 and 13 dead, i = 2 removes 13, i = 1 removes 12, and 11 stays. The thumbnails
    // run parallel to the cards but may be fewer, hence the bound check.
    for (size_t i = windows.size(); i-- > 0;) {
        if (!dead.contains(windows[i].windowID)) continue;
        any = true;
        windows.erase(windows.begin() + ptrdiff_t(i));
        if (i < thumbnails.size()) thumbnails.erase(thumbnails.begin() + ptrdiff_t(i));
    }
    // When every card is found dead the cards stay: an empty panel helps nobody.
    if (!any || windows.empty()) return;
    PanelReflow& reflow = host.reflow();
    // Read before the cards are replaced, so the selection can follow its window rather than its
    // place.
    const std::optional<uint32_t> preferred = reflow.selectedWindowID();
    appLog(QStringLiteral("[AppWindowSwitcher] 会话期摘除离屏僵死卡 摘除=%1 剩余=%2").arg(listText(dead)).arg(windows.size()));
    const std::vector<uint32_t> before = PanelReflow::windowIDs(session.cards());
    // The callable takes the local lists by reference and moves them out, so it has to run during
    // this call and only once.
    reflow.reflowPanelAfterDeadCardRemoval([&] {
        const auto it = preferred ? std::find_if(windows.begin(), windows.end(),
                                                 [&](const AXWindowInfo& card) { return card.windowID == *preferred; })
                                  : windows.end();
        // A surviving selected window keeps the selection at its new place. Otherwise the old
        // index is capped: index 2 of three cards becomes min(2, 1) = 1 when the last one went.
        const int selected = it != windows.end() ? int(it - windows.begin())
                                                 : std::min(session.selectedIndex(), int(windows.size()) - 1);
        session.replaceCards(std::move(windows), std::move(thumbnails), selected);
    });
    reflow.traceRefresh(QStringLiteral("recheck"), before, true);
}

} // namespace velmor
