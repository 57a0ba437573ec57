// Opening a session: the old one ends, the new one's state is installed with everything that listens
// while the panel is open (monitors, watchdog, cancel tap, window-monitor hooks, recheck timer), then
// the panel is shown and capture starts.

#include "switcher/AppWindowSwitcher.h"

#include "switcher/LiveThumbnails.h"

#include "switcher/ThumbnailCapture.h"

#include "actions/HideConfirmationTokens.h"
#include "inventory/AppWindowMonitor.h"
#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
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
    const bool keyStillDown = isKeyPhysicallyDown(keyCode);
    closeSwitcher();

    currentApp = app;
    isGlobalSession = !app.has_value();
    currentWindows = windows;
    manuallyMinimizedWindowIDs.clear();
    fullscreenTransitionWindowIDs.clear();
    windowActionsPart->forgetPendingFullscreenExits();
    currentIndex = app ? initialSelectionIndex(windows, *app) : initialGlobalSelectionIndex(windows);

    std::vector<size_t> fittedLater;
    const std::vector<std::optional<QImage>> known = thumbnailCapturePart->storedOpeningFits(windows);
    currentThumbnails = thumbnailCapturePart->fitOpeningPageThumbnails(windows, loadSessionThumbnails(windows, known), fittedLater, known);
    for (size_t i = 0; i < currentThumbnails.size(); ++i)
        if (currentThumbnails[i]) liveThumbnailsPart->frames()->box(windows[i].windowID)->sourceFadeClaimed = true;
    panelWindows().setTitleSize(storedTitleSize());

    triggerKeyCode = keyCode;
    triggerModifiers = modifiers;
    triggerReleaseHandled = false;
    split().clearConfirmation();
    ++sessionGeneration;
    sessionOwnershipToken = QUuid::createUuid();
    const int generation = sessionGeneration;
    thumbnailCapturePart->fitThumbnailsAfterPanel(fittedLater, generation);

    traceEntry(QStringLiteral("openSwitcherSession"), [&] {
        ValueArray cards;
        for (const AXWindowInfo& card : windows) cards.push_back(Value(int64_t(card.windowID)));
        return ValueDict{{QStringLiteral("pid"), app ? Value(app->processIdentifier()) : Value()},
                         {QStringLiteral("cards"), Value(cards)},
                         {QStringLiteral("currentIndex"), Value(currentIndex)},
                         {QStringLiteral("triggerKeyCode"), Value(int(keyCode))},
                         {QStringLiteral("triggerModifiers"), Value(int64_t(modifiers))}};
    });

    installReleaseMonitors();
    batchActionKeyIsDown = false;
    hideConfirmationTokens().clear();
    installTriggerKeyUpMonitors(keyStillDown);
    installPanelKeyDownMonitors();
    installCancelEventTap();

    AppWindowMonitor& monitor = AppWindowMonitor::shared();
    if (isGlobalSession) {
        attachTemporaryObservers(windows);
        monitor.suppressReconcileRemoval = true;
        auto weak = weakSelf();
        monitor.onChange = [weak, generation](const AppWindowChange& change) {
            AppWindowSwitcher* s = alive(weak);
            if (s && s->sessionGeneration == generation) s->handleGlobalSessionWindowChange(change);
        };
    } else {
        installAppSessionHooks(*app);
        scheduleRepullAfterOpen(*app, generation);
    }
    {
        auto weak = weakSelf();
        monitor.onApplicationHiddenStateChange = [weak, generation](const workspace::RunningApplication& owner,
                                                                    bool hidden) {
            AppWindowSwitcher* s = alive(weak);
            if (s && s->sessionGeneration == generation) s->handleAppHiddenStateChange(owner, hidden);
        };
    }
    startStuckWindowRecheckTimer();

    currentThumbHeight = thumbHeightForMainScreen();
    panelWindows().showSwitcherPanel();
    thumbnailCapturePart->setLiveThumbnailRefreshStartDeferred(true);
    if (sessionTrace) sessionTrace(SwitcherSessionEvent::opened, ValueDict{});
    thumbnailCapturePart->startProgressiveCapture(windows, generation);
}

