/*
 * Ties a pop-up to one defaults key in both directions. A pick writes the option's value, and the
 * observation on the key calls refresh(), which shows whatever selection() then reads. The stored
 * text is thus the only state of the choice.
 */
#include "settings/SettingsChoiceRow.h"

#include "settings/SettingsPopUpButton.h"

namespace velmor {

SettingsChoiceRow::SettingsChoiceRow(const QString& title, const QString& help, std::vector<SettingsChoiceOption> options,
                                     QString storageKey, QString defaultValue, QWidget* parent)
    : SettingsRow(title, help, kMinimumSpacing, parent),
      key(std::move(storageKey)),
      fallback(std::move(defaultValue)),
      choices(std::move(options))
{
    control = new SettingsPopUpButton(this);
    control->setOptions(choices);
    setControl(control);
    refresh();
    // QComboBox emits activated only for user picks, so refresh() changing the item cannot write
    // back to the key.
    connect(control, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(choices.size())) return;
        defaults::set(key, platform::Value(choices[size_t(index)].value));
    });
    observation = defaults::Observation(defaults::observe(key, [this] { refresh(); }));
}

QString SettingsChoiceRow::selection() const { return defaults::string(key).value_or(fallback); }

void SettingsChoiceRow::setOptions(std::vector<SettingsChoiceOption> options)
{
    choices = std::move(options);
    control->setOptions(choices);
    refresh();
}

void SettingsChoiceRow::refresh() { control->showValue(selection()); }

} // namespace velmor
