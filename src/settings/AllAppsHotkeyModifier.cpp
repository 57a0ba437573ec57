/*
 * Converts a modifier choice between its three forms: the enum, the text that identifies a picker
 * segment and the event flag that is stored. A pick travels from text to enum to flag, and a
 * stored flag set comes back through allAppsHotkeyModifierOf.
 */
#include "settings/AllAppsHotkeyModifier.h"

#include "launcher/KeyDisplay.h"

namespace velmor {

namespace {

constexpr std::array<AllAppsHotkeyModifier, 3> kModifierCases = {AllAppsHotkeyModifier::command, AllAppsHotkeyModifier::option,
                                                                 AllAppsHotkeyModifier::control};

} // namespace

const std::array<AllAppsHotkeyModifier, 3>& allAllAppsHotkeyModifiers() { return kModifierCases; }

QString rawValue(AllAppsHotkeyModifier modifier)
{
    switch (modifier) {
    case AllAppsHotkeyModifier::command: return QStringLiteral("command");
    case AllAppsHotkeyModifier::option: return QStringLiteral("option");
    case AllAppsHotkeyModifier::control: return QStringLiteral("control");
    }
    return {};
}

// Matches exactly and with case: "option" gives the option modifier, while "Option" or an empty
// text gives nullopt.
std::optional<AllAppsHotkeyModifier> allAppsHotkeyModifierNamed(const QString& raw)
{
    for (AllAppsHotkeyModifier m : kModifierCases)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

events::ModifierFlags modifierFlag(AllAppsHotkeyModifier modifier)
{
    switch (modifier) {
    case AllAppsHotkeyModifier::command: return events::kCommandFlag;
    case AllAppsHotkeyModifier::option: return events::kOptionFlag;
    case AllAppsHotkeyModifier::control: return events::kControlFlag;
    }
    // Reached only by a value outside the enum, which then counts as Command; rawValue gives an
    // empty text for the same value.
    return events::kCommandFlag;
}

QString pickerText(AllAppsHotkeyModifier modifier) { return shownChord(modifierFlag(modifier), QStringLiteral("Tab"), true); }

AllAppsHotkeyModifier allAppsHotkeyModifierOf(events::ModifierFlags flags)
{
    // The order of the tests decides mixed flags: option with control gives option, and control
    // with command gives control. No flags at all give command.
    if (flags & events::kOptionFlag) return AllAppsHotkeyModifier::option;
    if (flags & events::kControlFlag) return AllAppsHotkeyModifier::control;
    return AllAppsHotkeyModifier::command;
}

} // namespace velmor
