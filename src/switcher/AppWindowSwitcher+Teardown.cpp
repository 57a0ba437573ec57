// Ending a session: everything it installed goes, a new generation makes its late callbacks stale,
// and the panel leaves the screen (a short fade, or at once when a completion acts on a window next).
// Live thumbnails it produced reach the thumbnail cache once, whichever way its panel ends.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/LiveThumbnails.h"

#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/screens/AnimationContext.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/LiveRefresh.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelReflow.h"
#include "switcher/TriggerKeys.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Takes a session apart on the main thread and sees its panel off the screen. closeSwitcher first
// unhooks the monitor and stops the session's parts, gathers the live pictures, begins a new
// generation, and then ends in one of three ways: no panel, a panel removed at once for a
// completion, or a fade. In the fade the pictures wait under the panel's address until
// finishPanelFadeOut or the next closeSwitcher takes them. dismissSwitcher is the same close with
// a cancel event before it.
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

// A call from another thread returns before anything is closed; the work and the completion follow
// on the main queue, and both are dropped if the switcher is gone by then.
void AppWindowSwitcher::closeSwitcher(std::function<void()> completion)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, completion = std::move(completion)]() mutable {
            if (AppWindowSwitcher* s = alive(weak)) s->closeSwitcher(std::move(completion));
        });
        return;
    }
    traceEntry(QStringLiteral("closeSwitcher"),
               [&] { return ValueDict{{QStringLiteral("completion"), Value(completion != nullptr)}}; });

    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    // The callbacks go before the reconcile below, so the changes it finds are not delivered to
    // the session being closed.
    monitor.onChange = nullptr;
    monitor.onApplicationHiddenStateChange = nullptr;
    resetGlobalSessionState();
    monitor.suppressReconcileRemoval = false;
    // Windows that went away during the session are reconciled now.
    if (monitor.isRunning()) monitor.reconcileAllObservedApps();

    liveRefresh().stopStuckWindowRecheckTimer();
    hideConfirmationTokens().clear();
    triggerKeys().removeSessionListeners();
    panelWindows().stopPresentAnimating();

    // A panel still fading from an earlier close is finished now, so at most one fades at a time.
    if (!panelWindows().fadingOutPanels().empty()) {
        const std::vector<std::shared_ptr<SwitcherPanel>> finished = panelWindows().takeFadingOutPanels();
        QStringList numbers;
        for (const std::shared_ptr<SwitcherPanel>& panel : finished) {
            panel->window().setAlphaValue(0);
            panel->window().orderOut();
            panel->window().close();
            numbers << QString::number(panel->window().windowNumber());
            // The pictures are looked up by the panel's address, so they are taken while the panel
            // is still held here.
            if (const auto pairs = liveThumbnails().takeFlushPairs(panel.get())) storeFlushPairs(*pairs);
            panelWindows().retireViews(detached(panel));
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 清退淡出中旧面板 winNums=[%1]").arg(numbers.join(QStringLiteral(", "))));
    }

    split().resetForNextSession();

    thumbnailCapture().cancelAllCaptureTasks();
    closeBatch().forgetDeferredThumbnailViewRefresh();
    // Reads the session's cards and the live frames, so it has to run before live thumbnails are
    // stopped and before the cards are cleared. The pairs are copies and outlive both.
    const std::vector<std::pair<AXWindowInfo, QImage>> pairs = liveThumbnailFlushPairs();
    liveThumbnails().stopLiveThumbnails();
    thumbnailCapture().setLiveThumbnailRefreshStartDeferred(false);
    session().forgetManuallyMinimized();
    resetCloseBatchState();

    panelReflow().endForSessionClose();
    // From here on a callback that captured the earlier generation, such as the monitor's or a
    // late batch of fits, finds a mismatch and does nothing.
    session().beginGeneration();

    std::shared_ptr<SwitcherPanel> panel = panelWindows().takeSwitcherWindow();
    panelWindows().removeOverlayWindows();
    // Sent for a close without a panel too; hadPanel tells the two apart.
    if (sessionTrace)
        sessionTrace(SwitcherSessionEvent::closed, ValueDict{{QStringLiteral("completion"), Value(completion != nullptr)},
                                                     {QStringLiteral("hadPanel"), Value(panel != nullptr)}});

    const auto clearSessionCards = [this] {
        panelWindows().forgetHostingView();
        session().clear();
        triggerKeys().clearTrigger();
    };

    // With nothing to fade, the popups vanish at once, and the completion still runs, after the
    // cards are cleared and the pictures stored.
    if (!panel) {
        panelWindows().hidePageDots(true);
        panelWindows().hideFloatTooltip(true);
        split().closeSplitLayoutPopup(true);
        clearSessionCards();
        storeFlushPairs(pairs);
        if (completion) completion();
        return;
    }

    clearSessionCards();
    // The panel stays on screen during the fade, and without this it would still take clicks meant
    // for what lies beneath it.
    panel->window().setIgnoresMouseEvents(true);
    const bool immediately = completion != nullptr;
    panelWindows().hidePageDots(immediately);
    panelWindows().hideFloatTooltip(immediately);
    split().closeSplitLayoutPopup(immediately);

    if (completion) {
        // The window the completion acts on must not be covered by the panel, even for a frame.
        panel->window().setAlphaValue(0);
        panel->window().orderOut();
        // Runs once the panel is off the screen but before it is closed and the pictures are
        // stored, so the action on the window does not wait for the cache.
        completion();
        panel->window().close();
        storeFlushPairs(pairs);
        panelWindows().retireViews(detached(std::move(panel)));
        return;
    }

    panelWindows().addFadingOutPanel(panel);
    liveThumbnails().holdFlushPairs(panel.get(), pairs);
    panel->window().resignKey();
    // The animation holds the panel weakly; the list of fading panels keeps it alive until the
    // fade ends or a later close takes it.
    const std::weak_ptr<SwitcherPanel> weakPanel = panel;
    auto weak = weakSelf();
    screens::AnimationContext::runAnimationGroup(
        [&](screens::AnimationContext& context) {
            context.duration = kCloseFadeDuration;
            context.timingFunction = SwitcherPanelTiming::kCurve;
            panel->window().animator().setAlphaValue(0);
        },
        [weak, weakPanel] {
            AppWindowSwitcher* s = alive(weak);
            const std::shared_ptr<SwitcherPanel> p = weakPanel.lock();
            if (s && p) s->finishPanelFadeOut(p);
        });
}

