// Letting go of the trigger modifiers (the trigger keys report it once) confirms the highlighted
// card. Confirming closes the panel first, then checks the window is still alive and brings it
// forward.

#include "switcher/AppWindowSwitcher.h"

#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"
#include "switcher/CloseBatch.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/OpenSession.h"
#include "switcher/SplitController.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowCloser.h"

#include <QStringList>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Turns a trigger release or a chosen index into a focused window, through steps that run partly
// after the call returns. confirmOnTriggerRelease settles what close work and an open split popup
// allow, confirmSelection resolves the card and its application, and checkConfirmedWindowLiveness
// passes the dead set to focusConfirmedWindow, which focuses the window or reopens its
// application. The later steps work on copies of the card and application, since the panel is
// closed by then, and reach the switcher through a weak reference, so they end quietly if it is
// gone.
QString listText(const std::vector<uint32_t>& ids)
{
    QStringList parts;
    for (uint32_t id : ids) parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void AppWindowSwitcher::confirmOnTriggerRelease()
{
    traceEntry(QStringLiteral("confirmOnTriggerRelease"));
    if (!switcherWindow()) return;
    // A split popup open takes the release for its choice.
    if (split().confirmOnRelease()) return;
    // With no close under way the highlighted card is confirmed as usual. The rest of the method
    // handles a release during closes, where no card is focused.
    if (!isCloseWorkInFlight()) {
        confirmSelection(session().selectedIndex());
        return;
    }
    // A card counts as live when its window has no ghost entry. Cards 11 and 12 with a ghost for
    // 11 leave one live; ghosts for both leave none. With no ghosts at all this is true without
    // looking at the cards.
    const bool liveCardLeft = closeBatch().state().closeGhostInfo.empty() ||
                              std::any_of(session().cards().begin(), session().cards().end(), [&](const AXWindowInfo& card) {
                                  return !closeBatch().state().closeGhostInfo.contains(card.windowID);
                              });
    // The panel stays up only if all cards are ghosts and a queued close or a playing effect
    // remains. This return closes nothing, so the end of the effects has to do it.
    if (!liveCardLeft && (!closeBatch().state().closeQueue.empty() || !closeBatch().state().playingCloseEffectIDs.empty())) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭批次中松开触发键但末张特效未播完，保留面板待特效收口 pending=%1 队列=%2")
                   .arg(listText(windowCloser().pendingCloseWindowIDs()), listText(closeBatch().state().closeQueue)));
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭批次中松开触发键，收起面板不聚焦 pending=%1 队列=%2")
               .arg(listText(windowCloser().pendingCloseWindowIDs()), listText(closeBatch().state().closeQueue)));
    // No completion is passed, so this path goes on to no liveness check and no focus.
    closeSwitcher();
}

void AppWindowSwitcher::confirmSelection(int index)
{
    // Session and panel are used on the main thread, so a call from elsewhere is posted there and
    // returns at once. The index is checked when the posted call runs, against the cards of that
    // moment.
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, index] {
            if (AppWindowSwitcher* s = alive(weak)) s->confirmSelection(index);
        });
        return;
    }
    traceEntry(QStringLiteral("confirmSelection"), [&] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
    // An index such as -1, or any index when there are no cards, closes the panel without
    // focusing.
    if (index < 0 || index >= int(session().cards().size())) {
        closeSwitcher();
        return;
    }
    const std::optional<workspace::RunningApplication> app =
        workspace::runningApplication(session().cards()[size_t(index)].owner.pid);
    // The owning process has already quit, so there is no application to bring forward.
    if (!app) {
        closeSwitcher();
        return;
    }
    // A copy, so the minimized mark below leaves the session's card alone and the values remain
    // usable after the panel closes.
    AXWindowInfo card = session().cards()[size_t(index)];
    // Minimized by an action key in this session: the card may not show it yet.
    if (session().manuallyMinimizedWindowIDs().contains(card.windowID)) card.isMinimized = true;
    // Worked out after the minimized mark and before the close, then carried along as a plain
    // value.
    const bool onOtherSpace = FocusAndLaunch::isCardOnOtherSpace(card);
    // The transition is noted only in a global session, for a fullscreen card that is not
    // minimized and has a desktop index.
    if (session().isGlobal() && card.isFullscreen && !card.isMinimized && card.desktopIndex)
        session().beginFullscreenTransition(card.windowID, dispatch::uptime());
    if (sessionTrace)
        sessionTrace(SwitcherSessionEvent::confirmed, ValueDict{{QStringLiteral("index"), Value(index)},
                                                        {QStringLiteral("wid"), Value(int64_t(card.windowID))},
                                                        {QStringLiteral("pid"), Value(app->processIdentifier())},
                                                        {QStringLiteral("onOtherSpace"), Value(onOtherSpace)}});
    auto weak = weakSelf();
    // The liveness check starts from the close's completion, so focusing does not compete with a
    // panel that is still up.
    closeSwitcher([weak, app = *app, card, onOtherSpace] {
        if (AppWindowSwitcher* s = alive(weak)) s->checkConfirmedWindowLiveness(app, card, onOtherSpace);
    });
}

void AppWindowSwitcher::checkConfirmedWindowLiveness(const workspace::RunningApplication& app, const AXWindowInfo& card,
                                                     bool onOtherSpace)
{
    auto weak = weakSelf();
    SkyLight::preActionDeathCheckAsync(
        {SkyLight::DeadCandidate{card.windowID, card.window}}, app.processIdentifier(),
        [weak, app, card, onOtherSpace](std::set<uint32_t> dead) {
            // The result is posted to the main queue whichever thread delivers it, and the weak
            // reference is resolved there, just before use.
            dispatch::main().async([weak, app, card, onOtherSpace, dead = std::move(dead)] {
                if (AppWindowSwitcher* s = alive(weak)) s->focusConfirmedWindow(dead, card, app, onOtherSpace);
            });
        });
}

void AppWindowSwitcher::focusConfirmedWindow(const std::set<uint32_t>& deadWindowIDs, const AXWindowInfo& card,
                                             const workspace::RunningApplication& app, bool onOtherSpace)
{
    const bool dead = deadWindowIDs.contains(card.windowID);
    if (sessionTrace)
        sessionTrace(SwitcherSessionEvent::focused, ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))},
                                                      {QStringLiteral("pid"), Value(app.processIdentifier())},
                                                      {QStringLiteral("dead"), Value(dead)}});
    if (dead) {
        const std::optional<QString> bundleID = app.bundleIdentifier();
        appLog(QStringLiteral("[AppWindowSwitcher] 确认选中 ordered-out 死窗 wid=%1，改走重开 bundleID=%2")
                   .arg(card.windowID)
                   .arg(bundleID.value_or(QStringLiteral("nil"))));
        // An application without a bundle identifier passes an empty string; the log line above
        // writes nil for it.
        focusAndLaunch().reopenApplication(app, bundleID.value_or(QString()), std::nullopt);
        // The dead window's Space no longer matters once the application is reopened, so focus
        // mode below is told the card is not on another one.
        onOtherSpace = false;
    } else {
        focusAndLaunch().focusWindow(card, app);
    }
    // Runs after both branches, for a reopened application as well as a focused window.
    windowActions().runFocusMode(card, onOtherSpace);
}

} // namespace velmor
