// Ending a session: everything it installed goes, a new generation makes its late callbacks stale,
// and the panel leaves the screen (a short fade, or at once when a completion acts on a window next).
// Live thumbnails it produced reach the thumbnail cache once, whichever way its panel ends.

#include "switcher/SessionLifeCycle.h"

#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/RecycledImage.h"
#include "platform/screens/AnimationContext.h"
#include "platform/system/AllocatorArenas.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/CloseBatch.h"
#include "switcher/LiveRefresh.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/PanelWindows.h"
#include "switcher/SessionLifeCycleHost.h"
#include "switcher/SplitController.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/TriggerKeys.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

void storeFlushPairs(const std::vector<std::pair<AXWindowInfo, QImage>>& pairs)
{
    for (const auto& [card, image] : pairs) SwitcherThumbnailCache::store(image, card);
}

// A closed panel waiting for its teardown hands nothing more to the switcher.
std::shared_ptr<void> detached(std::shared_ptr<SwitcherPanel> panel)
{
    panel->switcher = nullptr;
    return panel;
}

} // namespace

void SessionLifeCycle::closeSwitcher(std::function<void()> completion)
{
    if (!dispatch::isMainThread()) {
        const Weak weak = self;
        dispatch::main().async([weak, completion = std::move(completion)]() mutable {
            if (SessionLifeCycle* s = alive(weak)) s->closeSwitcher(std::move(completion));
        });
        return;
    }
    traceEntry(QStringLiteral("closeSwitcher"),
               [&] { return ValueDict{{QStringLiteral("completion"), Value(completion != nullptr)}}; });
    // Picture memory kept since the last session and not asked for by this one goes back to the
    // system; what this session took stays for the next.
    dispatch::global(dispatch::QoS::background).async([] { graphics::releaseUnusedRecycledBlocks(); });
    // So do the pages the sessions' freed pictures left in the allocator, once the user has stopped
    // switching: the hand-back takes each arena's lock in turn, which the next session's allocations
    // would wait for if it came at once.
    if (allocatorRelease) allocatorRelease->cancel();
    allocatorRelease = dispatch::global(dispatch::QoS::background).asyncAfter(kAllocatorReleaseDelay, [] {
        system::releaseFreedAllocatorPages();
    });

    // An opening closes too, mostly with no session before it.
    const bool hadSession = host.panelWindows().switcherWindow() != nullptr;
    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    monitor.onChange = nullptr;
    monitor.onApplicationHiddenStateChange = nullptr;
    resetGlobalSessionState();
    monitor.suppressReconcileRemoval = false;
    // Windows that went away during the session are reconciled now. Without a session the last
    // close did so and the monitor has kept up since: a second round at an opening would read every
    // app's windows while the panel is being shown.
    if (hadSession && monitor.isRunning()) monitor.reconcileAllObservedApps();

    host.liveRefresh().stopStuckWindowRecheckTimer();
    hideConfirmationTokens().clear();
    host.triggerKeys().removeSessionListeners();
    host.panelWindows().stopPresentAnimating();

    // A panel still fading from an earlier close is finished now, so at most one fades at a time.
    if (!host.panelWindows().fadingOutPanels().empty()) {
        const std::vector<std::shared_ptr<SwitcherPanel>> finished = host.panelWindows().takeFadingOutPanels();
        QStringList numbers;
        for (const std::shared_ptr<SwitcherPanel>& panel : finished) {
            panel->window().setAlphaValue(0);
            panel->window().orderOut();
            panel->window().close();
            numbers << QString::number(panel->window().windowNumber());
            if (const auto pairs = host.liveThumbnails().takeFlushPairs(panel.get())) storeFlushPairs(*pairs);
            host.panelWindows().retireViews(detached(panel));
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 清退淡出中旧面板 winNums=[%1]").arg(numbers.join(QStringLiteral(", "))));
    }

    host.split().resetForNextSession();

    host.thumbnailCapture().cancelAllCaptureTasks();
    host.closeBatch().forgetDeferredThumbnailViewRefresh();
    const std::vector<std::pair<AXWindowInfo, QImage>> pairs = liveThumbnailFlushPairs();
    host.liveThumbnails().stopLiveThumbnails();
    host.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(false);
    host.session().forgetManuallyMinimized();
    host.closeBatch().resetCloseBatchState();

    host.reflow().endForSessionClose();
    host.session().beginGeneration();

    std::shared_ptr<SwitcherPanel> panel = host.panelWindows().takeSwitcherWindow();
    host.panelWindows().removeOverlayWindows();
    if (const auto& trace = host.sessionTrace())
        trace(SwitcherSessionEvent::closed, ValueDict{{QStringLiteral("completion"), Value(completion != nullptr)},
                                                      {QStringLiteral("hadPanel"), Value(panel != nullptr)}});

    const auto clearSessionCards = [this] {
        host.panelWindows().forgetHostingView();
        host.session().clear();
        host.triggerKeys().clearTrigger();
    };

    if (!panel) {
        host.panelWindows().hidePageDots(true);
        host.panelWindows().hideFloatTooltip(true);
        host.split().closeSplitLayoutPopup(true);
        clearSessionCards();
        storeFlushPairs(pairs);
        if (completion) completion();
        return;
    }

    clearSessionCards();
    panel->window().setIgnoresMouseEvents(true);
    const bool immediately = completion != nullptr;
    host.panelWindows().hidePageDots(immediately);
    host.panelWindows().hideFloatTooltip(immediately);
    host.split().closeSplitLayoutPopup(immediately);

    if (completion) {
        // The window the completion acts on must not be covered by the panel, even for a frame.
        panel->window().setAlphaValue(0);
        panel->window().orderOut();
        completion();
        panel->window().close();
        storeFlushPairs(pairs);
        host.panelWindows().retireViews(detached(std::move(panel)));
        return;
    }

    host.panelWindows().addFadingOutPanel(panel);
    host.liveThumbnails().holdFlushPairs(panel.get(), pairs);
    panel->window().resignKey();
    const std::weak_ptr<SwitcherPanel> weakPanel = panel;
    const Weak weak = self;
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kCloseFadeDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            panel->window().animator().setAlphaValue(0);
        },
        [weak, weakPanel] {
            SessionLifeCycle* s = alive(weak);
            const std::shared_ptr<SwitcherPanel> p = weakPanel.lock();
            if (s && p) s->finishPanelFadeOut(p);
        });
}

