// The switcher's side of its all-apps part: the all-apps hot key's entry point, which steps an open
// all-apps panel and hands every other press to the part, and the link the part is given when it is
// made: what it reads of the open session and what it asks of the rest of the switcher.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/AppWindowSwitcherParts.h"

#include "inventory/AppWindowChange.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/workspace/Workspace.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/AllAppsHost.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveRefresh.h"
#include "switcher/PanelReflow.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

// One object answers both interfaces of the all-apps part by forwarding to the switcher, and it
// keeps no copy of session state, so each query reflects the session at the moment of the call. A
// hot key press enters at handleAllAppsHotkeyPressed, goes to aggregateForPress, and may come back
// later through openGlobalSession with the cards to show. makeAllApps has to run before allApps or
// openSessionState, since these dereference what it creates.
class AppWindowSwitcher::Parts::AllAppsLink final : public OpenSessionState, public AllAppsHost {
public:
    explicit AllAppsLink(AppWindowSwitcher& switcher) : s(switcher) {}

    // --- OpenSessionState ---
    bool isPanelOpen() const override { return s.switcherWindow() != nullptr; }
    bool isGlobalSession() const override { return s.session().isGlobal(); }
    int sessionGeneration() const override { return s.session().generation(); }
    std::set<uint32_t> panelWindowIDs() const override
    {
        std::set<uint32_t> ids;
        // With no panel open the answer is an empty set, whatever cards the session still holds.
        if (s.switcherWindow())
            for (const AXWindowInfo& card : s.session().cards()) ids.insert(card.windowID);
        return ids;
    }
    bool isFullscreenTransitionRunning() const override
    {
        const double now = dispatch::uptime();
        // Each entry's value is an uptime, so an entry left in the map stops counting by age
        // alone; one exactly kFullscreenTransitionWindow old is already over.
        return std::any_of(s.session().fullscreenTransitions().begin(), s.session().fullscreenTransitions().end(),
                           [now](const auto& entry) { return now - entry.second < kFullscreenTransitionWindow; });
    }

    // --- AllAppsHost ---
    void openGlobalSession(const std::vector<AXWindowInfo>& cards, events::KeyCode keyCode,
                           events::ModifierFlags modifiers) override
    {
        s.openSwitcherSession(std::nullopt, cards, keyCode, modifiers);
    }
    void applyRefreshedCards(const std::vector<AXWindowInfo>& cards, const QString& cause) override
    {
        // The ids are taken before the refresh replaces the cards. The later comparison goes by
        // position, so ids 7, 9 turning into 9, 7 count as a change although no window came or
        // went.
        const std::vector<uint32_t> before = PanelReflow::windowIDs(s.session().cards());
        s.panelReflow().refreshOpenPanelCards(cards);
        // An empty list has closed the panel.
        if (s.switcherWindow())
            s.panelReflow().traceRefresh(cause, before, PanelReflow::windowIDs(s.session().cards()) != before);
    }
    void forgetManualMinimize(uint32_t wid) override { s.session().setManuallyMinimized(wid, false); }
    void prefetchShareableContentForPress() override
    {
        // The access check runs only when captures go through screen capture; if either test
        // fails, nothing is fetched ahead.
        if (ThumbnailCapture::capturesThroughScreenCapture() && capture::preflightScreenCaptureAccess())
            ThumbnailCapture::prefetchShareableContent(dispatch::QoS::userInitiated);
    }

    void handlePendingCloseWindowDestroyed(uint32_t wid, AppWindowChange::Kind kind) override
    {
        s.liveRefresh().handlePendingCloseWindowDestroyed(wid, kind);
    }
    bool takeInventoryIntoCloseBatch(const std::vector<AXWindowInfo>& cards) override
    {
        // Without ghosts the cards are left untouched and false tells the caller that they are
        // still its to apply.
        if (s.closeBatch().state().closeGhostInfo.empty()) return false;
        s.liveRefresh().applyInventoryDuringCloseBatch(cards);
        return true;
    }

private:
    // Held by reference, so the link must not be used after the switcher is gone.
    AppWindowSwitcher& s;
};

void AppWindowSwitcher::Parts::makeAllApps(AppWindowSwitcher& s)
{
    // The link comes first because the part is built on references to it, the same object serving
    // as session state and as host.
    allAppsLink = std::make_shared<AllAppsLink>(s);
    allAppsPart = std::make_shared<AllAppsAggregator>(*allAppsLink, *allAppsLink);
}

const OpenSessionState& AppWindowSwitcher::Parts::openSessionState() const { return *allAppsLink; }

AllAppsAggregator& AppWindowSwitcher::allApps() { return *parts->allAppsPart; }
const AllAppsAggregator& AppWindowSwitcher::allApps() const { return *parts->allAppsPart; }

void AppWindowSwitcher::handleAllAppsHotkeyPressed(events::KeyCode keyCode, events::ModifierFlags modifiers)
{
    if (!dispatch::isMainThread()) {
        // Off the main thread the whole call is queued again and this pass ends before the trace
        // and the key mark, so both happen once per press. The weak handle turns the queued call
        // into nothing if the switcher has gone by then.
        auto weak = weakSelf();
        dispatch::main().async([weak, keyCode, modifiers] {
            if (AppWindowSwitcher* s = alive(weak)) s->handleAllAppsHotkeyPressed(keyCode, modifiers);
        });
        return;
    }
    traceEntry(QStringLiteral("handleAllAppsHotkeyPressed"), [&] {
        return ValueDict{{QStringLiteral("keyCode"), Value(int(keyCode))},
                         {QStringLiteral("modifiers"), Value(int64_t(modifiers))}};
    });
    // Marked ahead of the branches, so a press that only steps the panel or starts no run is
    // recorded as well.
    triggerKeys().markKeyDown(keyCode);

    if (switcherWindow()) {
        if (session().isGlobal()) {
            triggerKeys().pressTriggerAgain();
            return;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 全 App 快捷键按下时单 App 面板已开，关闭后重开全局面板"));
        // There is no return here: the same press closes the single-app panel and goes on to
        // request the global one.
        closeSwitcher();
    }

    // Focus-mode work of an earlier confirmation stops at its next check, also for a dropped press.
    windowActions().focusModeToken()->bumpGeneration();
    allApps().aggregateForPress(keyCode, modifiers);
}

} // namespace velmor