void AppWindowSwitcher::dismissSwitcher()
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak] {
            if (AppWindowSwitcher* s = alive(weak)) s->dismissSwitcher();
        });
        return;
    }
    traceEntry(QStringLiteral("dismissSwitcher"));
    // Sent while the panel is still there, since closeSwitcher takes it away; a cancelled session
    // therefore reports cancelled first and closed second.
    if (sessionTrace && switcherWindow())
        sessionTrace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("click"))}});
    closeSwitcher();
}

std::vector<std::pair<AXWindowInfo, QImage>> AppWindowSwitcher::liveThumbnailFlushPairs() const
{
    std::vector<std::pair<AXWindowInfo, QImage>> pairs;
    // The two lists may differ in length, so only positions present in both are read: 5 cards and
    // 3 thumbnails give 3 positions.
    const size_t n = std::min(session().cards().size(), session().thumbnails().size());
    for (size_t i = 0; i < n; ++i) {
        if (!session().thumbnails()[i]) continue;
        // A card without a live frame is left out, so a picture that was merely shown from the
        // cache is not stored again.
        if (liveThumbnails().frames()->hasFrame(session().cards()[i].windowID))
            pairs.emplace_back(session().cards()[i], *session().thumbnails()[i]);
    }
    return pairs;
}

void AppWindowSwitcher::finishPanelFadeOut(const std::shared_ptr<SwitcherPanel>& panel)
{
    // False means a later closeSwitcher already took this panel, closed it and stored its
    // pictures, so the late end of the animation must not repeat that.
    if (!panelWindows().removeFadingOutPanel(panel)) return;
    panel->window().orderOut();
    panel->window().close();
    if (const auto pairs = liveThumbnails().takeFlushPairs(panel.get())) storeFlushPairs(*pairs);
}

} // namespace velmor
