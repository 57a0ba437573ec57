/*
 * Connects a slider to a number the caller owns: refresh() carries it to the slider, and the
 * slider's `moved` carries drags back.
 */
#include "settings/SettingsSliderRow.h"

#include "settings/SettingsSlider.h"

namespace velmor {

SettingsSliderRow::SettingsSliderRow(const QString& title, const QString& help, Binding value, Range range,
                                     double step, QWidget* parent)
    : SettingsRow(title, help, kMinimumSpacing, parent), binding(std::move(value))
{
    control = new SettingsSlider(range.lower, range.upper, step, this);
    setControl(control);
    refresh();
    control->moved = [this](double number) {
        if (binding.write) binding.write(number);
    };
}

void SettingsSliderRow::refresh()
{
    if (binding.read) control->showNumber(binding.read());
}

double SettingsSliderRow::shownValue() const { return control->number(); }

} // namespace velmor
