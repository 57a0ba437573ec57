// The cancel key closes the session whichever app is frontmost: a device-level tap sees the key
// before any app, swallows it and ends the session (or only an open split popup) on the next turn.
//
// FIXME: the split quick keys the same tap turns into layouts (F-keys, top-row and media keys) come
// with split layouts; until then those events pass.

#include "switcher/AppWindowSwitcher.h"

#include "platform/events/Events.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/AppLog.h"
#include "switcher/SwitcherActionKey.h"

#include <algorithm>

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

constexpr int64_t kMaxKeyCode = 65535;

// Mission Control, Spotlight, Dictation and Do Not Disturb arrive as plain key-downs; the quick
// keys read them as F3 … F6.
events::KeyCode translatedTopRowKey(events::KeyCode code)
{
    switch (code) {
    case 160: return 99;
    case 177: return 118;
    case 176: return 96;
    case 178: return 97;
    default: return code;
    }
}

} // namespace

bool AppWindowSwitcher::handleCancelTapEvent(events::EventType type, const events::TapEvent& event)
{
    if (type == events::kEventTapDisabledByTimeout || type == events::kEventTapDisabledByUserInput) {
        if (cancelEventTap) cancelEventTap->enable(true);
        return false;
    }
    if (type != events::kEventKeyDown) return false;

    const auto keyCode = events::KeyCode(
        translatedTopRowKey(events::KeyCode(std::clamp<int64_t>(event.integerField(events::kKeyboardEventKeycodeField), 0, kMaxKeyCode))));
    const bool popupOpen = splitLayoutWindow || radialPopupPanel;

    // Whether the key is the cancel binding's key, not whether cancel is the first action on it: an
    // earlier action on the same key with other modifiers must not let Esc through to the app.
    const std::optional<events::KeyCode> cancelKey = recordedKeyCode(SwitcherActionKey::cancel);
    if (!cancelKey || *cancelKey != keyCode) return false;

    const events::ModifierFlags triggerBits = triggerModifiers & events::kDeviceIndependentFlagsMask;
    const events::ModifierFlags extra = event.flags & ~triggerModifiers & events::kFourModifiersMask;
    const std::optional<SwitcherActionKey> action = matchingAction(keyCode, extra);
    const bool isCancel = action == SwitcherActionKey::cancel;
    if (extra != 0) {
        if (!isCancel) return false;
    } else {
        const bool triggerHeld =
            triggerBits != 0 && (events::currentModifierFlags() & triggerBits) == triggerBits;
        if (triggerHeld && !isCancel) return false;
    }
    appLog(QStringLiteral("[WindowSwitcher] HID 层拦截到取消键 keyCode=%1，%2")
               .arg(keyCode)
               .arg(popupOpen ? QStringLiteral("关闭分屏弹窗（不分屏）") : QStringLiteral("关闭面板")));
    auto weak = weakSelf();
    dispatch::main().async([weak] {
        if (AppWindowSwitcher* s = alive(weak)) s->cancelByEscape();
    });
    return true;
}

void AppWindowSwitcher::cancelByEscape()
{
    if (splitLayoutWindow || radialPopupPanel) {
        closeSplitLayoutPopup(true);
        return;
    }
    if (sessionTrace && switcherWindow)
        sessionTrace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("escape"))}});
    closeSwitcher();
    notifications::defaultCenter().post(QStringLiteral("AppWindowSwitcherDidCancelByEscape"));
}

} // namespace velmor
