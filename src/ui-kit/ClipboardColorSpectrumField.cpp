/*
 * Paints the saturation and brightness plane and turns pointer positions into colours. A left
 * press or drag goes through drag() to the binding's setter; the owner answers with
 * boundColorChanged(), which rereads the colour into the HSB state and repaints. indicatorCenter()
 * and dragColor() map in opposite directions and must be changed together.
 */
#include "ui-kit/ClipboardColorSpectrumField.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

ClipboardColorSpectrumField::ClipboardColorSpectrumField(ColorBinding color, HSBAColor hsba, QWidget* parent)
    : QWidget(parent), color(std::move(color)), state(hsba)
{
}

void ClipboardColorSpectrumField::boundColorChanged()
{
    state = HSBAColor(color.get());
    update();
}

QPointF ClipboardColorSpectrumField::indicatorCenter(const HSBAColor& hsba, QSizeF size)
{
    return {hsba.saturation * size.width(), (1 - hsba.brightness) * size.height()};
}

// In a 212 by 110 field the point (53, 55) gives saturation 0.25 and brightness 0.5. Clamping
// covers drags that leave the field, and the minimum of 1 prevents division by zero.
Color ClipboardColorSpectrumField::dragColor(const HSBAColor& hsba, QPointF point, QSizeF size)
{
    const double saturation = clampUnit(point.x() / std::max(size.width(), 1.0));
    const double brightness = clampUnit(1 - point.y() / std::max(size.height(), 1.0));
    return HSBAColor(clampUnit(hsba.hue), saturation, brightness).color();
}

void ClipboardColorSpectrumField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);

    // Three layers in this order: the pure hue, white fading out to the right for saturation, then
    // black growing downwards for brightness. Black comes last so that the whole bottom edge is
    // black.
    painter.fillRect(bounds, HSBAColor(state.hue, 1, 1).color().qColor());
    QLinearGradient white(bounds.topLeft(), bounds.topRight());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillRect(bounds, white);
    QLinearGradient black(bounds.topLeft(), bounds.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, Qt::black);
    painter.fillRect(bounds, black);

    // Borders drawn inside the circle: the 1-pt dark one behind, the 2-pt white one over it.
    const QPointF centre = indicatorCenter(state, bounds.size());
    const double r = kIndicatorSide / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.45f), 1));
    painter.drawEllipse(centre, r - 0.5, r - 0.5);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(centre, r - 1, r - 1);
}

void ClipboardColorSpectrumField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) drag(event->position());
}

void ClipboardColorSpectrumField::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) drag(event->position());
}

void ClipboardColorSpectrumField::drag(QPointF point)
{
    // The state is not written here: it follows the bound colour like any other change.
    if (color.set) color.set(dragColor(state, point, QSizeF(size())));
}

} // namespace velmor
