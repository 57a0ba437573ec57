// A launcher app's hot key: what one press means. It steps the selection of the panel already open
// for the same app, or ends a panel of anything else and hands the window inventory a fresh press:
// the launch of an app that is not running, or a request for its windows that ends in the verdict.

#include "switcher/AppWindowSwitcher.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowInventory.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

void AppWindowSwitcher::handleAppHotkeyPressed(const QString& bundleID, const QString& path, events::KeyCode keyCode,
                                               events::ModifierFlags modifiers)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, bundleID, path, keyCode, modifiers] {
            if (AppWindowSwitcher* s = alive(weak)) s->handleAppHotkeyPressed(bundleID, path, keyCode, modifiers);
        });
        return;
    }
    traceEntry(QStringLiteral("handleAppHotkeyPressed"), [&] {
        return ValueDict{{QStringLiteral("bundleID"), Value(bundleID)},
                         {QStringLiteral("path"), Value(path)},
                         {QStringLiteral("keyCode"), Value(int(keyCode))},
                         {QStringLiteral("modifiers"), Value(int64_t(modifiers))}};
    });
    triggerKeys().markKeyDown(keyCode);

    if (switcherWindow()) {
        const std::optional<QString> sessionBundleID = session().app() ? session().app()->bundleIdentifier() : std::nullopt;
        if (sessionBundleID && *sessionBundleID == bundleID) {
            triggerKeys().pressTriggerAgain();
            return;
        }
        appLog(QStringLiteral("[AppWindowSwitcher] 切换器已打开，按下其他应用快捷键，关闭当前切换器"));
        closeSwitcher();
    }

    // Focus-mode work of an earlier confirmation stops at its next check.
    windowActions().focusModeToken()->bumpGeneration();

    windowInventory().handlePress({bundleID, path, keyCode, modifiers});
}

int AppWindowSwitcher::pressDirection()
{
    const events::ModifierFlags reverse = modifiers(SwitcherActionKey::reverse) & events::kFourModifiersMask;
    if (reverse == 0) return 1;
    return (events::currentModifierFlags() & reverse) == reverse ? -1 : 1;
}

} // namespace velmor
