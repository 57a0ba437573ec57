/*
 * Ties a segmented picker to the stored all-apps hot key. A pick passes through apply, which
 * writes the key code and modifiers and then has the hot key manager register again. The display
 * goes the other way: follow reads the stored modifiers at construction and after each change of
 * their key.
 */
#include "settings/AllAppsHotkeyRow.h"

#include "launcher/DockLaunchHotkeyManager.h"
#include "launcher/KeyDisplay.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"

namespace velmor {

namespace {

std::vector<SettingsSegmentedPicker::Segment> allAppsSegments()
{
    std::vector<SettingsSegmentedPicker::Segment> segments;
    for (AllAppsHotkeyModifier m : allAllAppsHotkeyModifiers()) segments.push_back({rawValue(m), pickerText(m)});
    return segments;
}

} // namespace

AllAppsHotkeyRow::AllAppsHotkeyRow(events::KeyCode tabKey, QWidget* parent)
    : SettingsSegmentedRow(L(kTitle), shownKeyText(L(kHelp)), allAppsSegments(), 0, parent), tabKeyCode(tabKey)
{
    setObjectName(QStringLiteral("allAppsHotkey"));
    follow();
    picker()->onPicked = [this](const QString& value) {
        // A text that names no modifier is dropped, so nothing is stored or registered for it.
        if (const std::optional<AllAppsHotkeyModifier> m = allAppsHotkeyModifierNamed(value)) apply(*m);
    };
    observation = defaults::Observation(defaults::observe(kModifiersKey, [this] { follow(); }));
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this,
            [this] { setTitleTexts(L(kTitle), shownKeyText(L(kHelp))); });
}

void AllAppsHotkeyRow::follow()
{
    shown = allAppsHotkeyModifierOf(SwitcherSettings::allAppsHotkeyModifiers());
    picker()->setSelection(rawValue(shown));
}

void AllAppsHotkeyRow::apply(AllAppsHotkeyModifier modifier)
{
    // Both values are stored before the manager is called, so that it finds the complete new
    // chord. The shown modifier is not set here; the observer of kModifiersKey updates it.
    defaults::set(kKeyCodeKey, platform::Value(static_cast<int64_t>(tabKeyCode)));
    defaults::set(kModifiersKey, platform::Value(static_cast<int64_t>(modifierFlag(modifier))));
    DockLaunchHotkeyManager::shared().reregisterAllAppsHotkey();
}

} // namespace velmor
