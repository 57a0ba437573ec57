#pragma once
// The window closer, the single-window side of the close pipeline: the close action key picks the
// first card from the highlight on that is not closing, refuses one on another Space, brings a
// hidden app's window back for a fresh element first (WindowCloser+Request), presses the window's
// close button on a global queue and judges the press on main (WindowCloser+Attempt). With the close
// effect on, a press that succeeded is a close at once: the card joins the close batch and a
// confirmation waits for the window's death and the effect's end, 1.5 s at most. With the effect
// off the window stays registered as a pending close, settled by its check or its 1.5 s time-out.
// A press that said nothing certain is settled by the death checks, the half-dead recovery, the
// death fallback and the zombie eviction (WindowCloser+Recovery), and a close swallowed by a window
// minimized in the Dock by the rescue it owns (MinimizedCloseRescue).
//
// It owns the pending registrations and their time-outs, the preflights of hidden apps, the
// confirmations and the failures counted without a panel. It asks the rest of the switcher through
// WindowCloserHost, given when it is made; the close batch reads its closes through WindowCloses.
// The switcher makes it, owns it and outlives it. Main thread unless it says. Delayed steps and
// callbacks hold the closer weakly: none runs after it went.

#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/RunningApplication.h"
#include "switcher/MinimizedCloseRescue.h"
#include "switcher/WindowCloses.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class WindowCloserHost;

// What the closer holds, as the scenario runner's dump and the tests read it.
struct WindowCloserState {
    std::vector<std::shared_ptr<CloseConfirmation>> closeConfirmationInfos;
    // Optimistic closes that failed without a panel to show them; one toast once none is left.
    int closeConfirmationFailureCount = 0;
    std::vector<uint32_t> pendingCloseWindowIDs; // press order
    std::map<uint32_t, dispatch::WorkItemPtr> pendingCloseWorkItems;
    // The due time of each pending close's time-out, as the scenario runner's dump shows it (uptime).
    std::map<uint32_t, double> pendingCloseWorkItemDue;
    std::set<uint32_t> hiddenClosePreflightWindowIDs;
};

class WindowCloser final : public WindowCloses {
public:
    explicit WindowCloser(WindowCloserHost& host);
    ~WindowCloser() override;
    WindowCloser(const WindowCloser&) = delete;
    WindowCloser& operator=(const WindowCloser&) = delete;

    const WindowCloserState& state() const { return closes; }
    MinimizedCloseRescue& closeRescue() { return rescue; }
    const MinimizedCloseRescue& closeRescue() const { return rescue; }

    // --- What the close batch reads (WindowCloser) ---
    const std::vector<uint32_t>& pendingCloseWindowIDs() const override { return closes.pendingCloseWindowIDs; }
    const std::set<uint32_t>& hiddenClosePreflightWindowIDs() const override
    {
        return closes.hiddenClosePreflightWindowIDs;
    }
    bool hasCloseConfirmations() const override { return !closes.closeConfirmationInfos.empty(); }
    std::shared_ptr<CloseConfirmation> closeConfirmation(uint32_t wid) const override;
    void finalizeCloseConfirmation(const std::shared_ptr<CloseConfirmation>& record) override;
    void cancelPendingClose(uint32_t wid) override;
    void resetWindowCloses() override;
    static bool containsWindow(const std::vector<uint32_t>& wids, uint32_t wid)
    {
        return std::find(wids.begin(), wids.end(), wid) != wids.end();
    }

    // --- Close request and preflight (WindowCloser+Request) ---
    // The close action key: the target is the first card from the highlight on that is not
    // closing; a card on another Space is refused, a hidden app's window is brought back for a
    // fresh element first, and the highlight moves on. Any thread.
    void closeSelectedWindow();
    std::optional<int> nextClosableCardIndex() const;
    void closeWindowOfHiddenApp(uint32_t wid, const workspace::RunningApplication& app);
    // The app whose hidden windows take the preflight without the background lookup (any case).
    static bool skipsHiddenAppElementLookup(const QString& bundleID);
    static constexpr dispatch::Seconds kHiddenClosePreflightDelay = 0.12;
    static constexpr dispatch::Seconds kHiddenClosePreflightInterval = 0.12;
    static constexpr int kHiddenClosePreflightLastAttempt = 14; // a later poll without element gives up

