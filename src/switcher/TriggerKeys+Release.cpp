// Letting go of the trigger's modifiers. Three sources report the release (the flags-changed
// monitors, the panel's own handler, a 0.12 s watchdog) and one rule makes a release count once
// until the modifiers are held again; a release before the panel finished fading in is found when
// the fade ends. The switcher confirms what a release means.

#include "switcher/TriggerKeys.h"

#include "platform/events/Events.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher/TriggerKeysHost.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

// A latch shared by the three reporting sources: flags with all the trigger's modifiers down clear
// it, the first flags without them set it and return true, and later ones return false until the
// modifiers are held again. For a Command+Shift trigger, letting go of Shift alone already counts
// as the release.
bool TriggerKeys::reportRelease(events::ModifierFlags flags, TriggerReleaseSource source)
{
    if (areTriggerModifiersHeld(flags)) {
        releaseHandled = false;
        return false;
    }
    if (releaseHandled) return false;
    releaseHandled = true;
    // Traced for each release that counts, even when automatic confirmation is off and nothing is
    // confirmed afterwards.
    host.traceSessionEvent(SwitcherSessionEvent::released, [&] {
        return ValueDict{{QStringLiteral("source"), Value(rawValue(source))},
                         {QStringLiteral("autoConfirm"), Value(SwitcherSettings::autoConfirmOnRelease())},
                         {QStringLiteral("isPresentAnimating"), Value(host.isPresentAnimating())}};
    });
    return true;
}

void TriggerKeys::handleFlagsChanged(const events::AppEvent& event)
{
    if (!reportRelease(event.modifierFlags, TriggerReleaseSource::flagsChanged)) return;
    appLog(QStringLiteral("[AppWindowSwitcher] flagsChanged 检测到触发键已释放 自动确认=") +
           logBool(SwitcherSettings::autoConfirmOnRelease()));
    handleTriggerReleased();
}

void TriggerKeys::handlePanelFlagsChanged(events::ModifierFlags flags)
{
    // Every change without the full modifiers is traced, with acted false when another source had
    // already reported the same release.
    const bool held = areTriggerModifiersHeld(flags);
    const bool acted = reportRelease(flags, TriggerReleaseSource::panel);
    if (!held)
        traceGrid([&] { return SwitcherGridEvent{QStringLiteral("release"), {{QStringLiteral("acted"), Value(acted)}}}; });
    if (acted) handleTriggerReleased();
}

void TriggerKeys::startReleaseWatchdog()
{
    // Reset before the early return, so a watchdog from an earlier session cannot outlive a start
    // that needs none.
    watchdog.reset();
    if (modifiers == 0 || !SwitcherSettings::autoConfirmOnRelease()) return;
    auto weak = weakSelf();
    watchdog = std::make_unique<dispatch::Timer>(kReleaseWatchdogInterval, true, [weak](dispatch::Timer&) {
        if (TriggerKeys* t = alive(weak)) t->releaseWatchdogTick();
    });
}

void TriggerKeys::releaseWatchdogTick()
{
    // Reads the live modifier state instead of an event's flags, so a release whose event reached
    // no monitor is still found within about one interval. Ticks while the modifiers are held also
    // rearm the latch.
    if (!reportRelease(events::currentModifierFlags(), TriggerReleaseSource::watchdog)) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 看门狗检测到触发键已释放"));
    handleTriggerReleased();
}

void TriggerKeys::handleTriggerReleased()
{
    traceEntry(QStringLiteral("handleTriggerReleased"));
    // The setting is read again here, so turning it off during a session stops the confirmation.
    // The release stays marked as reported when this returns early.
    if (modifiers == 0 || !SwitcherSettings::autoConfirmOnRelease() || !host.hasPanel()) return;
    appLog(QStringLiteral("[AppWindowSwitcher] 触发键已释放，自动确认当前选中 idx=%1 动画期=%2")
               .arg(host.currentIndex())
               .arg(logBool(host.isPresentAnimating())));
    host.confirmOnTriggerRelease();
}

// Asks for the modifiers' state now and bypasses reportRelease: the latch is neither read nor set,
// so the answer is true even if another source reported this release during the fade.
bool TriggerKeys::releasedBeforePresentEnd()
{
    if (modifiers == 0 || !SwitcherSettings::autoConfirmOnRelease()) return false;
    const events::ModifierFlags required = modifiers & events::kDeviceIndependentFlagsMask;
    const events::ModifierFlags held = events::currentModifierFlags();
    if (required != 0 && (held & required) == required) return false;
    appLog(QStringLiteral("[AppWindowSwitcher] 进入动画结束时修饰键已松开，快按直切高亮 idx=%1").arg(host.currentIndex()));
    host.traceSessionEvent(SwitcherSessionEvent::released, [] {
        return ValueDict{{QStringLiteral("source"), Value(rawValue(TriggerReleaseSource::presentEnd))},
                         {QStringLiteral("autoConfirm"), Value(true)},
                         {QStringLiteral("isPresentAnimating"), Value(false)}};
    });
    return true;
}

} // namespace velmor
