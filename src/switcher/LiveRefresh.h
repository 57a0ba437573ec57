#pragma once
// The live refresh of an open panel: its cards kept in step with the windows while it is up.
// The window monitor's news arrives here (LiveRefresh+WindowChanges): a created or destroyed window
// of a single-app session starts a live refresh, a minimize or unminimize from outside marks its
// card, hiding an app freezes its cards' last frames and showing it again brings them back to life.
// The live refresh (LiveRefresh) loads the app's windows again and the fresh list replaces the cards
// (in place when the order is the same, by a reflow otherwise); a window that was asked to close and
// went away settles its close; a closed card leaves by a reflow, and a fresh inventory met during a
// close batch keeps the ghosts where they are. Two corrections of the cards a panel opened with
// (LiveRefresh+RepullAfterOpen): once, at the first idle after a single-app session opened, the
// windows the opening missed get a card; and each second the cards whose window became ordered-out
// residue go.
//
// It owns the stuck-window recheck timer. The session's cards, pictures and selection stay with the
// open session (OpenSession), which it reads and changes through the session's own operations; the
// panel and the parts it hands work to come through its LiveRefreshHost. Both are given when it is
// made; the switcher makes it, owns it and outlives it. Main thread, apart from the residue collection on
// the window-server queue. Delayed steps hold the part weakly: none runs after it went.

#include "inventory/AppWindowChange.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace velmor {

class LiveRefreshHost;
class OpenSession;
struct LoadedWindows;

class LiveRefresh {
public:
    // The open session is read and changed through its own operations; the host answers for the rest.
    LiveRefresh(OpenSession& session, LiveRefreshHost& host);
    ~LiveRefresh();
    LiveRefresh(const LiveRefresh&) = delete;
    LiveRefresh& operator=(const LiveRefresh&) = delete;

    static constexpr dispatch::Seconds kStuckWindowRecheckInterval = 1.0;

    // --- The window monitor's news (LiveRefresh+WindowChanges) ---
    // A window of the single-app session's app (pid) changed.
    void handleSessionWindowChange(const AppWindowChange& change, int32_t pid);
    // A window of any app changed while an all-apps session is open.
    void handleGlobalSessionWindowChange(const AppWindowChange& change);
    void handleAppHiddenStateChange(const workspace::RunningApplication& app, bool hidden);

    // --- The refresh of the cards (LiveRefresh) ---
    void loadAppWindowsForLiveRefresh(const workspace::RunningApplication& app, const AppWindowChange& change);
    // A load of an older session or of another app is dropped.
    void handleLiveInventoryResult(const LoadedWindows& record, int generation,
                                   const workspace::RunningApplication& app, const AppWindowChange& change);
    void applyLiveInventoryRefresh(uint32_t wid, AppWindowChange::Kind kind, const workspace::RunningApplication& app,
                                   const std::vector<AXWindowInfo>& cards, bool hasRetryableUnresolved,
                                   bool isAuthoritative);
    // A destroyed window whose close was awaited: the close lands (with an effect) or its card goes.
    void handlePendingCloseWindowDestroyed(uint32_t wid, AppWindowChange::Kind kind);
    void applyMinimizedChange(uint32_t wid, AppWindowChange::Kind kind);
    // Removes the card by a reflow; the only card stays.
    void removeClosedCard(uint32_t wid);
    // The cards a fresh inventory leaves while close ghosts are shown: ghosts stay, new windows append.
    void applyInventoryDuringCloseBatch(const std::vector<AXWindowInfo>& windows);
    // A window number to its card; the first card of a repeated number wins.
    static std::map<uint32_t, AXWindowInfo> cardsByWindowID(const std::vector<AXWindowInfo>& cards);

    // --- The corrections of the opening's cards (LiveRefresh+RepullAfterOpen) ---
    // Once, at the first idle after a single-app session opened: windows the opening missed.
    void scheduleRepullAfterOpen(const workspace::RunningApplication& app, int generation);
    void repullAfterOpen(int generation, const workspace::RunningApplication& app);
    void handleRepullAfterOpenResult(const std::vector<AXWindowInfo>& cards, bool isAuthoritative, int generation,
                                     const workspace::RunningApplication& app);
    void applyRepullAfterOpen(int generation, const workspace::RunningApplication& app,
                              const std::vector<AXWindowInfo>& added, const std::set<uint32_t>& dead,
                              const std::set<uint32_t>& previous);
    // Each second while a panel is open: cards whose window became ordered-out residue go (never
    // the last ones). The session's end stops it.
    void startStuckWindowRecheckTimer();
    void stopStuckWindowRecheckTimer();
    void recheckStuckWindows();
    void dropDeadCards(const std::set<uint32_t>& dead);

    // --- Test hooks ---
    // The running recheck timer; none between sessions.
    const dispatch::Timer* stuckWindowRecheckTimerForTesting() const { return stuckWindowRecheckTimer.get(); }

private:
    using Weak = std::weak_ptr<LiveRefresh*>;
    static LiveRefresh* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }
    // On the window-server queue.
    static void collectOrderedOutResidue(const std::map<int32_t, std::set<uint32_t>>& windowsByPID, const Weak& weak);
    // A window whose close was awaited is gone while close effects are on: its pruned card is dropped
    // or its close lands.
    void settleDeadPendingCloseWithEffect(uint32_t wid);
    bool isSessionApp(const workspace::RunningApplication& app) const;

    OpenSession& session;
    LiveRefreshHost& host;
    std::unique_ptr<dispatch::Timer> stuckWindowRecheckTimer;
    // Delayed steps hold the part weakly through this.
    std::shared_ptr<LiveRefresh*> self;
};

} // namespace velmor
