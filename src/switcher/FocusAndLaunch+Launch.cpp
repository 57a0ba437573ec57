// Launching an app from its hot key, and reopening one that shows no usable window: the workspace
// opens it, and the part polls every 0.2 s for its first live window and focuses it. A window
// that the window server shows to be an ordered-out residue does not count. A reopen also asks the
// app by script to reopen, since a workspace open does not make every app build a window.

#include "switcher/FocusAndLaunch.h"

#include "actions/ActionTrace.h"
#include "actions/ReopenScript.h"
#include "inventory/AppWindowMonitor.h"
#include "inventory/SkyLight.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/system/System.h"
#include "platform/workspace/Files.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/LoadedWindows.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Compared in reopenApplication, where this one app is left out of the script fallback.
const QString kFinderBundleID = QStringLiteral("com.apple.finder");

// Each number is widened to 64 bits, so a window number above 2147483647 stays positive in the
// trace.
Value widArray(const std::vector<uint32_t>& wids)
{
    platform::ValueArray out;
    for (uint32_t wid : wids) out.push_back(Value(int64_t(wid)));
    return Value(out);
}

// The outcome is "wait" for a round that will be repeated and "terminated", "activated" or "focus"
// for a round that ends the launch. A terminated app is traced with both lists empty, since its
// windows are not loaded in that round.
void traceLaunchPoll(const QString& bundleID, int attempt, const std::vector<uint32_t>& live,
                     const std::set<uint32_t>& dead, const QString& outcome)
{
    ActionTrace::shared().trace(QStringLiteral("launchPoll"), [&] {
        return ValueDict{{QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("attempt"), Value(attempt)},
                         {QStringLiteral("live"), widArray(live)},
                         {QStringLiteral("dead"), widArray(std::vector<uint32_t>(dead.begin(), dead.end()))},
                         {QStringLiteral("outcome"), Value(outcome)}};
    });
}

// The outcome tells which way the fallback went: "finder", "liveWindow" and "refused" mean no
// script ran and carry a null result, while "sent" means one was run.
void traceReopenFallback(const QString& bundleID, const QString& outcome, const std::optional<QString>& result)
{
    ActionTrace::shared().trace(QStringLiteral("reopenFallback"), [&] {
        return ValueDict{{QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("outcome"), Value(outcome)},
                         {QStringLiteral("result"), result ? Value(*result) : Value()}};
    });
}

void logReopenFallback(const QString& bundleID, const std::optional<QString>& result)
{
    appLog(QStringLiteral("[AppWindowSwitcher] openApplication 后仍无活窗，回退 reopen bundleID=%1 result=%2")
               .arg(ReopenScript::loggable(bundleID), result.value_or(QStringLiteral("nil"))));
}

} // namespace

// The bundle identifier stays in launching from the open request until the launch ends, and that
// entry is what turns away repeated presses. Each way out after the insertion has to erase it,
// here or in the poll, or the app's hot key would go on being ignored.
void FocusAndLaunch::launchApplication(const QString& bundleID, const std::optional<QString>& path)
{
    traceEntry(QStringLiteral("launchApplication"), [&] {
        return ValueDict{{QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("path"), path ? Value(*path) : Value()}};
    });
    // A second press during a launch opens nothing.
    if (launching.count(bundleID)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动流程进行中，忽略重复触发: ") + bundleID);
        return;
    }
    std::optional<QString> location = workspace::urlForApplication(bundleID);
    // The given path is only a second choice, used when the workspace does not know the
    // identifier, and it must exist on disk.
    if (!location && path && workspace::files::exists(*path)) location = *path;
    if (!location) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: 未找到应用路径 bundleID=%1 appPath=%2")
                   .arg(bundleID, path ? *path : QStringLiteral("nil")));
        return;
    }
    // Marked only once a location is known, so a failed lookup leaves nothing behind and the next
    // press tries again.
    launching.insert(bundleID);
    appLog(QStringLiteral("[AppWindowSwitcher] 启动应用: ") + bundleID);

    Weak weak = self;
    workspace::openApplication(*location, workspace::OpenConfiguration{.activates = true},
                               [weak, bundleID](std::optional<workspace::RunningApplication> app,
                                                std::optional<QString> error) {
                                   // The result is passed to the main queue before launching is
                                   // touched, which keeps that set on one thread.
                                   dispatch::main().async([weak, bundleID, app, error] {
                                       FocusAndLaunch* s = alive(weak);
                                       if (!s) return;
                                       if (error) {
                                           s->launching.erase(bundleID);
                                           appLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: ") + *error);
                                           // The press asked for an app; saying nothing would look like a lost key.
                                           s->host.showLaunchFailedHUD();
                                       } else if (app) {
                                           // Attempt 0 loads the windows at once; the retry
                                           // interval applies only between later rounds. The
                                           // launch mark is now the poll's to release.
                                           s->pollLaunchedAppWindows(*app, bundleID, 0);
                                       } else {
                                           // Neither an app nor an error came back, so there is
                                           // nothing to poll or report, but the mark must still
                                           // go.
                                           s->launching.erase(bundleID);
                                       }
                                   });
                               });
}

