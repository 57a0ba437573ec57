// What a key-down means while the panel is up. While the trigger's modifiers are held an action key
// acts on the highlighted card (or, with the batch key down, on all cards); Space confirms, C copies
// the highlighted window's features, and a further press of the trigger key steps the highlight.
// A split popup, when open, takes every key. Keys that mean nothing here pass on.

#include "switcher/AppWindowSwitcher.h"

#include "launcher/GlobalHotkeyRegistry.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher/OpenSession.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowCloser.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

constexpr events::KeyCode kSpaceKey = 49;
constexpr events::KeyCode kCKey = 8;

} // namespace

bool AppWindowSwitcher::handlePanelKeyEvent(const events::AppEvent& event)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, event] {
            if (AppWindowSwitcher* s = alive(weak)) s->handlePanelKeyEvent(event);
        });
        return true;
    }
    // A key recorder records or the tutorial runs: the keys are theirs.
    if (GlobalHotkeyRegistry::shared().suspendCount() > 0) return false;
    return handlePanelKeyDown(event);
}

bool AppWindowSwitcher::isCancelKeyEvent(const events::AppEvent& event) const
{
    const events::ModifierFlags extra =
        event.modifierFlags & ~triggerKeys().triggerModifiers() & events::kFourModifiersMask;
    if (matchingAction(event.keyCode, extra) == SwitcherActionKey::cancel) return true;
    if (extra != 0) return false;
    if (triggerKeys().areTriggerModifiersHeld(event.modifierFlags)) return false;
    // The trigger's modifiers are up: the cancel key alone cancels, whatever modifiers it is bound with.
    const std::optional<events::KeyCode> cancelKey = recordedKeyCode(SwitcherActionKey::cancel);
    return cancelKey && *cancelKey == event.keyCode;
}

bool AppWindowSwitcher::handlePanelKeyDown(const events::AppEvent& event)
{
    traceEntry(QStringLiteral("handlePanelKeyDown"), [&] {
        return ValueDict{{QStringLiteral("keyCode"), Value(int(event.keyCode))},
                         {QStringLiteral("modifiers"), Value(int64_t(event.modifierFlags))}};
    });
    if (!switcherWindow()) return false;
    if (split().isPopupOpen()) return handleSplitPopupKeyDown(event);

    const events::ModifierFlags triggerModifiers = triggerKeys().triggerModifiers();
    const events::ModifierFlags trigger = triggerModifiers & events::kDeviceIndependentFlagsMask;
    const bool triggerHeld = triggerKeys().areTriggerModifiersHeld(event.modifierFlags);
    const events::ModifierFlags extra = event.modifierFlags & ~triggerModifiers & events::kFourModifiersMask;
    const std::optional<SwitcherActionKey> action = matchingAction(event.keyCode, extra);

    // The batch key counts even before the trigger is held: it only arms the batch.
    if (!event.isARepeat && action == SwitcherActionKey::batchAction) triggerKeys().markBatchActionKeyDown();

    if (isCancelKeyEvent(event)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 操作键触发 action=cancel"));
        if (sessionTrace)
            sessionTrace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("cancelKey"))}});
        closeSwitcher();
        return true;
    }

    // An action held with the trigger wins over the built-in meaning of its key below.
    if (triggerHeld && action) {
        // Holding the split key does not reopen the popup.
        if (*action == SwitcherActionKey::split && event.isARepeat) return true;
        if (!event.isARepeat && triggerKeys().batchActionKeyIsDown()) {
            if (*action == SwitcherActionKey::hide) {
                windowActions().batchHideApps();
                return true;
            }
            if (*action == SwitcherActionKey::minimize) {
                windowActions().batchMinimizeWindows();
                return true;
            }
        }
        // Repeats act again: holding the close key closes card after card.
        performSwitcherAction(*action);
        return true;
    }

    if (event.keyCode == kSpaceKey) {
        confirmSelection(session().selectedIndex());
        return true;
    }
    if (event.keyCode == kCKey && !event.isARepeat) {
        const events::ModifierFlags held = event.modifierFlags & events::kFourModifiersMask;
        if (held == trigger || held == 0) {
            captureExclusionFeatures();
            return true;
        }
    }
    if (event.isARepeat || event.keyCode != triggerKeys().triggerKeyCode()) return false;
    // A trigger without modifiers is never stepped from here.
    if (!triggerHeld) return false;
    triggerKeys().pressTriggerAgain();
    return true;
}

void AppWindowSwitcher::performSwitcherAction(SwitcherActionKey action)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 操作键触发 action=") + rawValue(action));
    switch (action) {
    case SwitcherActionKey::reverse:
    case SwitcherActionKey::batchAction: return; // modifier states read elsewhere
    case SwitcherActionKey::close: windowCloser().closeSelectedWindow(); return;
    case SwitcherActionKey::minimize: windowActions().minimizeSelectedWindow(); return;
    case SwitcherActionKey::maximize: windowActions().toggleFullScreenSelectedWindow(); return;
    case SwitcherActionKey::split: split().handleSplitKey(false); return;
    case SwitcherActionKey::hide:
        if (!split().isPopupOpen()) windowActions().toggleHideSelectedApp();
        return;
    case SwitcherActionKey::cancel:
        if (sessionTrace && switcherWindow())
            sessionTrace(SwitcherSessionEvent::cancelled, ValueDict{{QStringLiteral("by"), Value(QStringLiteral("cancelKey"))}});
        closeSwitcher();
        return;
    }
}

bool AppWindowSwitcher::handleSplitPopupKeyDown(const events::AppEvent& event)
{
    const events::ModifierFlags triggerModifiers = triggerKeys().triggerModifiers();
    const bool triggerHeld = triggerKeys().areTriggerModifiersHeld(event.modifierFlags);
    const events::ModifierFlags extra = event.modifierFlags & ~triggerModifiers & events::kFourModifiersMask;

    // Repeats count: holding the split key keeps cycling the layouts.
    if (triggerHeld && matchingAction(event.keyCode, extra) == SwitcherActionKey::split) {
        const events::ModifierFlags reverseMods = modifiers(SwitcherActionKey::reverse) & events::kFourModifiersMask;
        const events::ModifierFlags splitMods = modifiers(SwitcherActionKey::split);
        // Reverse modifiers that are part of the split binding itself do not reverse.
        const bool reverse = reverseMods != 0 && (reverseMods & ~splitMods) != 0 &&
                             (event.modifierFlags & reverseMods) == reverseMods;
        split().handleSplitKey(reverse);
        return true;
    }
    if (!event.isARepeat) {
        events::ModifierFlags held = event.modifierFlags;
        if (triggerHeld) held &= ~triggerModifiers;
        if (const std::optional<SplitLayoutKind> kind = matchingLayoutKind(event.keyCode, held & events::kFourModifiersMask)) {
            split().applySplitQuickKey(*kind);
            return true;
        }
    }
    if (isCancelKeyEvent(event)) {
        split().closeSplitLayoutPopup(true);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗被取消组合键关闭，本次不分屏"));
        return true;
    }
    return true;
}

} // namespace velmor
