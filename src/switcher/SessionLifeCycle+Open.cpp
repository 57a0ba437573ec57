// Opening a session: the old one ends, the new one's state is installed with everything that listens
// while the panel is open (monitors, watchdog, cancel tap, window-monitor hooks, recheck timer), then
// the panel is shown and capture starts.

#include "switcher/SessionLifeCycle.h"

#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/LiveRefresh.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelWindows.h"
#include "switcher/SessionLifeCycleHost.h"
#include "switcher/SplitController.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"
#include "thumbnails/ImageFit.h"
#include "thumbnails/SwitcherThumbnailCache.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace velmor {

using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

// Replaces whatever session is open with a new one and ends with the panel on screen and capture
// running. The state goes in first: cards and selection, the pictures already at hand, title size
// and trigger. A generation number is then begun and handed to the delayed work and the monitor
// callbacks, which compare it with the session's current one so that those left from an earlier
// session do nothing. The helpers at the end supply the pictures from the disk cache and the two
// sizes the panel is laid out with. No app means a session over all apps.
void SessionLifeCycle::openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                                           const std::vector<AXWindowInfo>& windows, events::KeyCode keyCode,
                                           events::ModifierFlags modifiers)
{
    // The arguments are copied into the queued call, so the caller's references may go. Off the
    // main thread this returns before the session is open.
    if (!dispatch::isMainThread()) {
        const Weak weak = self;
        dispatch::main().async([weak, app, windows, keyCode, modifiers] {
            if (SessionLifeCycle* s = alive(weak)) s->openSwitcherSession(app, windows, keyCode, modifiers);
        });
        return;
    }
    OpenSession& session = host.session();
    // Read before the close below empties the table.
    const bool keyStillDown = host.triggerKeys().isKeyPhysicallyDown(keyCode);
    closeSwitcher();

    // The selection is worked out from the same list that becomes the session's cards, so its
    // index fits them.
    session.open(app, windows, app ? initialSelectionIndex(windows, *app) : initialGlobalSelectionIndex(windows));
    host.windowActions().forgetPendingFullscreenExits();

    std::vector<size_t> fittedLater;
    // Fits already stored are fetched first and passed to both calls below, so the disk read can
    // skip those cards. The fitting reports through fittedLater the cards it leaves, which are
    // handed on once the generation exists.
    const std::vector<std::optional<QImage>> known = host.thumbnailCapture().storedOpeningFits(windows);
    session.setThumbnails(host.thumbnailCapture().fitOpeningPageThumbnails(
        windows, loadSessionThumbnails(windows, known), fittedLater, known));
    // Thumbnails and windows share their indexes. Only cards that open with a picture have the
    // fade claimed; the others leave it open for a later picture.
    for (size_t i = 0; i < session.thumbnails().size(); ++i)
        if (session.thumbnails()[i])
            host.liveThumbnails().frames()->box(windows[i].windowID)->sourceFadeClaimed = true;
    host.panelWindows().setTitleSize(storedTitleSize());

    host.triggerKeys().setTrigger(keyCode, modifiers);
    host.split().clearConfirmation();
    // Begun before any callback or delayed job below is set up, since each of them captures this
    // number.
    const int generation = session.beginGeneration();
    host.thumbnailCapture().fitThumbnailsAfterPanel(fittedLater, generation);

    traceEntry(QStringLiteral("openSwitcherSession"), [&] {
        ValueArray cards;
        for (const AXWindowInfo& card : windows) cards.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("pid"), app ? Value(app->processIdentifier()) : Value()},
                         {QStringLiteral("cards"), Value(cards)},
                         {QStringLiteral("currentIndex"), Value(session.selectedIndex())},
                         {QStringLiteral("triggerKeyCode"), Value(int(keyCode))},
                         {QStringLiteral("triggerModifiers"), Value(int64_t(modifiers))}};
    });

    hideConfirmationTokens().clear();
    // The key state read before the close is passed in, because the trigger table no longer holds
    // it.
    host.triggerKeys().installSessionListeners(keyStillDown);

    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (session.isGlobal()) {
        host.allApps().attachTemporaryObservers(windows);
        monitor.suppressReconcileRemoval = true;
        const Weak weak = self;
        // The monitor is shared and has one slot for this callback, so the assignment replaces the
        // one before it.
        monitor.onChange = [weak, generation](const AppWindowChange& change) {
            SessionLifeCycle* s = alive(weak);
            if (s && s->host.session().generation() == generation)
                s->host.liveRefresh().handleGlobalSessionWindowChange(change);
        };
    } else {
        // Reading the app here relies on a session opened without one being global.
        installAppSessionHooks(*app);
        host.liveRefresh().scheduleRepullAfterOpen(*app, generation);
    }
    {
        const Weak weak = self;
        // Set for both kinds of session, unlike the change callback above.
        monitor.onApplicationHiddenStateChange = [weak, generation](const workspace::RunningApplication& owner,
                                                                    bool hidden) {
            SessionLifeCycle* s = alive(weak);
            if (s && s->host.session().generation() == generation)
                s->host.liveRefresh().handleAppHiddenStateChange(owner, hidden);
        };
    }
    host.liveRefresh().startStuckWindowRecheckTimer();

    // Must come before the panel is shown, as the panel is sized for this height.
    session.setThumbHeight(thumbHeightForMainScreen());
    host.thumbnailCapture().readDrawnOnCards(generation);
    host.panelWindows().showSwitcherPanel();
    host.thumbnailCapture().showEarlyReadsDone(generation);
    // Set before capture starts, so capture begins with the live refresh already deferred.
    host.thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    if (const auto& trace = host.sessionTrace()) trace(SwitcherSessionEvent::opened, ValueDict{});
    host.thumbnailCapture().startProgressiveCapture(windows, generation);
}

