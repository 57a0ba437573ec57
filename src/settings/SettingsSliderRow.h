#pragma once
// A settings row with a 120-point slider over a range in steps. The number lives with the caller:
// the row reads it through `read` when built and on refresh(), and hands every position reached
// while the user drags to `write` (multiples of the step from the range's start). Starting or
// ending a drag does nothing more. Main thread.

#include "settings/SettingsRow.h"

#include <functional>

namespace velmor {

class SettingsSlider;

class SettingsSliderRow : public SettingsRow {
public:
    struct Binding {
        std::function<double()> read;
        std::function<void(double)> write;
    };
    struct Range {
        double lower = 0;
        double upper = 1;
    };

    SettingsSliderRow(const QString& title, const QString& help, Binding value, Range range, double step,
                      QWidget* parent = nullptr);

    static constexpr int kMinimumSpacing = 12;

    // Shows the caller's number again (after it changed elsewhere).
    void refresh();
    // The number the slider shows.
    double shownValue() const;
    SettingsSlider* slider() const { return control; }

private:
    Binding binding;
    SettingsSlider* control;
};

} // namespace velmor
