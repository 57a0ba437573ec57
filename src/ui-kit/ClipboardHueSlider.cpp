/*
 * Paints the hue bar and turns the pointer's x into a hue. A press or drag reads the bound colour,
 * replaces its hue and writes the result through the binding. Since no colour is stored here, each
 * paint reads it afresh, and the owner calls boundColorChanged() to ask for that paint.
 */
#include "ui-kit/ClipboardHueSlider.h"

#include "ui-kit/HSBAColor.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmor {

ClipboardHueSlider::ClipboardHueSlider(ColorBinding color, QWidget* parent) : QWidget(parent), color(std::move(color)) {}

// The travel is the width less the thumb, so the thumb stays inside the bar: at width 212 and hue
// 0.5 it starts at 99 and its centre is at 106, the middle.
double ClipboardHueSlider::thumbOffset(const Color& color, double width)
{
    return HSBAColor(color).hue * std::max(width - kThumbSide, 1.0);
}

Color ClipboardHueSlider::dragColor(const Color& color, double x, double width)
{
    const HSBAColor current(color);
    return HSBAColor(clampUnit(x / std::max(width, 1.0)), current.saturation, current.brightness).color();
}

void ClipboardHueSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());

    // Seven stops a sixth apart are enough, because at full saturation and brightness only one RGB
    // component changes between neighbours, and it changes linearly.
    QLinearGradient rainbow(bounds.topLeft(), bounds.topRight());
    for (int i = 0; i <= 6; ++i) {
        // Hue 1 is red again, so the last stop is drawn as the first.
        rainbow.setColorAt(i / 6.0, HSBAColor(i == 6 ? 0 : i / 6.0, 1, 1).color().qColor());
    }
    QPainterPath track;
    const double radius = bounds.height() / 2;
    track.addRoundedRect(bounds, radius, radius);
    painter.fillPath(track, rainbow);

    // Without a getter there is no hue to show, so the bar is drawn without a thumb.
    if (!color.get) return;
    const QRectF thumb(thumbOffset(color.get(), bounds.width()), (bounds.height() - kThumbSide) / 2, kThumbSide,
                       kThumbSide);
    // A soft shadow one point down: black at 25 %, blurred by one point.
    painter.setPen(Qt::NoPen);
    // Two flat discs imitate the blur: a fainter one half a point larger all round, then one of
    // the thumb's size.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(thumb);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.2f), 1));
    painter.drawEllipse(thumb);
}

void ClipboardHueSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) drag(event->position().x());
}

void ClipboardHueSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) drag(event->position().x());
}

void ClipboardHueSlider::drag(double x)
{
    if (color.get && color.set) color.set(dragColor(color.get(), x, width()));
}

} // namespace velmor
