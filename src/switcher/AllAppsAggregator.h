#pragma once
// The switcher's all-apps part: every running app's windows as one card list, in the window
// server's stacking order followed by the watched apps' Accessibility-only windows
// (AllAppsAggregator+Aggregation); the all-apps hot key's run, pre-open sweep and opening (+Press);
// the refreshes of an open all-apps panel (+Refresh); and the window observers a global session
// attaches to the apps the monitor does not watch (+TemporaryObservers).
//
// It owns the claim on the one run a press or a live change may have in flight, the windows
// destroyed during the session and the observers it attached. It reads the open session through
// OpenSessionState and asks the rest of the switcher through AllAppsHost, both given when it is made;
// the switcher makes it, owns it and outlives it.
//
// Main thread, apart from the snapshot, the per-process inventories and the sweep's death checks,
// which hand their results back to main. Delayed steps hold the part weakly: none runs after it went.

#include "inventory/AppWindowChange.h"
#include "inventory/SkyLight.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/AllAppsAggregation.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class AllAppsHost;
class OpenSessionState;

class AllAppsAggregator {
public:
    AllAppsAggregator(const OpenSessionState& session, AllAppsHost& host);
    ~AllAppsAggregator();
    AllAppsAggregator(const AllAppsAggregator&) = delete;
    AllAppsAggregator& operator=(const AllAppsAggregator&) = delete;

    // --- Aggregation ---
    using AllAppsCompletion = std::function<void(std::optional<std::vector<AXWindowInfo>> cards)>;
    // Returns at once; the completion runs exactly once, on main. None: the part went, the snapshot
    // failed or (not initial) the session moved past expectedGeneration. Empty is a result.
    void startAllAppsInventory(int expectedGeneration, bool isInitialTrigger, AllAppsCompletion completion);
    // Each run as it ends (the scenario runner's aggregation line); none: not traced.
    void setAggregationTrace(std::function<void(const AllAppsAggregation& run)> trace);

    // --- Press ---
    // The all-apps hot key with no all-apps panel open: one run, its sweep and the global session,
    // unless a run is in flight already (the press is dropped then).
    void aggregateForPress(events::KeyCode keyCode, events::ModifierFlags modifiers);
    using SweepCompletion = std::function<void(std::vector<AXWindowInfo> survivors)>;
    // One death check per owning process, concurrently; the survivors in card order, on main.
    static void sweepDeadAllAppsCards(const std::vector<AXWindowInfo>& cards, SweepCompletion completion);
    // A run of a press or a live change is in flight; no other starts meanwhile.
    bool isInventoryInFlight() const { return allAppsInventoryInFlight; }

    // --- Refreshes of the open all-apps panel ---
    void handleGlobalWindowChange(uint32_t wid, AppWindowChange::Kind kind, int generation);
    // After a window action changed a card: the acted-on card keeps the expected state unless its
    // element says otherwise.
    void scheduleAllAppsRepullAfterAction(uint32_t wid, std::optional<bool> expectedMinimized,
                                          std::optional<bool> expectedFullscreen);
    void scheduleAllAppsRefreshAfterFullscreenExit();
    // Windows destroyed during the global session, left out of its runs while still listed.
    const std::set<uint32_t>& globallyClosedWindowIDs() const { return closedWindowIDs; }
    static constexpr dispatch::Seconds kAllAppsActionRepullDelay = 0.2;
    static constexpr dispatch::Seconds kAllAppsFullscreenExitMargin = 0.1;

    // --- Temporary observers: the unwatched apps of a global session, and those launched while it is
    // open, are observed while it lasts and a grace after ---
    void attachTemporaryObservers(const std::vector<AXWindowInfo>& cards);
    // The session closed (wasGlobal: it was a global one): its run's claim goes, its observers' grace
    // starts.
    void endGlobalSession(bool wasGlobal);
    const std::set<int32_t>& temporarilyAttachedPIDs() const { return attachedPIDs; }
    const std::set<int32_t>& pendingTeardownPIDs() const { return teardownPIDs; }
    // The uptime at which the observers' teardown runs; none when none is scheduled.
    std::optional<double> pendingTeardownDue() const { return teardownDue; }
    static constexpr dispatch::Seconds kTemporaryObserverGrace = 5.0;

