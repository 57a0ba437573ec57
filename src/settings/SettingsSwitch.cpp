#include "settings/SettingsSwitch.h"

#include "platform/screens/Screens.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QPainterPath>

namespace velmor {

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const bool dark = effectiveAppearance(*this) == screens::Appearance::dark;
    const QRectF track = QRectF(0, 0, kWidth, kHeight).translated((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);
    const double radius = track.height() / 2;
    const QColor off = dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.09f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? screens::accentColor() : off);
    painter.drawRoundedRect(track, radius, radius);

    const double side = track.height() - 2 * kKnobInset;
    const double x = isChecked() ? track.right() - kKnobInset - side : track.left() + kKnobInset;
    const QRectF knob(x, track.top() + kKnobInset, side, side);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(isDown() ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
    painter.drawEllipse(knob);
}

} // namespace velmor