// The result has one entry per window in the page-only path. An entry stays empty when the card is
// on another page, is already known or has no picture on disk, so the caller still needs the known
// list beside it.
std::vector<std::optional<QImage>> SessionLifeCycle::loadSessionThumbnails(const std::vector<AXWindowInfo>& windows,
                                                                           const std::vector<std::optional<QImage>>& known)
{
    if (!SwitcherSettings::thumbnailCacheToDisk()) return SwitcherThumbnailCache::loadDiskThumbnails(windows);
    // Only the page the panel opens on waits for its pictures; the others come with capture.
    std::vector<std::optional<QImage>> images(windows.size());
    const auto [start, end] = host.thumbnailCapture().openingPageRange(windows.size());
    std::vector<AXWindowInfo> toRead;
    // Remembers where each requested card sits in the full list. For a page of 0 to 5 with 0 and 2
    // known, it holds 1, 3, 4, 5, and the second picture loaded goes to index 3.
    std::vector<size_t> at;
    for (size_t i = start; i < end; ++i) {
        // The known list may be shorter than the windows; cards past its end are read from disk.
        if (i < known.size() && known[i]) continue;
        toRead.push_back(windows[i]);
        at.push_back(i);
    }
    std::vector<std::optional<QImage>> loaded = SwitcherThumbnailCache::loadDiskThumbnails(toRead);
    for (size_t k = 0; k < loaded.size(); ++k) images[at[k]] = std::move(loaded[k]);
    return images;
}

// Any text other than the two tested, an empty one included, gives medium.
SwitcherTitleSize SessionLifeCycle::storedTitleSize()
{
    const QString text = SwitcherSettings::titleSize();
    if (text == QStringLiteral("small")) return SwitcherTitleSize::small;
    if (text == QStringLiteral("large")) return SwitcherTitleSize::large;
    return SwitcherTitleSize::medium;
}

// The height shrinks with screens lower than 900 points and never exceeds 165: a height of 1080
// gives 165, 800 gives 146 (146.67 rounded down). Without a main screen, or with a height that is
// not positive, it is 165.
double SessionLifeCycle::thumbHeightForMainScreen()
{
    const std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen || !(screen->frame.height > 0)) return 165.0;
    return std::floor(std::min(screen->frame.height / 900.0, 1.0) * 165.0);
}

// Stores both values again from the current settings and screen. It does not reframe the panel
// itself.
void SessionLifeCycle::refreshTitleMetrics()
{
    host.panelWindows().setTitleSize(storedTitleSize());
    host.session().setThumbHeight(thumbHeightForMainScreen());
}

} // namespace velmor
