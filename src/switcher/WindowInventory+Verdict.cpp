// The verdict on the app hot key's loaded windows. A result passes three gates that end it silently
// (the request's generation at verification, the generation again after the liveness check, the app
// still running), loses the windows the window server has just shown to be dead, and then gets one
// outcome: a session over the cards, one window minimized or brought forward, a toast, a re-open,
// an activation, or nothing.

#include "switcher/WindowInventory.h"

#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/SwitcherSettings.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/WindowCommands.h"

#include <algorithm>

namespace velmor {

QString rawValue(LoadVerdict::Outcome outcome)
{
    using O = LoadVerdict::Outcome;
    switch (outcome) {
    case O::stale: return QStringLiteral("stale");
    case O::terminated: return QStringLiteral("terminated");
    case O::notAuthoritative: return QStringLiteral("notAuthoritative");
    case O::session: return QStringLiteral("session");
    case O::minimize: return QStringLiteral("minimize");
    case O::focus: return QStringLiteral("focus");
    case O::otherSpace: return QStringLiteral("otherSpace");
    case O::retryable: return QStringLiteral("retryable");
    case O::reopen: return QStringLiteral("reopen");
    case O::activate: return QStringLiteral("activate");
    }
    // Reached only by a value not listed above; it reads as a stale result.
    return QStringLiteral("stale");
}

QString rawValue(LoadVerdict::Gate gate)
{
    // A two-way test: whatever is not the verification gate reads as "afterCheck", so a further
    // gate would need its own text here.
    return gate == LoadVerdict::Gate::verification ? QStringLiteral("verification") : QStringLiteral("afterCheck");
}

void WindowInventory::emitVerdict(const LoadVerdict& verdict) const
{
    // The trace is empty until one is set, and calling an empty std::function throws.
    if (verdictTrace) verdictTrace(verdict);
}

// The first gate. It takes the record over by value, closes the loading state, and sends the card
// IDs through the liveness check; the answer comes back to main and goes on in
// dropDeadWindowsBeforeAction.
void WindowInventory::verifyLoadedWindows(LoadedWindows record, int generation,
                                            const workspace::RunningApplication& app, const AppHotkeyPress& press)
{
    const int32_t pid = app.processIdentifier();
    // Has to come before the resets below. If request 4 loads app A and a press for app B starts
    // request 5, result 4 returns here and leaves B's inFlightPID and press count alone.
    if (requestGeneration != generation) {
        emitVerdict({.pid = pid, .bundleID = press.bundleID, .generation = generation,
                     .outcome = LoadVerdict::Outcome::stale, .cards = static_cast<int>(record.cards.size()),
                     .gate = LoadVerdict::Gate::verification});
        return;
    }
    // The loading state ends here: a further press starts a new request, whose generation makes
    // this result stale.
    const int pending = pendingCycleCount;
    // The count was copied out first, because it has to follow this result through the check while
    // the member starts again from zero.
    inFlightPID.reset();
    pendingCycleCount = 0;

    // Filled before the call below, since that same call moves the record into its callback.
    std::vector<SkyLight::DeadCandidate> candidates;
    candidates.reserve(record.cards.size());
    for (const AXWindowInfo& card : record.cards) candidates.push_back({card.windowID, card.window});
    const Weak weak = self;
    // The record travels by moves: a copy of 50 cards with their window-server dictionaries costs
    // about a tenth of a millisecond of the press.
    SkyLight::preActionDeathCheckAsync(
        std::move(candidates), pid,
        [weak, generation, app, record = std::move(record), press, pending](std::set<uint32_t> dead) mutable {
            // An early exit only: the part can still go before main runs the next block, so
            // alive() asks again there.
            if (weak.expired()) return;
            // Both lambdas are mutable so that the captured record can be moved out; from a const
            // capture std::move would copy it.
            dispatch::main().async([weak, generation, app, record = std::move(record), press, pending,
                                    dead = std::move(dead)]() mutable {
                if (WindowInventory* s = alive(weak))
                    s->dropDeadWindowsBeforeAction(generation, app, std::move(record), dead, press, pending);
            });
        });
}

// The last two gates, then the removal of dead cards and the action itself. Each path through it
// emits one verdict.
void WindowInventory::dropDeadWindowsBeforeAction(int generation, const workspace::RunningApplication& app,
                                                    LoadedWindows record, const std::set<uint32_t>& dead,
                                                    const AppHotkeyPress& press, int pendingPresses)
{
    const int32_t pid = app.processIdentifier();
    // The card count is the loaded one at first, which is what a stale or terminated verdict
    // reports; it is replaced once the dead cards are gone.
    LoadVerdict verdict{.pid = pid, .bundleID = press.bundleID, .generation = generation,
                        .cards = static_cast<int>(record.cards.size()), .dead = dead,
                        .pendingPresses = pendingPresses};
    // inFlightPID was cleared before the check, so a press during it, even of the same app, raises
    // the generation instead of being counted. This result then ends here, and its counted presses
    // go with it.
    if (requestGeneration != generation) {
        verdict.outcome = LoadVerdict::Outcome::stale;
        verdict.gate = LoadVerdict::Gate::afterCheck;
        emitVerdict(verdict);
        return;
    }
    // Without this gate an app that quit meanwhile could arrive with no cards and be re-opened
    // below.
    if (app.isTerminated()) {
        verdict.outcome = LoadVerdict::Outcome::terminated;
        emitVerdict(verdict);
        return;
    }
    if (!dead.empty()) {
        const size_t before = record.cards.size();
        // Only the cards shrink; the unresolved count and the other-Space flag stay as loaded. A
        // lone card that proves dead thus leads into the empty-list branches, and on to a re-open
        // if nothing is unresolved.
        std::erase_if(record.cards, [&](const AXWindowInfo& card) { return dead.count(card.windowID) > 0; });
        appLog(QStringLiteral("[AppWindowSwitcher] 动作前剔除 ordered-out 死窗 pid=%1 原计数=%2 存活=%3")
                   .arg(pid)
                   .arg(before)
                   .arg(record.cards.size()));
    }
    verdict.cards = static_cast<int>(record.cards.size());
    // The action is requested inside this call, so the trace hears of the verdict after it.
    verdict.outcome = handleLoadedWindows(app, record, press, pendingPresses);
    emitVerdict(verdict);
}

LoadVerdict::Outcome WindowInventory::handleLoadedWindows(const workspace::RunningApplication& app,
                                                            const LoadedWindows& record, const AppHotkeyPress& press,
                                                            int pendingPresses)
{
    using Outcome = LoadVerdict::Outcome;
    const int32_t pid = app.processIdentifier();
    // Counted after the dead cards went: two loaded cards with one dead take the single-window
    // path.
    const size_t n = record.cards.size();
    const QString scope = SwitcherSettings::windowScope();
    const bool observed = isObserved(pid);
    const QString& bundleID = press.bundleID;
    appLog(QStringLiteral("[AppWindowSwitcher] 标准窗口数: %1 scope=%2 isObserving=%3 unresolved=%4 ghost=%5")
               .arg(n)
               .arg(scope, logBool(observed))
               .arg(record.unresolvedCount)
               .arg(record.ghostWindowIDs.size()));

    // Tested before the count, because an empty record that is not authoritative could otherwise
    // pass for an app without windows and cause a re-open.
    if (!record.isAuthoritative) {
        appLog(QStringLiteral("[AppWindowSwitcher] 窗口库存已过期，忽略本次结果 bundleID=") + bundleID);
        return Outcome::notAuthoritative;
    }

    // An empty list alone does not prove that the app has no windows. The branches below rule out
    // the other explanations in turn, and their order matters.
    if (n == 0) {
        if (scope == QLatin1String("current") && record.hasOtherSpaceWindows) {
            // The windows stay where they are: no Space is switched.
            appLog(QStringLiteral("[AppWindowSwitcher] 窗口在其他空间，仅提示不聚焦 bundleID=%1 unresolved=%2")
                       .arg(bundleID)
                       .arg(record.unresolvedCount));
            SwitcherToasts::showNoWindowsOnCurrentSpaceHUD();
            return Outcome::otherSpace;
        }
        // An unresolved window may still turn out to be real, so the press ends without any action
        // or toast.
        if (record.hasRetryableUnresolved) {
            appLog(QStringLiteral("[AppWindowSwitcher] 窗口库存未确认为空，跳过 reopen bundleID=%1 unknown=%2")
                       .arg(bundleID)
                       .arg(record.unresolvedCount));
            return Outcome::retryable;
        }
        if (record.unresolvedCount == 0) {
            appLog(QStringLiteral("[AppWindowSwitcher] 全部空间均无窗口，尝试重新打开 bundleID=") + bundleID);
            host.reopenApplication(app, bundleID, press.path);
            return Outcome::reopen;
        }
        // With 2 unresolved and 2 ghosts in an observed app, nothing real is left and the app is
        // re-opened. With 1 ghost of 2, or an app that is not observed, the code falls through to
        // plain activation. Zero unresolved was handled above, so 0 == 0 cannot match here.
        if (static_cast<int>(record.ghostWindowIDs.size()) == record.unresolvedCount && observed) {
            appLog(QStringLiteral("[AppWindowSwitcher] 无法确认的 surface 全部为幽灵，按无窗口重新打开 bundleID=%1 unknown=%2")
                       .arg(bundleID)
                       .arg(record.unresolvedCount));
            host.reopenApplication(app, bundleID, press.path);
            return Outcome::reopen;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 窗口库存仍有无法确认的 surface，仅激活应用 bundleID=%1 unknown=%2")
                   .arg(bundleID)
                   .arg(record.unresolvedCount));
        app.activate();
        SwitcherToasts::showNoOpenWindowsHUD();
        return Outcome::activate;
    }

    // With the single-window panel setting on, a lone card skips this block and gets a session
    // like a longer list.
    if (n == 1 && !SwitcherSettings::singleWindowPanel()) {
        // The presses counted during the load have nothing to step through.
        const AXWindowInfo& card = record.cards.front();
        const std::optional<workspace::RunningApplication> frontmost = workspace::frontmostApplication();
        // No frontmost app counts as not in front, which leads to focus rather than minimize.
        const bool front = frontmost && frontmost->processIdentifier() == pid;
        const bool otherSpace = FocusAndLaunch::isCardOnOtherSpace(card);
        // Without an element there is nothing to minimize with.
        const bool visibleFront = card.window && front && !otherSpace && !card.isMinimized;
        // The hidden state is only logged; it has no part in the choice.
        appLog(QStringLiteral("[AppWindowSwitcher] 单窗口判断: front=%1 hidden=%2 minimized=%3 inOtherSpace=%4 "
                              "isVisibleFront=%5")
                   .arg(logBool(front), logBool(app.isHidden()), logBool(card.isMinimized), logBool(otherSpace),
                        logBool(visibleFront)));
        if (visibleFront) {
            appLog(QStringLiteral("[AppWindowSwitcher] 执行最小化"));
            // The dereference relies on visibleFront, which is true only when the card has an
            // element.
            host.minimizeWindowOnQueue(*card.window, pid, card.windowID);
            return Outcome::minimize;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 执行置顶/恢复"));
        host.focusWindow(card, app);
        return Outcome::focus;
    }

    // The session has to be open before the loop below, whose steps move its highlight.
    host.openSwitcherSession(app, record.cards, press.keyCode, press.modifiers);
    // The modifiers are read once now, for every counted press alike.
    const int direction = host.pressDirection();
    // Three presses counted during the load give three steps in the same direction; none leaves
    // the selection as the session opened it.
    for (int i = 0; i < pendingPresses; ++i) host.moveSelection(direction);
    return Outcome::session;
}

} // namespace velmor
