/*
 * Fills in the callback tables through which the launcher, tutorial, settings, toasts and window
 * monitor reach the switcher, the application delegate and the thumbnail cache. The callbacks
 * capture nothing and look up their targets when called, so linking calls none of those targets
 * and does not depend on their existing yet. A hook whose delegate is missing does nothing or
 * returns an empty result.
 */
#include "app/SubsystemLinks.h"

#include "app/AppDelegate.h"

#include "inventory/WindowMonitorCacheHooks.h"
#include "launcher/SwitcherLink.h"
#include "settings/SettingsLink.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SwitcherActionKey.h"
#include "thumbnails/SwitcherThumbnailCache.h"
#include "toasts/WindowManager.h"
#include "tutorial/FirstLaunchHintController.h"

namespace velmor {

void linkSubsystems()
{
    // The reserved-key test reduces a matching switcher action to yes or no and disregards
    // modifiers, so a key that matches an action is reserved in every combination.
    installSwitcherLink({
        .appHotkeyPressed =
            [](const QString& bundleID, const QString& path, events::KeyCode keyCode, events::ModifierFlags modifiers) {
                AppWindowSwitcher::shared().handleAppHotkeyPressed(bundleID, path, keyCode, modifiers);
            },
        .allAppsHotkeyPressed =
            [](events::KeyCode keyCode, events::ModifierFlags modifiers) {
                AppWindowSwitcher::shared().handleAllAppsHotkeyPressed(keyCode, modifiers);
            },
        .triggerKeyUp = [](events::KeyCode keyCode) { AppWindowSwitcher::shared().handleTriggerKeyUp(keyCode); },
        .isReservedActionKey =
            [](events::KeyCode keyCode) { return matchingActionIgnoringModifiers(keyCode).has_value(); },
        .reservedKeyDisplayTexts = [] { return reservedKeyDisplayTexts(); },
    });

    // The delegate is looked up at each call: without one the tutorial neither hides nor shows the
    // main window and places its bubble without a status item.
    FirstLaunchHintController::installDelegateHooks({
        .showMainWindow =
            [] {
                if (AppDelegate* d = AppDelegate::shared()) d->showMainWindow();
            },
        .hideMainWindowForFirstLaunchHint =
            [] {
                if (AppDelegate* d = AppDelegate::shared()) d->hideMainWindowForFirstLaunchHint();
            },
        .statusItemButtonScreenFrame = []() -> std::optional<platform::ScreenRect> {
            // The delegate's own optional is passed on unchanged, so the tutorial meets one and
            // the same case, no frame, whether the delegate or the frame is missing.
            if (AppDelegate* d = AppDelegate::shared()) return d->statusItemButtonScreenFrame();
            return std::nullopt;
        },
    });

    // The replay row shows the tutorial only while the application delegate exists.
    installSettingsLink({
        .replayFirstLaunchGuide =
            [] {
                // The delegate is only tested, not used: the guide is a shared object of its own,
                // but its hooks above need the delegate to hide and show the main window.
                if (AppDelegate::shared()) FirstLaunchHintController::shared().show();
            },
    });

    // Toasts keep clear of what the main window shows.
    WindowManager::setKeptClearFrames([]() -> std::vector<platform::ScreenRect> {
        // Asked anew at each call, because the frames change with the window. A missing delegate,
        // a missing controller and a hidden window all give an empty list, which means nothing to
        // keep clear of.
        AppDelegate* d = AppDelegate::shared();
        MainWindowController* controller = d ? d->mainWindowController() : nullptr;
        return controller ? controller->shownContentFrames() : std::vector<platform::ScreenRect>{};
    });

    using Cache = SwitcherThumbnailCache;
    // The cache is told which reason for freezing has ended: minimized for a single window here,
    // hidden for a whole application below. An added or destroyed window loses its frozen entry,
    // so a new window does not start with one left under the same number.
    installWindowMonitorCacheHooks({
        .windowUnminimized = [](uint32_t wid) { Cache::unfreezeWindow(Cache::bits(Cache::FrozenReason::minimized), wid); },
        .windowAddedOrDestroyed = [](uint32_t wid) { Cache::removeFrozenEntry(wid); },
        .appTerminated =
            [](int32_t pid) {
                // Both kinds of entry go, frozen and ordinary: the system may give the process
                // number to another application later, which must not find the old thumbnails.
                Cache::removeFrozenEntries(pid);
                Cache::removeEntries(pid);
            },
        .appUnhidden =
            [](int32_t pid) {
                // Unlike termination, this lifts the hidden reason from the frozen entries instead
                // of removing them outright; the ordinary entries are dropped in both cases.
                Cache::unfreezeApp(Cache::bits(Cache::FrozenReason::hidden), pid);
                Cache::removeEntries(pid);
            },
    });
}

} // namespace velmor