    // --- Test hooks: the steps a test drives on their own ---
    int claimAllAppsInventoryForTesting() { return claimAllAppsInventory(); }
    int allAppsInventoryOwnerForTesting() const { return allAppsInventoryOwner; }
    void openAllAppsSessionForTesting(const std::vector<AXWindowInfo>& survivors, events::KeyCode keyCode,
                                      events::ModifierFlags modifiers, int owner)
    {
        openAllAppsSession(survivors, keyCode, modifiers, owner);
    }
    void applyAllAppsLiveRefreshForTesting(int generation, const std::optional<std::vector<AXWindowInfo>>& cards,
                                           int owner)
    {
        applyAllAppsLiveRefresh(generation, cards, owner);
    }
    void setGloballyClosedWindowIDsForTesting(std::set<uint32_t> ids) { closedWindowIDs = std::move(ids); }
    bool hasPendingTeardownForTesting() const { return teardownWorkItem != nullptr; }

private:
    // One run's working state, shared by its steps.
    struct AllAppsRun;

    // Aggregation (AllAppsAggregator+Aggregation)
    static std::shared_ptr<const SkyLight::GlobalWindowSnapshot> buildAllAppsSnapshot();
    void startAllAppsAggregation(const std::shared_ptr<AllAppsRun>& run);
    void aggregateAllAppsInventory(const std::shared_ptr<AllAppsRun>& run);
    void finishAllAppsAggregation(const std::shared_ptr<AllAppsRun>& run,
                                  const std::map<int32_t, SkyLight::OtherSpaceInventory>& inventories);
    void deliverAllApps(AllAppsRun& run, std::optional<std::vector<AXWindowInfo>> cards);

    // Press (AllAppsAggregator+Press). owner: the claim on allAppsInventoryInFlight the press made.
    void handleAllAppsResult(const std::optional<std::vector<AXWindowInfo>>& cards, events::KeyCode keyCode,
                             events::ModifierFlags modifiers, int owner);
    void openAllAppsSession(const std::vector<AXWindowInfo>& survivors, events::KeyCode keyCode,
                            events::ModifierFlags modifiers, int owner);
    // allAppsInventoryInFlight belongs to the run that set it: a claim answers its owner token, and a
    // release with a token clears the flag only for its owner (none: unconditionally, as a global
    // session's end does).
    int claimAllAppsInventory();
    void releaseAllAppsInventory(std::optional<int> owner);

    // Refresh (AllAppsAggregator+Refresh)
    void startAllAppsLiveRefresh(int generation);
    void applyAllAppsLiveRefresh(int generation, const std::optional<std::vector<AXWindowInfo>>& cards, int owner);
    void applyAllAppsRepullAfterAction(int generation, const std::optional<std::vector<AXWindowInfo>>& cards,
                                       uint32_t wid, std::optional<bool> expectedMinimized,
                                       std::optional<bool> expectedFullscreen);
    void applyAllAppsRefreshAfterFullscreenExit(int generation, const std::optional<std::vector<AXWindowInfo>>& cards);

    // Temporary observers (AllAppsAggregator+TemporaryObservers)
    void attachLaunchedApp(const workspace::RunningApplication& app);
    static void logAttached(const std::vector<int32_t>& attached, double start);
    void scheduleTemporaryObserverTeardown(const std::vector<int32_t>& pids);
    void tearDownTemporaryObservers();

    std::weak_ptr<AllAppsAggregator*> weakSelf() const { return self; }
    static AllAppsAggregator* alive(const std::weak_ptr<AllAppsAggregator*>& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    const OpenSessionState& session;
    AllAppsHost& host;
    std::function<void(const AllAppsAggregation& run)> aggregationTrace;
    bool allAppsInventoryInFlight = false;
    int allAppsInventoryOwner = 0;
    int allAppsInventoryClaims = 0;
    // A live change was skipped while a run was in flight: one more run follows when it lands.
    bool allAppsLiveChangeSkipped = false;
    std::set<uint32_t> closedWindowIDs;
    std::set<int32_t> attachedPIDs;
    std::set<int32_t> teardownPIDs;
    dispatch::WorkItemPtr teardownWorkItem;
    std::optional<double> teardownDue; // uptime at which teardownWorkItem runs
    notifications::Observation launchObservation; // while a global session is open
    // Delayed steps and queued work hold the part weakly through this.
    std::shared_ptr<AllAppsAggregator*> self;
};

} // namespace velmor
