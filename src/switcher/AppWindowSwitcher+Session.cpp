// Opening a session: the old one ends, the new one's state is installed with everything that listens
// while the panel is open (monitors, watchdog, cancel tap, window-monitor hooks, recheck timer), then
// the panel is shown and capture starts.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/LiveThumbnails.h"

#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"
#include "switcher/TriggerKeys.h"

#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher/LiveRefresh.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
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

// Builds a session in a fixed order: the previous one is closed, cards, selection and stored
// pictures are installed, and a new generation is begun. The callbacks registered after that carry
// this generation and ignore events once it is no longer current. Global sessions listen to the
// shared window monitor directly, single-app sessions through their own hooks plus a later reload.
// The panel is shown only when state and listeners are in place, and progressive capture comes
// last. The helpers below supply disk pictures, title size and card height.
void AppWindowSwitcher::openSwitcherSession(const std::optional<workspace::RunningApplication>& app,
                                            const std::vector<AXWindowInfo>& windows, events::KeyCode keyCode,
                                            events::ModifierFlags modifiers)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, app, windows, keyCode, modifiers] {
            if (AppWindowSwitcher* s = alive(weak)) s->openSwitcherSession(app, windows, keyCode, modifiers);
        });
        return;
    }
    // Read before the close below empties the table.
    const bool keyStillDown = triggerKeys().isKeyPhysicallyDown(keyCode);
    closeSwitcher();

    session().open(app, windows, app ? initialSelectionIndex(windows, *app) : initialGlobalSelectionIndex(windows));
    windowActions().forgetPendingFullscreenExits();

    // Filled by the fitting call below with the positions whose pictures are left for later, and
    // used once the generation exists.
    std::vector<size_t> fittedLater;
    const std::vector<std::optional<QImage>> known = thumbnailCapture().storedOpeningFits(windows);
    session().setThumbnails(thumbnailCapture().fitOpeningPageThumbnails(windows, loadSessionThumbnails(windows, known), fittedLater, known));
    // Pictures and windows run in parallel, so index i names the same card in both. Only cards
    // that already have a picture are marked.
    for (size_t i = 0; i < session().thumbnails().size(); ++i)
        if (session().thumbnails()[i]) liveThumbnails().frames()->box(windows[i].windowID)->sourceFadeClaimed = true;
    panelWindows().setTitleSize(storedTitleSize());

    triggerKeys().setTrigger(keyCode, modifiers);
    split().clearConfirmation();
    // Begun before the listeners are registered, because each of them captures this number to
    // recognise its own session.
    const int generation = session().beginGeneration();
    thumbnailCapture().fitThumbnailsAfterPanel(fittedLater, generation);

    traceEntry(QStringLiteral("openSwitcherSession"), [&] {
        ValueArray cards;
        for (const AXWindowInfo& card : windows) cards.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("pid"), app ? Value(app->processIdentifier()) : Value()},
                         {QStringLiteral("cards"), Value(cards)},
                         {QStringLiteral("currentIndex"), Value(session().selectedIndex())},
                         {QStringLiteral("triggerKeyCode"), Value(int(keyCode))},
                         {QStringLiteral("triggerModifiers"), Value(int64_t(modifiers))}};
    });

    hideConfirmationTokens().clear();
    triggerKeys().installSessionListeners(keyStillDown);

    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (session().isGlobal()) {
        attachTemporaryObservers(windows);
        monitor.suppressReconcileRemoval = true;
        auto weak = weakSelf();
        // The monitor is shared and can outlive the session, so the handler checks that the
        // switcher still exists and that the generation is still its own.
        monitor.onChange = [weak, generation](const AppWindowChange& change) {
            AppWindowSwitcher* s = alive(weak);
            if (s && s->session().generation() == generation) s->liveRefresh().handleGlobalSessionWindowChange(change);
        };
    } else {
        // Dereferencing the app relies on a session that is not global having been opened with
        // one.
        installAppSessionHooks(*app);
        liveRefresh().scheduleRepullAfterOpen(*app, generation);
    }
    {
        auto weak = weakSelf();
        monitor.onApplicationHiddenStateChange = [weak, generation](const workspace::RunningApplication& owner,
                                                                    bool hidden) {
            AppWindowSwitcher* s = alive(weak);
            if (s && s->session().generation() == generation) s->liveRefresh().handleAppHiddenStateChange(owner, hidden);
        };
    }
    liveRefresh().startStuckWindowRecheckTimer();

    // The height is set before the panel is shown, so the first layout already uses it.
    session().setThumbHeight(thumbHeightForMainScreen());
    panelWindows().showSwitcherPanel();
    thumbnailCapture().setLiveThumbnailRefreshStartDeferred(true);
    if (sessionTrace) sessionTrace(SwitcherSessionEvent::opened, ValueDict{});
    thumbnailCapture().startProgressiveCapture(windows, generation);
}

std::vector<std::optional<QImage>> AppWindowSwitcher::loadSessionThumbnails(const std::vector<AXWindowInfo>& windows,
                                                                             const std::vector<std::optional<QImage>>& known)
{
    if (!SwitcherSettings::thumbnailCacheToDisk()) return SwitcherThumbnailCache::loadDiskThumbnails(windows);
    // Only the page the panel opens on waits for its pictures; the others come with capture.
    std::vector<std::optional<QImage>> images(windows.size());
    // Reads only opening-page pictures that are not already known. Example: for range 0 to 3 with
    // picture 1 known, windows 0 and 2 are read and their positions noted as 0 and 2, so the
    // second result lands in slot 2. Slot 1 and those outside the page stay empty in the returned
    // list, which is still as long as the window list.
    const auto [start, end] = thumbnailCapture().openingPageRange(windows.size());
    std::vector<AXWindowInfo> toRead;
    std::vector<size_t> at;
    for (size_t i = start; i < end; ++i) {
        if (i < known.size() && known[i]) continue;
        toRead.push_back(windows[i]);
        at.push_back(i);
    }
    std::vector<std::optional<QImage>> loaded = SwitcherThumbnailCache::loadDiskThumbnails(toRead);
    for (size_t k = 0; k < loaded.size(); ++k) images[at[k]] = std::move(loaded[k]);
    return images;
}

// Any stored text other than the two names tested, including an empty one, gives medium.
SwitcherTitleSize AppWindowSwitcher::storedTitleSize()
{
    const QString text = SwitcherSettings::titleSize();
    if (text == QStringLiteral("small")) return SwitcherTitleSize::small;
    if (text == QStringLiteral("large")) return SwitcherTitleSize::large;
    return SwitcherTitleSize::medium;
}

// Scales the card height with the main screen, up to 165 for a height of 900 or more. A screen 800
// high gives 800 / 900 * 165 = 146.67, rounded down to 146. Without a screen, or with a height
// that is not positive, the full 165 is used.
double AppWindowSwitcher::thumbHeightForMainScreen()
{
    const std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen || !(screen->frame.height > 0)) return 165.0;
    return std::floor(std::min(screen->frame.height / 900.0, 1.0) * 165.0);
}

// Reads both measures again for a session already running; it stores them but does not itself
// redraw the panel.
void AppWindowSwitcher::refreshTitleMetrics()
{
    panelWindows().setTitleSize(storedTitleSize());
    session().setThumbHeight(thumbHeightForMainScreen());
}

} // namespace velmor