// One round of the poll: load the app's windows, have the ordered-out ones picked out, then return
// to the main queue for handleLaunchPoll to decide. That method either ends the launch or
// schedules this one again with the next attempt number.
void FocusAndLaunch::pollLaunchedAppWindows(const workspace::RunningApplication& app, const QString& bundleID,
                                            int attempt)
{
    // Tested in every round, so an app that quits while starting ends the poll at once instead of
    // using up the remaining attempts.
    if (app.isTerminated()) {
        launching.erase(bundleID);
        appLog(QStringLiteral("[AppWindowSwitcher] 启动后目标应用已退出: ") + bundleID);
        traceLaunchPoll(bundleID, attempt, {}, {}, QStringLiteral("terminated"));
        return;
    }
    Weak weak = self;
    const int32_t pid = app.processIdentifier();
    host.loadAppWindowsAfterLaunch(app, [weak, app, bundleID, attempt, pid](const LoadedWindows& record) {
                       std::vector<SkyLight::DeadCandidate> candidates;
                       for (const AXWindowInfo& card : record.cards) candidates.push_back({card.windowID, card.window});
                       // The death check answers later, while the record is only a reference
                       // passed to this callback, so the cards are copied into the closure.
                       SkyLight::preActionDeathCheckAsync(
                           std::move(candidates), pid, [weak, app, bundleID, attempt, cards = record.cards](std::set<uint32_t> dead) {
                               // This only saves a pointless hop to the main queue. The check that
                               // counts is the one made there, just before the object is used.
                               if (weak.expired()) return;
                               dispatch::main().async([weak, app, bundleID, attempt, cards, dead = std::move(dead)] {
                                   if (FocusAndLaunch* s = alive(weak)) s->handleLaunchPoll(app, bundleID, attempt, cards, dead);
                               });
                           });
                   });
}

// Decides the round from the cards that are not dead. With cards 101, 102 and 103 and 101 dead,
// two remain; if 102 has no element and 103 has one, 103 is focused. The pointers in live refer
// into the caller's cards, so they must not be kept beyond this call or captured by delayed work.
void FocusAndLaunch::handleLaunchPoll(const workspace::RunningApplication& app, const QString& bundleID, int attempt,
                                      const std::vector<AXWindowInfo>& cards, const std::set<uint32_t>& dead)
{
    std::vector<const AXWindowInfo*> live;
    std::vector<uint32_t> liveIDs;
    for (const AXWindowInfo& card : cards) {
        if (dead.count(card.windowID)) continue;
        live.push_back(&card);
        liveIDs.push_back(card.windowID);
    }
    // An empty card list and a list of dead cards both lead to another wait. Only the second is
    // logged, because it shows that windows were found and rejected.
    if (!cards.empty() && live.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 启动轮询返回窗全为 ordered-out 残留空壳，继续等真新窗 bundleID=%1 "
                              "attempt=%2 dead=%3")
                   .arg(bundleID)
                   .arg(attempt)
                   .arg(SkyLight::widList(dead)));
    if (live.empty()) {
        // Attempts count from 0, so there is one more load than the limit. With a limit of 2,
        // attempts 0 and 1 wait, and attempt 2 gives up and only activates the app. The launch
        // mark stays set during the waits.
        if (attempt < launchFocusMaxAttempts) {
            traceLaunchPoll(bundleID, attempt, liveIDs, dead, QStringLiteral("wait"));
            Weak weak = self;
            dispatch::main().asyncAfter(launchFocusRetryInterval, [weak, app, bundleID, attempt] {
                if (FocusAndLaunch* s = alive(weak)) s->pollLaunchedAppWindows(app, bundleID, attempt + 1);
            });
            return;
        }
        launching.erase(bundleID);
        appLog(QStringLiteral("[AppWindowSwitcher] 启动后未等到窗口，仅激活应用 bundleID=") + bundleID);
        traceLaunchPoll(bundleID, attempt, liveIDs, dead, QStringLiteral("activated"));
        app.activate();
        return;
    }
    // The first live card is the default, and the list is known not to be empty here. A card with
    // an element is preferred because focusWindow can act on it directly, where one without would
    // first need a background lookup.
    const AXWindowInfo* chosen = live.front();
    for (const AXWindowInfo* card : live) {
        if (card->window) {
            chosen = card;
            break;
        }
    }
    // The launch ends here whichever branch follows, so the mark is released once for both.
    launching.erase(bundleID);
    // An app still hidden after its reopen would send the focus down the reopen road again, and so
    // on without end: it is only activated.
    if (takesHiddenAppRoad(*chosen, app)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动轮询时应用仍隐藏，不再重开，仅激活应用 bundleID=%1 windowID=%2")
                   .arg(bundleID)
                   .arg(chosen->windowID));
        traceLaunchPoll(bundleID, attempt, liveIDs, dead, QStringLiteral("activated"));
        app.activate();
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 启动完成，聚焦窗口 bundleID=%1 windowID=%2 attempt=%3")
               .arg(bundleID)
               .arg(chosen->windowID)
               .arg(attempt));
    traceLaunchPoll(bundleID, attempt, liveIDs, dead, QStringLiteral("focus"));
    focusWindow(*chosen, app);
}

