// Launching an app from its hot key: the workspace opens it, and the switcher polls every 0.2 s
// for its first live window and focuses it. A window that the window server shows to be an
// ordered-out residue does not count.

#include "switcher/AppWindowSwitcher.h"

#include "platform/workspace/Files.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// Opens the app and then runs a loop of three steps: pollLaunchedAppWindows loads the app's
// windows, a check off to the side finds the dead ones, and handleLaunchPoll focuses a live one or
// schedules the next poll. The bundle ID stays in launchingBundleIDs for the whole loop and blocks
// a second launch, so each way out of the loop has to erase it. The callbacks hold the switcher
// weakly and return to the main queue before they use it.
void AppWindowSwitcher::launchApplication(const QString& bundleID, const std::optional<QString>& path)
{
    traceEntry(QStringLiteral("launchApplication"), [&] {
        return ValueDict{{QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("path"), path ? Value(*path) : Value()}};
    });
    // A second press during a launch opens nothing.
    if (launchingBundleIDs.count(bundleID)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动流程进行中，忽略重复触发: ") + bundleID);
        return;
    }
    std::optional<QString> location = workspace::urlForApplication(bundleID);
    // The workspace's own answer for the bundle ID wins; the given path is a fallback and counts
    // only if something exists there.
    if (!location && path && workspace::files::exists(*path)) location = *path;
    if (!location) {
        appLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: 未找到应用路径 bundleID=%1 appPath=%2")
                   .arg(bundleID, path ? *path : QStringLiteral("nil")));
        return;
    }
    // Marked only once a location is known, so the failed lookup above has nothing to undo, and
    // before the open call, so its completion finds the mark already set.
    launchingBundleIDs.insert(bundleID);
    appLog(QStringLiteral("[AppWindowSwitcher] 启动应用: ") + bundleID);

    auto weak = weakSelf();
    workspace::openApplication(*location, workspace::OpenConfiguration{.activates = true},
                               [weak, bundleID](std::optional<workspace::RunningApplication> app,
                                                std::optional<QString> error) {
                                   dispatch::main().async([weak, bundleID, app, error] {
                                       AppWindowSwitcher* s = alive(weak);
                                       if (!s) return;
                                       // An error decides even if an app came along with it. With
                                       // neither an error nor an app the mark is still cleared, or
                                       // the hot key would stay blocked for this app.
                                       if (error) {
                                           s->launchingBundleIDs.erase(bundleID);
                                           appLog(QStringLiteral("[AppWindowSwitcher] 启动应用失败: ") + *error);
                                       } else if (app) {
                                           s->pollLaunchedAppWindows(*app, bundleID, 0);
                                       } else {
                                           s->launchingBundleIDs.erase(bundleID);
                                       }
                                   });
                               });
}

// Runs one round: the windows are loaded, their IDs and elements are checked for dead ones, and
// both results go to handleLaunchPoll with the attempt number unchanged. The exit test comes first
// in each round, so an app that quits during the wait ends the loop instead of using up the
// attempts.
void AppWindowSwitcher::pollLaunchedAppWindows(const workspace::RunningApplication& app, const QString& bundleID,
                                               int attempt)
{
    if (app.isTerminated()) {
        launchingBundleIDs.erase(bundleID);
        appLog(QStringLiteral("[AppWindowSwitcher] 启动后目标应用已退出: ") + bundleID);
        return;
    }
    auto weak = weakSelf();
    const int32_t pid = app.processIdentifier();
    loadAppWindows(WindowLoadUse::loadAppWindowsAfterLaunch, sessionGeneration, app, true, nullptr,
                   [weak, app, bundleID, attempt, pid](const LoadedWindows& record) {
                       std::vector<SkyLight::DeadCandidate> candidates;
                       for (const AXWindowInfo& card : record.cards) candidates.push_back({card.windowID, card.window});
                       SkyLight::preActionDeathCheckAsync(
                           std::move(candidates), pid, [weak, app, bundleID, attempt, cards = record.cards](std::set<uint32_t> dead) {
                               // This only saves a needless hop to the main queue; alive, called
                               // there, decides whether the switcher can be used.
                               if (weak.expired()) return;
                               dispatch::main().async([weak, app, bundleID, attempt, cards, dead = std::move(dead)] {
                                   if (AppWindowSwitcher* s = alive(weak)) s->handleLaunchPoll(app, bundleID, attempt, cards, dead);
                               });
                           });
                   });
}

void AppWindowSwitcher::handleLaunchPoll(const workspace::RunningApplication& app, const QString& bundleID, int attempt,
                                         const std::vector<AXWindowInfo>& cards, const std::set<uint32_t>& dead)
{
    // The pointers refer into cards, so live and chosen are valid only during this call; the retry
    // below captures none of them.
    std::vector<const AXWindowInfo*> live;
    for (const AXWindowInfo& card : cards)
        if (!dead.count(card.windowID)) live.push_back(&card);
    if (!cards.empty() && live.empty())
        appLog(QStringLiteral("[AppWindowSwitcher] 启动轮询返回窗全为 ordered-out 残留空壳，继续等真新窗 bundleID=%1 "
                              "attempt=%2 dead=%3")
                   .arg(bundleID)
                   .arg(attempt)
                   .arg(SkyLight::widList(dead)));
    if (live.empty()) {
        // Attempts count from 0 and the limit itself is still polled: a limit of 3 would give
        // attempts 0, 1, 2 and 3, four polls in all. The delay starts after a round's answer, so
        // the time between polls is the interval plus the time the round took.
        if (attempt < launchFocusMaxAttempts) {
            auto weak = weakSelf();
            dispatch::main().asyncAfter(launchFocusRetryInterval, [weak, app, bundleID, attempt] {
                if (AppWindowSwitcher* s = alive(weak)) s->pollLaunchedAppWindows(app, bundleID, attempt + 1);
            });
            return;
        }
        launchingBundleIDs.erase(bundleID);
        appLog(QStringLiteral("[AppWindowSwitcher] 启动后未等到窗口，仅激活应用 bundleID=") + bundleID);
        app.activate();
        return;
    }
    // The first live window that has an element is preferred. If the first has none and the second
    // has one, the second is chosen; if none has one, the first stays the choice.
    const AXWindowInfo* chosen = live.front();
    for (const AXWindowInfo* card : live) {
        if (card->window) {
            chosen = card;
            break;
        }
    }
    launchingBundleIDs.erase(bundleID);
    appLog(QStringLiteral("[AppWindowSwitcher] 启动完成，聚焦窗口 bundleID=%1 windowID=%2 attempt=%3")
               .arg(bundleID)
               .arg(chosen->windowID)
               .arg(attempt));
    focusWindow(*chosen, app);
}

} // namespace velmor
