// Letting go of the trigger modifiers (the trigger keys report it once) confirms the highlighted
// card. Confirming closes the panel first, then checks the window is still alive and brings it
// forward.

#include "switcher/SessionLifeCycle.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"
#include "switcher/CloseBatch.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/SessionLifeCycleHost.h"
#include "switcher/SplitController.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowCloser.h"

#include <QStringList>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Carries a choice from the release of the trigger to a focused window, in steps that each start
// the next. The release is first offered to the split popup, then weighed against closes still
// running, and only then confirms the selected card. Confirming copies the card and its app,
// closes the panel, and starts a background death check from the close's completion; the answer
// returns to the main thread, which focuses the window or reopens the app. The later steps work
// from those copies and not from the session, and they stop if this object has gone.
QString listText(const std::vector<uint32_t>& ids)
{
    QStringList parts;
    for (uint32_t id : ids) parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

void SessionLifeCycle::confirmOnTriggerRelease()
{
    OpenSession& session = host.session();
    traceEntry(QStringLiteral("confirmOnTriggerRelease"));
    // Without a panel there is nothing to confirm, so a release after the session's end does
    // nothing.
    if (!host.panelWindows().switcherWindow()) return;
    // A split popup open takes the release for its choice.
    if (host.split().confirmOnRelease()) return;
    if (!host.isCloseWorkInFlight()) {
        confirmSelection(session.selectedIndex());
        return;
    }
    const CloseBatchState& batch = host.closeBatch().state();
    const std::vector<uint32_t>& pending = host.windowCloser().pendingCloseWindowIDs();
    // True while some card is not a ghost of a closing window. With cards 11 and 12 and a ghost
    // for 11 it is true; with ghosts for both it is false. No ghosts at all counts as true, even
    // without cards.
    const bool liveCardLeft =
        batch.closeGhostInfo.empty() || std::any_of(session.cards().begin(), session.cards().end(), [&](const AXWindowInfo& card) {
            return !batch.closeGhostInfo.contains(card.windowID);
        });
    // Returns with the panel still open, so closing it is left to the end of the batch. Closes
    // that are merely pending, with nothing queued and no effect playing, do not hold the panel
    // and fall through to the close below.
    if (!liveCardLeft && (!batch.closeQueue.empty() || !batch.playingCloseEffectIDs.empty())) {
        appLog(QStringLiteral("[AppWindowSwitcher] 关闭批次中松开触发键但末张特效未播完，保留面板待特效收口 pending=%1 队列=%2")
                   .arg(listText(pending), listText(batch.closeQueue)));
        return;
    }
    appLog(QStringLiteral("[AppWindowSwitcher] 关闭批次中松开触发键，收起面板不聚焦 pending=%1 队列=%2")
               .arg(listText(pending), listText(batch.closeQueue)));
    // No completion is passed, so no focus step follows this close.
    closeSwitcher();
}

// Can be called from any thread; off the main thread it queues itself and the index is checked
// only when it runs there.
void SessionLifeCycle::confirmSelection(int index)
{
    if (!dispatch::isMainThread()) {
        const Weak weak = self;
        dispatch::main().async([weak, index] {
            if (SessionLifeCycle* s = alive(weak)) s->confirmSelection(index);
        });
        return;
    }
    OpenSession& session = host.session();
    traceEntry(QStringLiteral("confirmSelection"), [&] { return ValueDict{{QStringLiteral("index"), Value(index)}}; });
    // The selected index may be out of range, for example when no cards are left. The panel then
    // closes and no window is focused.
    if (index < 0 || index >= int(session.cards().size())) {
        closeSwitcher();
        return;
    }
    const std::optional<workspace::RunningApplication> app =
        workspace::runningApplication(session.cards()[size_t(index)].owner.pid);
    // The owner may have quit while the panel was open.
    if (!app) {
        closeSwitcher();
        return;
    }
    // A copy, so the correction below leaves the session's card untouched and the steps after the
    // close do not depend on the session's list.
    AXWindowInfo card = session.cards()[size_t(index)];
    // Minimized by an action key in this session: the card may not show it yet.
    if (session.manuallyMinimizedWindowIDs().contains(card.windowID)) card.isMinimized = true;
    // Asked about the corrected copy and kept, because the later steps need the answer after the
    // panel has closed.
    const bool onOtherSpace = FocusAndLaunch::isCardOnOtherSpace(card);
    // Recorded before the close, with the present uptime as its start. A minimized window is left
    // out, which is why the correction above has to come first.
    if (session.isGlobal() && card.isFullscreen && !card.isMinimized && card.desktopIndex)
        session.beginFullscreenTransition(card.windowID, dispatch::uptime());
    if (const auto& trace = host.sessionTrace())
        trace(SwitcherSessionEvent::confirmed, ValueDict{{QStringLiteral("index"), Value(index)},
                                                         {QStringLiteral("wid"), Value(int64_t(card.windowID))},
                                                         {QStringLiteral("pid"), Value(app->processIdentifier())},
                                                         {QStringLiteral("onOtherSpace"), Value(onOtherSpace)}});
    const Weak weak = self;
    // Focusing waits for the close's completion. The app is captured by value, since the optional
    // is local to this call.
    closeSwitcher([weak, app = *app, card, onOtherSpace] {
        if (SessionLifeCycle* s = alive(weak)) s->checkConfirmedWindowLiveness(app, card, onOtherSpace);
    });
}

// Asks about this one window only. The answer is sent on to the main thread before this object is
// looked up, so it is reached only there.
void SessionLifeCycle::checkConfirmedWindowLiveness(const workspace::RunningApplication& app, const AXWindowInfo& card,
                                                    bool onOtherSpace)
{
    const Weak weak = self;
    SkyLight::preActionDeathCheckAsync(
        {SkyLight::DeadCandidate{card.windowID, card.window}}, app.processIdentifier(),
        [weak, app, card, onOtherSpace](std::set<uint32_t> dead) {
            dispatch::main().async([weak, app, card, onOtherSpace, dead = std::move(dead)] {
                if (SessionLifeCycle* s = alive(weak)) s->focusConfirmedWindow(dead, card, app, onOtherSpace);
            });
        });
}

// Both outcomes go on to the focus mode with the same card. The dead set is searched for the
// card's id, so an empty set means the window is alive.
void SessionLifeCycle::focusConfirmedWindow(const std::set<uint32_t>& deadWindowIDs, const AXWindowInfo& card,
                                            const workspace::RunningApplication& app, bool onOtherSpace)
{
    const bool dead = deadWindowIDs.contains(card.windowID);
    if (const auto& trace = host.sessionTrace())
        trace(SwitcherSessionEvent::focused, ValueDict{{QStringLiteral("wid"), Value(int64_t(card.windowID))},
                                                       {QStringLiteral("pid"), Value(app.processIdentifier())},
                                                       {QStringLiteral("dead"), Value(dead)}});
    if (dead) {
        const std::optional<QString> bundleID = app.bundleIdentifier();
        appLog(QStringLiteral("[AppWindowSwitcher] 确认选中 ordered-out 死窗 wid=%1，改走重开 bundleID=%2")
                   .arg(card.windowID)
                   .arg(bundleID.value_or(QStringLiteral("nil"))));
        // An app without a bundle id is still reopened, with an empty string; the word nil appears
        // only in the log.
        host.focusAndLaunch().reopenApplication(app, bundleID.value_or(QString()), std::nullopt);
        // The card's window is gone, so where it used to be no longer counts for the focus mode
        // below.
        onOtherSpace = false;
    } else {
        host.focusAndLaunch().focusWindow(card, app);
    }
    host.windowActions().runFocusMode(card, onOtherSpace);
}

} // namespace velmor