void SessionLifeCycle::dismissSwitcher()
{
    if (!dispatch::isMainThread()) {
        const Weak weak = self;
        dispatch::main().async([weak] {
            if (SessionLifeCycle* s = alive(weak)) s->dismissSwitcher();
        });
        return;
    }
    traceEntry(QStringLiteral("dismissSwitcher"));
    if (const auto& trace = host.sessionTrace(); trace && host.panelWindows().switcherWindow())
        trace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("click"))}});
    closeSwitcher();
}

void SessionLifeCycle::resetGlobalSessionState()
{
    host.allApps().endGlobalSession(host.session().isGlobal());
    host.session().endGlobal();
}

std::vector<std::pair<AXWindowInfo, QImage>> SessionLifeCycle::liveThumbnailFlushPairs() const
{
    OpenSession& session = host.session();
    std::vector<std::pair<AXWindowInfo, QImage>> pairs;
    const size_t n = std::min(session.cards().size(), session.thumbnails().size());
    for (size_t i = 0; i < n; ++i) {
        if (!session.thumbnails()[i]) continue;
        if (host.liveThumbnails().frames()->hasFrame(session.cards()[i].windowID))
            pairs.emplace_back(session.cards()[i], *session.thumbnails()[i]);
    }
    return pairs;
}

void SessionLifeCycle::finishPanelFadeOut(const std::shared_ptr<SwitcherPanel>& panel)
{
    if (!host.panelWindows().removeFadingOutPanel(panel)) return;
    panel->window().orderOut();
    panel->window().close();
    if (const auto pairs = host.liveThumbnails().takeFlushPairs(panel.get())) storeFlushPairs(*pairs);
}

} // namespace velmor