std::vector<std::optional<QImage>> AppWindowSwitcher::loadSessionThumbnails(const std::vector<AXWindowInfo>& windows,
                                                                             const std::vector<std::optional<QImage>>& known)
{
    if (!SwitcherSettings::thumbnailCacheToDisk()) return SwitcherThumbnailCache::loadDiskThumbnails(windows);
    // Only the page the panel opens on waits for its pictures; the others come with capture.
    std::vector<std::optional<QImage>> images(windows.size());
    const auto [start, end] = thumbnailCapturePart->openingPageRange(windows.size());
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

SwitcherTitleSize AppWindowSwitcher::storedTitleSize()
{
    const QString text = SwitcherSettings::titleSize();
    if (text == QStringLiteral("small")) return SwitcherTitleSize::small;
    if (text == QStringLiteral("large")) return SwitcherTitleSize::large;
    return SwitcherTitleSize::medium;
}

double AppWindowSwitcher::thumbHeightForMainScreen()
{
    const std::optional<screens::Screen> screen = screens::mainScreen();
    if (!screen || !(screen->frame.height > 0)) return 165.0;
    return std::floor(std::min(screen->frame.height / 900.0, 1.0) * 165.0);
}

void AppWindowSwitcher::refreshTitleMetrics()
{
    panelWindows().setTitleSize(storedTitleSize());
    currentThumbHeight = thumbHeightForMainScreen();
}

// --- Monitors and the cancel tap ---

void AppWindowSwitcher::installReleaseMonitors()
{
    globalCtrlMonitor.reset();
    localCtrlMonitor.reset();
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventFlagsChanged);
    globalCtrlMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleFlagsChanged(event);
    });
    localCtrlMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleFlagsChanged(event);
        return std::optional<events::AppEvent>(event);
    });
    startReleaseWatchdog();
}

void AppWindowSwitcher::installTriggerKeyUpMonitors(bool triggerPhysicallyDown)
{
    removeTriggerKeyUpMonitors();
    triggerKeyIsDown = triggerPhysicallyDown;
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventKeyUp);
    triggerKeyUpGlobalMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleTriggerKeyUpEvent(event);
    });
    triggerKeyUpLocalMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        if (AppWindowSwitcher* s = alive(weak)) s->handleTriggerKeyUpEvent(event);
        return std::optional<events::AppEvent>(event);
    });
    // A hot key still held when the panel opens repeats at once.
    if (triggerPhysicallyDown) armTriggerRepeat();
}

void AppWindowSwitcher::installPanelKeyDownMonitors()
{
    removePanelKeyDownMonitors();
    auto weak = weakSelf();
    const events::EventMask mask = events::eventMask(events::kEventKeyDown);
    panelKeyDownGlobalMonitor = events::addGlobalMonitor(mask, [weak](const events::AppEvent& event) {
        if (AppWindowSwitcher* s = alive(weak)) s->handlePanelKeyEvent(event);
    });
    panelKeyDownLocalMonitor = events::addLocalMonitor(mask, [weak](const events::AppEvent& event) {
        AppWindowSwitcher* s = alive(weak);
        if (s && s->handlePanelKeyEvent(event)) return std::optional<events::AppEvent>();
        return std::optional<events::AppEvent>(event);
    });
}

void AppWindowSwitcher::removeTriggerKeyUpMonitors()
{
    triggerKeyUpGlobalMonitor.reset();
    triggerKeyUpLocalMonitor.reset();
    triggerKeyIsDown = false;
}

void AppWindowSwitcher::removePanelKeyDownMonitors()
{
    panelKeyDownGlobalMonitor.reset();
    panelKeyDownLocalMonitor.reset();
}

void AppWindowSwitcher::installCancelEventTap()
{
    removeCancelEventTap();
    auto weak = weakSelf();
    std::optional<events::EventTap> tap = events::EventTap::create(
        events::TapLocation::hid, events::TapPlacement::headInsert, events::TapOptions::defaultTap,
        events::eventMask(events::kEventKeyDown) | events::eventMask(events::kEventSystemDefined),
        [weak](events::EventType type, const events::TapEvent& event) -> std::optional<events::TapEvent> {
            AppWindowSwitcher* s = alive(weak);
            if (s && s->handleCancelTapEvent(type, event)) return std::nullopt;
            return event;
        });
    if (!tap) {
        appLog(QStringLiteral("[WindowSwitcher] 取消键 HID tap 创建失败（可能无辅助功能权限），Esc 将无法关闭面板"));
        return;
    }
    std::optional<events::RunLoopSource> source = tap->runLoopSource();
    if (!source) return;
    source->addToMainRunLoop();
    tap->enable(true);
    cancelEventTap = std::move(tap);
    cancelEventTapRunLoopSource = std::move(source);
}

void AppWindowSwitcher::removeCancelEventTap()
{
    if (cancelEventTap) cancelEventTap->enable(false);
    if (cancelEventTapRunLoopSource) {
        cancelEventTapRunLoopSource->removeFromMainRunLoop();
        cancelEventTapRunLoopSource->invalidate();
    }
    cancelEventTapRunLoopSource.reset();
    cancelEventTap.reset();
}

} // namespace velmor
