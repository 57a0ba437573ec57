// Focus mode after a confirmed card, and the close batch's state a session leaves behind.
//
// Focus mode clears the confirmed window's Space in the background (FocusModeWorker); with the
// action "hide" the worker lists the other apps there and the chain below hides them one at a time
// on main, each waiting for its confirmation. A newer confirm or hot-key press raises the token's
// generation and the chain stops before its next app.

#include "switcher/WindowActions.h"

#include "actions/FocusModeWorker.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/OpenSessionState.h"
#include "thumbnails/SwitcherThumbnailCache.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

constexpr auto kFocusModeHiddenReason = SwitcherThumbnailCache::bits(SwitcherThumbnailCache::FrozenReason::hidden);

} // namespace

void WindowActions::runFocusMode(const AXWindowInfo& card, bool onOtherSpace)
{
    traceEntry(QStringLiteral("runFocusMode"), [&] {
        return ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))},
                         {QStringLiteral("onOtherSpace"), Value(onOtherSpace)}};
    });
    if (!SwitcherSettings::focusMode()) return;
    const FocusModeTask task{onOtherSpace, card.windowID, card.owner.pid, SwitcherSettings::focusModeAction(),
                             focusModeTaskToken, focusModeTaskToken->bumpGeneration()};
    appLog(QStringLiteral("[AppWindowSwitcher][设置窗口,focus-method-selector-20261106] 专注任务开始 action=%1 wid=%2 pid=%3")
               .arg(task.action)
               .arg(task.targetWindowID)
               .arg(task.targetPID));
    FocusModeWorker::traceStep(task, QStringLiteral("started"), {{QStringLiteral("pid"), Value(task.targetPID)}});
    dispatch::global(dispatch::QoS::userInitiated).async([weak = Weak(self), task] {
        FocusModeWorker::run(task, [weak, task](std::vector<int32_t> pids) {
            dispatch::main().async([weak, task, pids = std::move(pids)] {
                if (!task.isCurrent()) return;
                if (WindowActions* s = alive(weak)) s->hideNextFocusModeApp(task, pids, 0, 0);
            });
        });
    });
}

void WindowActions::hideNextFocusModeApp(const FocusModeTask& task, std::vector<int32_t> pids, size_t index,
                                         int succeeded)
{
    if (!task.isCurrent()) return;
    std::optional<workspace::RunningApplication> app;
    for (; index < pids.size(); ++index) {
        app = workspace::runningApplication(pids[index]);
        if (app && app->activationPolicy() == workspace::ActivationPolicy::regular && !app->isHidden()) break;
        app.reset();
        if (!task.isCurrent()) return;
    }
    if (!app) {
        appLog(QStringLiteral("[AppWindowSwitcher][设置窗口,focus-method-selector-20261106] 专注隐藏完成 requested=%1 "
                              "succeeded=%2 wid=%3")
                   .arg(pids.size())
                   .arg(succeeded)
                   .arg(task.targetWindowID));
        return FocusModeWorker::traceStep(task, QStringLiteral("done"), {{QStringLiteral("targets"), Value(int64_t(pids.size()))}});
    }
    const int32_t pid = pids[index];
    FocusModeWorker::traceStep(task, QStringLiteral("hiding"), {{QStringLiteral("pid"), Value(pid)}});
    SwitcherThumbnailCache::freezeCachedApp(
        pid, kFocusModeHiddenReason, [app = *app] { return app.isHidden(); },
        [task, pid](int count) {
            if (!task.isCurrent()) return;
            appLog(QStringLiteral("[AppWindowSwitcher] [窗口 WindowSwitcher,last-frame-freeze-20261106-01] "
                                  "专注模式真实隐藏目标冻结 pid=%1 frozen=%2")
                       .arg(pid)
                       .arg(count));
        });
    hideApp(*app, pid, [weak = Weak(self), task, pids = std::move(pids), index, succeeded, app = *app, pid](HideOutcome outcome) {
        // Superseded counts as failed here: the app may be shown, and the chain goes on while current.
        const bool hidden = outcome == HideOutcome::hidden;
        if ((!hidden || !task.isCurrent()) && !app.isHidden())
            SwitcherThumbnailCache::unfreezeApp(kFocusModeHiddenReason, pid);
        WindowActions* s = alive(weak);
        if (s && task.isCurrent()) s->hideNextFocusModeApp(task, pids, index + 1, succeeded + (hidden ? 1 : 0));
    });
}

} // namespace velmor
