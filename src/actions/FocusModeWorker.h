#pragma once
// Focus mode's background work after a confirmed card: the wait for the target's Space when the
// confirm switched Spaces, then either the minimize of the other apps' real windows on the target
// Spaces (written, verified by the window server's ordered-out bit, retried with fresh elements) or
// the list of apps to hide, which the switcher hides one at a time on main.
//
// Runs on the global user-initiated queue as a chain of steps; its pauses are delayed steps on that
// queue, so no worker is held while it waits. Every step checks
// the task's generation and stops as soon as a newer confirm or hot-key press has raised it, so an
// old task never acts around a newer target; pictures frozen for windows it then leaves alone are
// released.

#include "actions/FocusModeMinimizeTarget.h"
#include "actions/FocusModeTask.h"
#include "actions/FocusModeUnregisteredCandidate.h"
#include "inventory/SkyLight.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmor {

class FocusModeWorker {
public:
    // Takes the ascending pids of the apps to hide; called on the worker thread while the task is
    // still current.
    using HideChainStart = std::function<void(std::vector<int32_t> pids)>;

    static constexpr int kSpaceChecks = 41;
    static constexpr double kSpaceCheckPause = 0.05;
    static constexpr double kMinimizeWritePause = 0.05;
    static constexpr double kFirstVerifyDelay = 0.3;
    static constexpr double kSecondVerifyDelay = 0.2;
    static constexpr double kMinimumWidth = 400;
    static constexpr double kMinimumHeight = 150;

    // One "focusMode" line of the actions trace: the task's generation and action, the phase, extra fields.
    static void traceStep(const FocusModeTask& task, const QString& phase, platform::ValueDict extra = {});

    // The task as it runs on the worker: the Space wait when the confirm switched Spaces, then its action.
    static void run(const FocusModeTask& task, const HideChainStart& startHideChain);

    // Runs `then` when the Space shows or the wait timed out; nothing more when the task was
    // interrupted (logged).
    static void waitForTargetSpace(const FocusModeTask& task, const std::function<void()>& then);
    // The window server lists no Space for the window, or one of its Spaces is current on a display.
    static bool isTargetSpaceVisible(uint32_t wid);
    // The snapshot's Spaces of the window, else the snapshot's visible Spaces.
    static std::set<uint64_t> targetSpaces(const SkyLight::GlobalWindowSnapshot& snapshot, uint32_t wid);

    // --- Minimize the other windows ---
    static void minimizeOtherWindows(const FocusModeTask& task);
    // Steps 1-6 of the minimize over a snapshot: the kept windows with their checked elements; none
    // when the task was interrupted (logged once the enumeration is done).
    static std::optional<std::vector<FocusModeMinimizeTarget>>
    enumerateMinimizeTargets(const FocusModeTask& task, const SkyLight::GlobalWindowSnapshot& snapshot);
    // The info passes the layer, owner, Space, ordered-out, special-Space and size filters.
    static bool passesMinimizeFilters(const SkyLight::WindowInfo& info, const SkyLight::GlobalWindowSnapshot& snapshot,
                                      const std::set<uint64_t>& spaces, const FocusModeTask& task, int32_t ownPID);
    static std::map<int32_t, std::vector<uint32_t>>
    groupCandidatesByPID(const std::vector<FocusModeUnregisteredCandidate>& candidates);
    static void minimizeTargets(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets);
    // The targets the window server does not show ordered out (in their order).
    static std::vector<FocusModeMinimizeTarget> unconfirmedTargets(const std::vector<FocusModeMinimizeTarget>& targets);
    // Releases the "minimized" pictures of the targets that did not get minimized.
    static void releaseUnconfirmedFreezes(const std::vector<FocusModeMinimizeTarget>& targets);

    // --- Hide the other apps ---
    // The ascending pids of the other apps with a window on the target Spaces; none when the
    // snapshot failed or the task was interrupted.
    static std::optional<std::vector<int32_t>> appsToHide(const FocusModeTask& task);

private:
    static std::optional<ax::Element> registeredElement(int32_t pid, uint32_t wid);
    using PendingStep = std::function<void(std::vector<FocusModeMinimizeTarget> pending)>;

    // The task's action once its Space shows: the minimize, or the apps to hide handed to the chain.
    static void act(const FocusModeTask& task, const HideChainStart& startHideChain);
    static void checkTargetSpace(const FocusModeTask& task, int check, const std::function<void()>& then);
    static void logSpaceWaitInterrupted(const FocusModeTask& task);
    // Writes the target at `index`, then the next one a pause later; the checks after the last.
    static void writeTarget(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets, size_t index,
                            std::set<uint32_t> failed);
    static void verifyWrites(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& targets,
                             const std::set<uint32_t>& failed);
    // Evicts the pending target at `index`, writes to a fresh element a pause later, then the next.
    static void retryTarget(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& pending, size_t index);
    static void verifyRetries(const FocusModeTask& task, const std::vector<FocusModeMinimizeTarget>& pending);
    // `next` gets the targets whose write failed or whose window is not ordered out, after `delay`;
    // it is not called when the task was interrupted meanwhile (freezes released, logged).
    static void pendingAfter(const FocusModeTask& task, double delay, const std::vector<FocusModeMinimizeTarget>& targets,
                             const std::set<uint32_t>& failed, const PendingStep& next);
    static void logMinimizeInterrupted(const FocusModeTask& task);
};

} // namespace velmor
