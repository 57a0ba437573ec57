#pragma once
// A settings row with a switch bound to a user-defaults key: the switch shows the stored Bool (the
// default while the key is absent or holds anything but a Bool or the number 0 or 1, as the
// switcher reads it) and a click stores the new value at once. The row follows its key, so every
// row bound to the same key shows a change made through any of them, or by anyone, at once.
// Nothing is written until the user clicks. Main thread.

#include "platform/defaults/Defaults.h"
#include "settings/SettingsRow.h"

namespace velmor {

class SettingsSwitch;

class SettingsToggleRow : public SettingsRow {
public:
    SettingsToggleRow(const QString& title, const QString& help, QString storageKey, bool defaultValue,
                      QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 8;

    const QString& storageKey() const { return key; }
    bool defaultValue() const { return fallback; }
    // The value the row shows: stored, else the default.
    bool isOn() const;
    SettingsSwitch* toggle() const { return control; }

private:
    void refresh();

    QString key;
    bool fallback;
    SettingsSwitch* control;
    defaults::Observation observation;
};

} // namespace velmor