// Brings the app forward, opens it again through launchApplication and, apart from the Finder,
// arms a delayed fallback. The fallback is separate from the poll: it is armed even when
// launchApplication ignored the call because a launch was already running.
void FocusAndLaunch::reopenApplication(const workspace::RunningApplication& app, const QString& bundleID,
                                       const std::optional<QString>& path)
{
    traceEntry(QStringLiteral("reopenApplication"), [&] {
        return ValueDict{{QStringLiteral("pid"), Value(app.processIdentifier())},
                         {QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("path"), path ? Value(*path) : Value()}};
    });
    app.activate();
    app.unhide();
    // For a running app the open acts as a click on its Dock icon; the launch's poll then focuses
    // the first window that shows up.
    launchApplication(bundleID, path);
    // Tested after the open, so the Finder is still opened and polled like any other app and only
    // the script is left out.
    if (bundleID == kFinderBundleID) {
        appLog(QStringLiteral("[AppWindowSwitcher] 访达无窗重开：openApplication 等价点 Dock 图标必建窗，跳过 reopen 补发 "
                              "bundleID=") +
               bundleID);
        traceReopenFallback(bundleID, QStringLiteral("finder"), std::nullopt);
        return;
    }
    Weak weak = self;
    dispatch::main().asyncAfter(kReopenFallbackDelay, [weak, app, bundleID] {
        if (FocusAndLaunch* s = alive(weak)) s->reopenFallbackIfNoLiveWindow(app, bundleID);
    });
}

// Sends the script only when no usable window is known. With no windows on record it is sent at
// once; otherwise the death check must first find every known window dead.
void FocusAndLaunch::reopenFallbackIfNoLiveWindow(const workspace::RunningApplication& app, const QString& bundleID)
{
    const auto known = AppWindowMonitor::shared().windows(app);
    if (!known || known->empty()) {
        sendReopenScript(bundleID);
        return;
    }
    std::vector<SkyLight::DeadCandidate> candidates;
    // The numbers are kept apart from the candidates because the candidates are moved into the
    // check, and the answer still has to be compared with the full list.
    std::set<uint32_t> knownIDs;
    for (const auto& [wid, element] : *known) {
        candidates.push_back({wid, element});
        knownIDs.insert(wid);
    }
    Weak weak = self;
    SkyLight::preActionDeathCheckAsync(std::move(candidates), app.processIdentifier(),
                                       [weak, bundleID, knownIDs](std::set<uint32_t> dead) {
                                           dispatch::main().async([weak, bundleID, knownIDs, dead = std::move(dead)] {
                                               if (!alive(weak)) return;
                                               // True only when every known window is among the
                                               // dead. Known 101 and 102 with only 101 dead leaves
                                               // a live window, so no script is sent; with both
                                               // dead it is. std::includes needs sorted ranges,
                                               // which the two sets provide.
                                               if (!dead.empty() && std::includes(dead.begin(), dead.end(),
                                                                                  knownIDs.begin(), knownIDs.end())) {
                                                   sendReopenScript(bundleID);
                                               } else {
                                                   traceReopenFallback(bundleID, QStringLiteral("liveWindow"), std::nullopt);
                                               }
                                           });
                                       });
}

// ReopenScript gives no source for an identifier it refuses, and that case ends before anything is
// run. Both ways out write the log line and the trace, so a refusal can be told from a script that
// ran.
void FocusAndLaunch::sendReopenScript(const QString& bundleID)
{
    const std::optional<QString> source = ReopenScript::source(bundleID);
    if (!source) {
        // Only an identifier of letters, digits, dots and hyphens goes into a script: outside text
        // never decides what the script does.
        appLog(QStringLiteral("[AppWindowSwitcher] reopen 补发拒绝：bundleID 含非法字符 bundleID=") +
               ReopenScript::loggable(bundleID));
        logReopenFallback(bundleID, std::nullopt);
        traceReopenFallback(bundleID, QStringLiteral("refused"), std::nullopt);
        return;
    }
    // An empty result does not change the outcome: the trace still says "sent", and its null
    // result covers a script that could not be created or that reported an error.
    const std::optional<QString> result = runAppleScript(*source);
    logReopenFallback(bundleID, result);
    traceReopenFallback(bundleID, QStringLiteral("sent"), result);
}

// Folds two failures into an empty result: a script object that could not be created, tested
// first, and a script that ran into an error. The log lines are what tells them apart, since the
// caller sees the same value for both.
std::optional<QString> FocusAndLaunch::runAppleScript(const QString& source)
{
    const system::AppleScriptResult result = system::runAppleScript(source);
    if (!result.created) {
        appLog(QStringLiteral("[AppWindowSwitcher] NSAppleScript 创建失败"));
        return std::nullopt;
    }
    if (result.error) {
        appLog(QStringLiteral("[AppWindowSwitcher] AppleScript 错误: ") + *result.error);
        return std::nullopt;
    }
    return result.value;
}

} // namespace velmor
