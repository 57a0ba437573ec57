/*
 * Shows a stored number and steps it with two arrows. The stored value is what counts: press()
 * reads it, computes the next one and writes it under the key, without touching the label. The
 * observation of that key then calls refresh(), which updates the label and the arrows, as it does
 * for a change made elsewhere. press() and refresh() both go through stepped(), so the arrows'
 * state agrees with what a press would do.
 */
#include "settings/SettingsStepperField.h"

#include "settings/SettingsStepper.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor {

SettingsStepperField::SettingsStepperField(const QString& label, QString storageKey, std::function<double()> reader,
                                           Range range, double stepBy, QWidget* parent)
    : QWidget(parent), key(std::move(storageKey)), read(std::move(reader)), bounds(range), step(stepBy)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);
    caption = new PictureLabel(label, this);
    number = new PictureLabel(this);
    for (QLabel* text : {caption, number}) {
        text->setTextFormat(Qt::PlainText);
        appFont(*text, kPoints, QFont::Medium, screens::FontDesign::monospaced);
        text->setAttribute(Qt::WA_TranslucentBackground);
    }
    number->setFixedWidth(kNumberWidth);
    number->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    arrows = new SettingsStepper(this);
    arrows->pressed = [this](bool up) { press(up); };
    stack->addWidget(caption, 0, Qt::AlignVCenter);
    stack->addWidget(number, 0, Qt::AlignVCenter);
    stack->addWidget(arrows, 0, Qt::AlignVCenter);

    new AppearanceObserver(*this, [this] {
        const screens::Appearance appearance = effectiveAppearance(*this);
        QPalette secondary = caption->palette();
        secondary.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(appearance));
        caption->setPalette(secondary);
        QPalette primary = number->palette();
        const QColor text = DynamicColor::label().resolved(appearance);
        primary.setColor(QPalette::WindowText, text);
        // Has to follow the line above, which sets the colour for all groups and would overwrite
        // the dimmed one.
        primary.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(text, 0.4));
        number->setPalette(primary);
    });
    refresh();
    observation = defaults::Observation(defaults::observe(key, [this] { refresh(); }));
}

QString SettingsStepperField::label() const { return caption->text(); }

// The range must have lower ≤ upper, as std::clamp requires. In 0 to 10 by 3, 9 goes up to 10 and
// 10 stays there; a stored 15 becomes 10 by either arrow.
double SettingsStepperField::stepped(double value, double stepBy, Range range, bool up)
{
    return std::clamp(up ? value + stepBy : value - stepBy, range.lower, range.upper);
}

// Casting a double outside the 64-bit range is undefined, so both ends are caught before the cast.
// 2.9 gives 2, -2.9 gives -2 and NaN gives 0.
long long SettingsStepperField::truncated(double value)
{
    if (std::isnan(value)) return 0;
    // 2^63 is the first double past the range; the lowest value is exact.
    constexpr double past = 9223372036854775808.0;
    if (value >= past) return std::numeric_limits<long long>::max();
    if (value < -past) return std::numeric_limits<long long>::min();
    return static_cast<long long>(std::trunc(value));
}

void SettingsStepperField::press(bool up)
{
    // Steps the stored value, not the number shown: 1.5 shows as 1, and a step of 1 up stores 2.5
    // if the range allows it, shown as 2.
    const double now = read();
    const double next = stepped(now, step, bounds, up);
    if (next != now) defaults::set(key, platform::Value(next));
}

void SettingsStepperField::refresh()
{
    const double now = read();
    number->setText(QString::number(truncated(now)));
    arrows->setArrowsEnabled(stepped(now, step, bounds, true) != now, stepped(now, step, bounds, false) != now);
}

} // namespace velmor
