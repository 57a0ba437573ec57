// What a key-down means while the panel is up. While the trigger's modifiers are held an action key
// acts on the highlighted card (or, with the batch key down, on all cards); Space confirms, C copies
// the highlighted window's features, and a further press of the trigger key steps the highlight.
// A split popup, when open, takes every key. Keys that mean nothing here pass on.

#include "switcher/PanelKeys.h"

#include "launcher/GlobalHotkeyRegistry.h"
#include "platform/dispatch/Dispatch.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "split/SwitcherSplitQuickKey.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelKeysHost.h"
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

ValueDict cancelledByCancelKey() { return ValueDict{{QStringLiteral("by"), Value(QStringLiteral("cancelKey"))}}; }

} // namespace

PanelKeys::PanelKeys(PanelKeysHost& host) : host(host), self(std::make_shared<PanelKeys*>(this)) {}

PanelKeys::~PanelKeys() { *self = nullptr; }

bool PanelKeys::handlePanelKeyEvent(const events::AppEvent& event)
{
    if (!dispatch::isMainThread()) {
        auto weak = weakSelf();
        dispatch::main().async([weak, event] {
            if (PanelKeys* keys = alive(weak)) keys->handlePanelKeyEvent(event);
        });
        return true;
    }
    // A key recorder records or the tutorial runs: the keys are theirs.
    if (GlobalHotkeyRegistry::shared().suspendCount() > 0) return false;
    return handlePanelKeyDown(event);
}

bool PanelKeys::isCancelKeyEvent(const events::AppEvent& event) const
{
    const events::ModifierFlags extra =
        event.modifierFlags & ~host.triggerKeys().triggerModifiers() & events::kFourModifiersMask;
    if (matchingAction(event.keyCode, extra) == SwitcherActionKey::cancel) return true;
    if (extra != 0) return false;
    if (host.triggerKeys().areTriggerModifiersHeld(event.modifierFlags)) return false;
    // The trigger's modifiers are up: the cancel key alone cancels, whatever modifiers it is bound with.
    const std::optional<events::KeyCode> cancelKey = recordedKeyCode(SwitcherActionKey::cancel);
    return cancelKey && *cancelKey == event.keyCode;
}

bool PanelKeys::handlePanelKeyDown(const events::AppEvent& event)
{
    traceEntry(QStringLiteral("handlePanelKeyDown"), [&] {
        return ValueDict{{QStringLiteral("keyCode"), Value(int(event.keyCode))},
                         {QStringLiteral("modifiers"), Value(int64_t(event.modifierFlags))}};
    });
    if (!host.hasPanel()) return false;
    if (host.split().isPopupOpen()) return handleSplitPopupKeyDown(event);

    const events::ModifierFlags triggerModifiers = host.triggerKeys().triggerModifiers();
    const events::ModifierFlags trigger = triggerModifiers & events::kDeviceIndependentFlagsMask;
    const bool triggerHeld = host.triggerKeys().areTriggerModifiersHeld(event.modifierFlags);
    const events::ModifierFlags extra = event.modifierFlags & ~triggerModifiers & events::kFourModifiersMask;
    const std::optional<SwitcherActionKey> action = matchingAction(event.keyCode, extra);

    // The batch key counts even before the trigger is held: it only arms the batch.
    if (!event.isARepeat && action == SwitcherActionKey::batchAction) host.triggerKeys().markBatchActionKeyDown();

    if (isCancelKeyEvent(event)) {
        appLog(QStringLiteral("[AppWindowSwitcher] 操作键触发 action=cancel"));
        host.traceSessionEvent(SwitcherSessionEvent::cancelled, cancelledByCancelKey);
        host.closeSwitcher();
        return true;
    }

    // An action held with the trigger wins over the built-in meaning of its key below.
    if (triggerHeld && action) {
        // Holding the split key does not reopen the popup.
        if (*action == SwitcherActionKey::split && event.isARepeat) return true;
        if (!event.isARepeat && host.triggerKeys().batchActionKeyIsDown()) {
            if (*action == SwitcherActionKey::hide) {
                host.windowActions().batchHideApps();
                return true;
            }
            if (*action == SwitcherActionKey::minimize) {
                host.windowActions().batchMinimizeWindows();
                return true;
            }
        }
        // Repeats act again: holding the close key closes card after card.
        performSwitcherAction(*action);
        return true;
    }

    if (event.keyCode == kSpaceKey) {
        host.confirmSelection(host.session().selectedIndex());
        return true;
    }
    if (event.keyCode == kCKey && !event.isARepeat) {
        const events::ModifierFlags held = event.modifierFlags & events::kFourModifiersMask;
        if (held == trigger || held == 0) {
            captureExclusionFeatures();
            return true;
        }
    }
    if (event.isARepeat || event.keyCode != host.triggerKeys().triggerKeyCode()) return false;
    // A trigger without modifiers is never stepped from here.
    if (!triggerHeld) return false;
    host.triggerKeys().pressTriggerAgain();
    return true;
}

