/*
 * Draws a pill-shaped switch through pictures shared by its instances. A paint first works out the
 * look (track colour, state, opacity and size), then hands drawThroughPicture() that look, the
 * picture kept for it and the function that draws it. Toggling comes from the checkable base
 * class.
 */
#include "settings/SettingsSwitch.h"

#include "platform/screens/Screens.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PixelPicture.h"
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
    const double opacity = isEnabled() ? 1.0 : 0.5;
    const bool dark = effectiveAppearance(*this) == screens::Appearance::dark;
    const QRectF track = QRectF(0, 0, kWidth, kHeight).translated((width() - kWidth) / 2.0, (height() - kHeight) / 2.0);
    const QColor off = dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.09f);
    const QColor trackColor = isChecked() ? screens::accentColor() : off;
    const bool on = isChecked(), down = isDown();
    // Drawn once per look and shared by the switches alike: a scrolling page repaints them every frame.
    const QString look = QStringLiteral("%1 %2 %3 %4 %5 %6").arg(trackColor.rgba()).arg(on).arg(down).arg(opacity).arg(width()).arg(height());
    // The drawing below must depend on nothing that is missing from `look`, or switches that
    // differ would share one picture. The dark appearance needs no entry of its own, as it shows
    // only in the track colour.
    static SharedPictures<PixelPicture> shared;
    drawThroughPicture(painter, QRectF(rect()), look, shared[look], [&](QPainter& p) {
        p.setOpacity(opacity);
        const double radius = track.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(trackColor);
        p.drawRoundedRect(track, radius, radius);

        const double side = track.height() - 2 * kKnobInset;
        // At 32 × 18 the knob is 15 wide, and its left edge stands at 1.5 when off and at 15.5
        // when on.
        const double x = on ? track.right() - kKnobInset - side : track.left() + kKnobInset;
        const QRectF knob(x, track.top() + kKnobInset, side, side);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
        p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
        p.setBrush(down ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
        p.drawEllipse(knob);
    });
}

} // namespace velmor
