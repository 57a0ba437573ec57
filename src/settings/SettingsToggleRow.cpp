/*
 * Ties a switch to one defaults key in a loop: a click only writes the key, and the key's
 * observation calls refresh(), which reads the value back into the switch.
 */
#include "settings/SettingsToggleRow.h"

#include "settings/SettingsSwitch.h"

namespace velmor {

SettingsToggleRow::SettingsToggleRow(const QString& title, const QString& help, QString storageKey, bool defaultValue,
                                     QWidget* parent)
    : SettingsRow(title, help, kMinimumSpacing, parent), key(std::move(storageKey)), fallback(defaultValue)
{
    control = new SettingsSwitch(this);
    setControl(control);
    refresh();
    // Unlike toggled, clicked is not emitted by setChecked(), so a refresh() cannot write the
    // value it has just read back to the defaults.
    connect(control, &QAbstractButton::clicked, this,
            [this](bool checked) { defaults::set(key, platform::Value(checked)); });
    observation = defaults::Observation(defaults::observe(key, [this] { refresh(); }));
}

bool SettingsToggleRow::isOn() const { return defaults::flag(key).value_or(fallback); }

void SettingsToggleRow::refresh()
{
    control->setChecked(isOn());
    control->update();
}

} // namespace velmor