    // --- Close attempt, confirmation and time-out (WindowCloser+Attempt) ---
    // The press runs on a global queue.
    // "switcher.closeEffect" of now: "particles" and "wipe" close optimistically with an effect.
    static bool isCloseEffectModeOn();
    void attemptCloseWindow(uint32_t wid, const workspace::RunningApplication& app, bool retry);
    void registerEffectClose(uint32_t wid);
    // A new pending-close item for the window replaces (and cancels) its earlier one.
    void armPendingCloseTimeout(uint32_t wid);
    void handleClosePressResult(bool success, uint32_t wid, const workspace::RunningApplication& app, bool retry);
    void armCloseConfirmationTimeout(const std::shared_ptr<CloseConfirmation>& record, dispatch::Seconds seconds);
    void handleCloseConfirmationTimeout(const std::weak_ptr<CloseConfirmation>& record);
    // Sets the died flag of the window's first confirmation (any session) and tries to finalise it.
    void markCloseConfirmationWindowDied(uint32_t wid);
    // "AXPress" on "AXCloseButton", else "AXClose" on the window: true when one succeeded. Any thread.
    static bool pressCloseButton(const ax::Element& window);
    static constexpr double pendingCloseTimeout = 1.5;
    static constexpr dispatch::Seconds kPostPressVerificationDelay = 0.15;
    static constexpr dispatch::Seconds kCloseRetryDelay = 0.06;

    // --- Close verification and recovery (WindowCloser+Recovery) ---
    // The death checks of an optimistic close, the half-dead recovery with a fresh element, the
    // death fallback and the zombie eviction. Lookups, presses and checks run elsewhere and report
    // on main.
    void handleCloseDeathVerdict(bool dead, const std::weak_ptr<CloseConfirmation>& record, int attempt);
    static constexpr dispatch::Seconds kCloseDeathRecheckInterval = 0.2;
    static constexpr int kCloseDeathLastRecheckAttempt = 6; // a negative verdict after it stops
    static constexpr dispatch::Seconds kZombieEvictionInterval = 0.5;
    static constexpr int kZombieEvictionLastRecheckAttempt = 11;
    static constexpr dispatch::Seconds kPostPressRecheckInterval = 0.2;

    // --- Test hooks ---
    WindowCloserState& stateForTesting() { return closes; }

private:
    using Weak = std::weak_ptr<WindowCloser*>;
    Weak weakSelf() const { return self; }
    static WindowCloser* alive(const Weak& weak)
    {
        const auto strong = weak.lock();
        return strong ? *strong : nullptr;
    }

    // Request (WindowCloser+Request)
    // Blocks on the pid's inventory queue; not on main.
    static std::optional<ax::Element> resolveHiddenAppElement(int32_t pid, uint32_t wid);
    void runHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app, bool alreadyRegistered);
    void pollHiddenAppClosePreflight(uint32_t wid, const workspace::RunningApplication& app, int attempt);
    void finishHiddenAppClosePreflightPoll(uint32_t wid, const workspace::RunningApplication& app, int attempt,
                                           const std::optional<ax::Element>& element);
    // The element of a card without one, found in the background; none logs and evicts the zombie.
    void resolveElementForClose(const workspace::RunningApplication& app, uint32_t wid);

    // Attempt (WindowCloser+Attempt)
    void registerPendingClose(uint32_t wid);
    void handlePendingCloseTimeout(uint32_t wid);
    void schedulePostPressVerification(uint32_t wid, const workspace::RunningApplication& app);
    static void pressCloseInBackground(const Weak& weak, bool retry, const ax::Element& element, int32_t pid,
                                       uint32_t wid, const workspace::RunningApplication& app);
    void beginOptimisticClose(uint32_t wid, const workspace::RunningApplication& app);
    void landFailedOptimisticClose(const std::shared_ptr<CloseConfirmation>& record);
    // Once no confirmation is left: the failures counted without a panel, as one toast.
    void reportCloseFailures();

    // Recovery (WindowCloser+Recovery)
    void recheckCloseDeath(const std::weak_ptr<CloseConfirmation>& record, int attempt);
    void recoverHalfDeadClose(uint32_t wid, const workspace::RunningApplication& app);
    void fallBackToDeathCheck(uint32_t wid, const workspace::RunningApplication& app);
    void evictZombieWindow(uint32_t wid, const workspace::RunningApplication& app, int attempt);
    void handleZombieEvictionVerdict(bool dead, int attempt, uint32_t wid, const workspace::RunningApplication& app);
    // The check after a press registered without effect: the monitor's death verdict, at most three.
    void verifyCloseAfterPress(uint32_t wid, const workspace::RunningApplication& app, int attempt);

    // What the rescue asks of the closer and the switcher (WindowCloser+Recovery).
    class RescueLink;

    WindowCloserHost& host;
    WindowCloserState closes;
    std::unique_ptr<RescueLink> rescueLink;
    MinimizedCloseRescue rescue;
    // Delayed steps and callbacks hold the closer weakly through this.
    std::shared_ptr<WindowCloser*> self;
};

} // namespace velmor