void PanelKeys::performSwitcherAction(SwitcherActionKey action)
{
    appLog(QStringLiteral("[AppWindowSwitcher] 操作键触发 action=") + rawValue(action));
    switch (action) {
    case SwitcherActionKey::reverse:
    case SwitcherActionKey::batchAction: return; // modifier states read elsewhere
    case SwitcherActionKey::close: host.windowCloser().closeSelectedWindow(); return;
    case SwitcherActionKey::minimize: host.windowActions().minimizeSelectedWindow(); return;
    case SwitcherActionKey::maximize: host.windowActions().toggleFullScreenSelectedWindow(); return;
    case SwitcherActionKey::split: host.split().handleSplitKey(false); return;
    case SwitcherActionKey::hide:
        if (!host.split().isPopupOpen()) host.windowActions().toggleHideSelectedApp();
        return;
    case SwitcherActionKey::cancel:
        if (host.hasPanel()) host.traceSessionEvent(SwitcherSessionEvent::cancelled, cancelledByCancelKey);
        host.closeSwitcher();
        return;
    }
}

bool PanelKeys::handleSplitPopupKeyDown(const events::AppEvent& event)
{
    const events::ModifierFlags triggerModifiers = host.triggerKeys().triggerModifiers();
    const bool triggerHeld = host.triggerKeys().areTriggerModifiersHeld(event.modifierFlags);
    const events::ModifierFlags extra = event.modifierFlags & ~triggerModifiers & events::kFourModifiersMask;

    // Repeats count: holding the split key keeps cycling the layouts.
    if (triggerHeld && matchingAction(event.keyCode, extra) == SwitcherActionKey::split) {
        const events::ModifierFlags reverseMods = modifiers(SwitcherActionKey::reverse) & events::kFourModifiersMask;
        const events::ModifierFlags splitMods = modifiers(SwitcherActionKey::split);
        // Reverse modifiers that are part of the split binding itself do not reverse.
        const bool reverse = reverseMods != 0 && (reverseMods & ~splitMods) != 0 &&
                             (event.modifierFlags & reverseMods) == reverseMods;
        host.split().handleSplitKey(reverse);
        return true;
    }
    if (!event.isARepeat) {
        events::ModifierFlags held = event.modifierFlags;
        if (triggerHeld) held &= ~triggerModifiers;
        if (const std::optional<SplitLayoutKind> kind = matchingLayoutKind(event.keyCode, held & events::kFourModifiersMask)) {
            host.split().applySplitQuickKey(*kind);
            return true;
        }
    }
    if (isCancelKeyEvent(event)) {
        host.split().closeSplitLayoutPopup(true);
        appLog(QStringLiteral("[AppWindowSwitcher] 分屏弹窗被取消组合键关闭，本次不分屏"));
        return true;
    }
    return true;
}

} // namespace velmor
