/*
 * Maps a range of numbers onto the whole positions of a QSlider and draws the control itself.
 * numberAt() and positionOf() convert between the two. A change of position arrives through
 * valueChanged, which passes its number to `moved` unless showNumber() is making the change.
 */
#include "settings/SettingsSlider.h"

#include "platform/screens/Screens.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmor {

// An upper end below the lower one leaves a single position, and a step that is not positive
// becomes 1. The 1e-9 offsets rounding error: 0.3 / 0.1 comes out just below 3 and would otherwise
// lose its last position. From 0 to 1 by 0.3 the positions are 0 to 3, ending at 0.9.
SettingsSlider::SettingsSlider(double lower, double upper, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), from(lower), to(std::max(lower, upper)), by(step > 0 ? step : 1)
{
    // A range that is not a whole number of steps ends at the last step inside it.
    const int positions = int(std::floor((to - from) / by + 1e-9));
    setRange(0, std::max(0, positions));
    setSingleStep(1);
    setPageStep(1);
    setTracking(true);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (!showing && moved) moved(numberAt(position));
    });
    new AppearanceObserver(*this, [this] { update(); });
}

double SettingsSlider::numberAt(int position) const { return from + position * by; }

int SettingsSlider::positionOf(double number) const
{
    if (!std::isfinite(number)) return minimum();
    return std::clamp(int(std::lround((number - from) / by)), minimum(), maximum());
}

void SettingsSlider::showNumber(double number)
{
    showing = true;
    setValue(positionOf(number));
    showing = false;
}

void SettingsSlider::dragTo(double number)
{
    const int target = positionOf(number);
    // The loop relies on tracking being on, so that setSliderPosition() changes value() at once.
    // Going from position 2 to 5 reports the numbers of 3, 4 and 5.
    setSliderDown(true);
    while (value() != target) setSliderPosition(value() + (target > value() ? 1 : -1));
    setSliderDown(false);
}

// Left to the parent, so a wheel turned over the slider can scroll the page instead of changing
// the number.
void SettingsSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

void SettingsSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const bool dark = effectiveAppearance(*this) == screens::Appearance::dark;
    // The knob's centre runs from 8 to 112 in the 120-point width, so neither end cuts the knob
    // off; halfway it stands at 60.
    const double inset = kKnobSide / 2;
    const double span = width() - 2 * inset;
    const double fraction = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    const double knobX = inset + span * fraction;
    const double cy = height() / 2.0;

    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.2f) : QColor::fromRgbF(0, 0, 0, 0.12f));
    const QRectF track(inset, cy - kTrackHeight / 2, span, kTrackHeight);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    painter.setBrush(screens::accentColor());
    painter.drawRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), kTrackHeight), kTrackHeight / 2,
                            kTrackHeight / 2);

    const QRectF knob(knobX - kKnobSide / 2, cy - kKnobSide / 2, kKnobSide, kKnobSide);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.18f));
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(isSliderDown() ? QColor(0xF2, 0xF2, 0xF2) : QColor(Qt::white));
    painter.drawEllipse(knob);
}

} // namespace velmor
