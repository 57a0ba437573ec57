/*
 * Draws a small two-arrow control and reports its clicks. The stepper paints the bezel, and two
 * child buttons lying over it paint only their chevrons, so the body shows through them. A click
 * goes to `pressed` with its direction; the owner does the rest and tells setArrowsEnabled() which
 * arrows can still act.
 */
#include "settings/SettingsStepper.h"

#include "settings/SettingsBezel.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace velmor {

namespace {

// One half of the stepper: a chevron pointing up or down, darker while pressed.
class StepperArrow : public QAbstractButton {
public:
    StepperArrow(bool pointsUp, QWidget* parent) : QAbstractButton(parent), pointsUp(pointsUp)
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const screens::Appearance appearance = effectiveAppearance(*this);
        QColor ink = DynamicColor::label().resolved(appearance);
        // Disabled is tested first, so it wins over pressed.
        if (!isEnabled()) ink = withOpacity(ink, 0.3);
        else if (isDown()) ink = withOpacity(ink, 1.0);
        else ink = withOpacity(ink, 0.75);
        painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double cx = width() / 2.0;
        // The chevrons sit towards the body's middle line, as the system stepper draws them.
        const double cy = pointsUp ? height() - 4.5 : 4.5;
        // A negative rise turns the chevron over: in a half 11 points high the down arrow runs
        // from y 3.4 to its tip at 5.6, the up arrow from 7.6 to its tip at 5.4.
        const double rise = pointsUp ? -2.2 : 2.2;
        QPainterPath path;
        path.moveTo(cx - 2.6, cy - rise / 2);
        path.lineTo(cx, cy + rise / 2);
        path.lineTo(cx + 2.6, cy - rise / 2);
        painter.drawPath(path);
    }

private:
    bool pointsUp;
};

} // namespace

SettingsStepper::SettingsStepper(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    up = new StepperArrow(true, this);
    down = new StepperArrow(false, this);
    up->setGeometry(0, 0, kWidth, kHeight / 2);
    // The lower half takes what the integer division leaves, so an odd height would still be
    // covered in full; 22 splits into 11 and 11.
    down->setGeometry(0, kHeight / 2, kWidth, kHeight - kHeight / 2);
    connect(up, &QAbstractButton::clicked, this, [this] {
        if (pressed) pressed(true);
    });
    connect(down, &QAbstractButton::clicked, this, [this] {
        if (pressed) pressed(false);
    });
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsStepper::setArrowsEnabled(bool upEnabled, bool downEnabled)
{
    up->setEnabled(upEnabled);
    down->setEnabled(downEnabled);
}

void SettingsStepper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintControlBezel(painter, *this, kCornerRadius);
}

} // namespace velmor
