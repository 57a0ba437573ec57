#include "app/SubsystemLinks.h"

#include "inventory/WindowMonitorCacheHooks.h"
#include "launcher/SwitcherLink.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SwitcherActionKey.h"
#include "thumbnails/SwitcherThumbnailCache.h"

namespace velmor {

void linkSubsystems()
{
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

    using Cache = SwitcherThumbnailCache;
    installWindowMonitorCacheHooks({
        .windowUnminimized = [](uint32_t wid) { Cache::unfreezeWindow(Cache::bits(Cache::FrozenReason::minimized), wid); },
        .windowAddedOrDestroyed = [](uint32_t wid) { Cache::removeFrozenEntry(wid); },
        .appTerminated =
            [](int32_t pid) {
                Cache::removeFrozenEntries(pid);
                Cache::removeEntries(pid);
            },
        .appUnhidden =
            [](int32_t pid) {
                Cache::unfreezeApp(Cache::bits(Cache::FrozenReason::hidden), pid);
                Cache::removeEntries(pid);
            },
    });
}

} // namespace velmor
