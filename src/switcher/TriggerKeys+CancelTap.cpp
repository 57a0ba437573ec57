// The cancel key closes the session whichever app is frontmost: a device-level tap sees the key
// before any app, swallows it and has the switcher cancel on the next turn. With a split popup open
// the same tap turns the split quick keys (F-keys, the top-row special keys and the media keys of the
// same physical keys) into a layout.

#include "switcher/TriggerKeys.h"

#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/TriggerKeysHost.h"

#include <algorithm>

namespace velmor {

namespace {

constexpr int64_t kMaxKeyCode = 65535;

// Without the trigger's own modifiers when all of them are held, so a hot key still held does not
// count against a quick key's modifiers; then the four modifiers only.
events::ModifierFlags withoutTriggerModifiers(events::ModifierFlags flags, events::ModifierFlags triggerModifiers)
{
    const events::ModifierFlags trigger = triggerModifiers & events::kDeviceIndependentFlagsMask;
    if (trigger != 0 && (flags & trigger) == trigger) flags &= ~trigger;
    return flags & events::kFourModifiersMask;
}

constexpr int kAuxiliaryButtonsSubtype = 8;

} // namespace

bool TriggerKeys::handleCancelTapEvent(events::EventType type, const events::TapEvent& event)
{
    if (type == events::kEventTapDisabledByTimeout || type == events::kEventTapDisabledByUserInput) {
        if (cancelTap) cancelTap->enable(true);
        return false;
    }
    const bool popupOpen = host.isSplitPopupOpen();
    if (type == events::kEventSystemDefined) return popupOpen && handleSplitMediaKey(event);
    if (type != events::kEventKeyDown) return false;

    auto code = events::KeyCode(std::clamp<int64_t>(event.integerField(events::kKeyboardEventKeycodeField), 0, kMaxKeyCode));
    if (const auto special = specialKeyFunctionKeys().find(code); special != specialKeyFunctionKeys().end())
        code = special->second;
    if (popupOpen && event.integerField(events::kKeyboardEventAutorepeatField) == 0) {
        if (const std::optional<SplitLayoutKind> kind = matchingLayoutKind(code, withoutTriggerModifiers(event.flags, modifiers))) {
            host.postSplitQuickKey(*kind);
            return true;
        }
    }

    // Whether the key is the cancel binding's key, not whether cancel is the first action on it: an
    // earlier action on the same key with other modifiers must not let Esc through to the app.
    const std::optional<events::KeyCode> cancelKey = recordedKeyCode(SwitcherActionKey::cancel);
    if (!cancelKey || *cancelKey != code) return false;

    const events::ModifierFlags extra = event.flags & ~modifiers & events::kFourModifiersMask;
    const std::optional<SwitcherActionKey> action = matchingAction(code, extra);
    const bool isCancel = action == SwitcherActionKey::cancel;
    if (extra != 0) {
        if (!isCancel) return false;
    } else {
        if (areTriggerModifiersHeld(events::currentModifierFlags()) && !isCancel) return false;
    }
    appLog(QStringLiteral("[WindowSwitcher] HID 层拦截到取消键 keyCode=%1，%2")
               .arg(code)
               .arg(popupOpen ? QStringLiteral("关闭分屏弹窗（不分屏）") : QStringLiteral("关闭面板")));
    auto weak = weakSelf();
    dispatch::main().async([weak] {
        if (TriggerKeys* t = alive(weak)) t->host.cancelByEscape();
    });
    return true;
}

bool TriggerKeys::handleSplitMediaKey(const events::TapEvent& event)
{
    const std::optional<events::AppEvent> appEvent = event.asAppEvent();
    if (!appEvent || appEvent->subtype != kAuxiliaryButtonsSubtype) return false;
    const int keyType = int((appEvent->data1 >> 16) & 0xFFFF);
    const auto functionKey = mediaKeyFunctionKeys().find(keyType);
    if (functionKey == mediaKeyFunctionKeys().end()) return false;
    const std::optional<SplitLayoutKind> kind =
        matchingLayoutKind(functionKey->second, withoutTriggerModifiers(appEvent->modifierFlags, modifiers));
    if (!kind) return false;
    const bool keyDown = (appEvent->data1 & 0xFF00) == 0x0A00;
    const bool repeat = (appEvent->data1 & 1) != 0;
    // Its key-up and repeats are swallowed too, without an action.
    if (keyDown && !repeat) host.postSplitQuickKey(*kind);
    return true;
}

} // namespace velmor
