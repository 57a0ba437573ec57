#pragma once
// A number field of a settings row: a label, the number shown as a whole number (truncated toward
// zero) in a 30-point frame aligned to its trailing edge, both in the 11-point medium monospaced
// font, and a stepper. The number is a Double under a user-defaults key, read through the caller's
// getter (the one the rest of the system reads it through); the field follows the key.
//
// A press moves the value by the step and keeps it inside the range: the new value is
// clamp(value ± step, lower, upper), stored only when it differs. So the arrows stop at the ends,
// and a value stored outside the range by other means is shown as it is and taken into the range
// by the next press of either arrow. An arrow that would change nothing is disabled. Main thread.

#include "platform/defaults/Defaults.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace velmor {

class SettingsStepper;

class SettingsStepperField : public QWidget {
public:
    struct Range {
        double lower = 0;
        double upper = 0;
    };

    SettingsStepperField(const QString& label, QString storageKey, std::function<double()> read, Range range,
                         double step, QWidget* parent = nullptr);

    static constexpr int kSpacing = 6;
    static constexpr int kNumberWidth = 30;
    static constexpr double kPoints = 11;

    const QString& storageKey() const { return key; }
    QString label() const;
    // The value as the field reads it now, and the whole number it shows for it.
    double value() const { return read(); }
    long long shownNumber() const { return truncated(read()); }
    QLabel* numberLabel() const { return number; }
    SettingsStepper* stepper() const { return arrows; }

    // The user's press of an arrow.
    void press(bool up);

    // The value after a press; the whole number shown for a value (saturating at the ends of the
    // 64-bit range, so a huge stored number cannot overflow the conversion).
    static double stepped(double value, double step, Range range, bool up);
    static long long truncated(double value);

private:
    void refresh();

    QString key;
    std::function<double()> read;
    Range bounds;
    double step;
    QLabel* caption;
    QLabel* number;
    SettingsStepper* arrows;
    defaults::Observation observation;
};

} // namespace velmor
