#pragma once
// The modifiers the all-apps hot key can take with Tab, in the settings' order: the flag each
// stores and the text its segment shows.

#include "platform/events/ModifierFlags.h"

#include <QString>

#include <array>
#include <optional>

namespace velmor {

enum class AllAppsHotkeyModifier { command, option, control };

const std::array<AllAppsHotkeyModifier, 3>& allAllAppsHotkeyModifiers();
QString rawValue(AllAppsHotkeyModifier modifier);
std::optional<AllAppsHotkeyModifier> allAppsHotkeyModifierNamed(const QString& raw);
events::ModifierFlags modifierFlag(AllAppsHotkeyModifier modifier);
// "⌘ Tab", "⌥ Tab", "⌃ Tab", or as the desktop names the keys ("Super+Tab").
QString pickerText(AllAppsHotkeyModifier modifier);
// What stored modifiers show: option when the option flag is present, else control when the
// control flag is, else command.
AllAppsHotkeyModifier allAppsHotkeyModifierOf(events::ModifierFlags flags);

} // namespace velmor
