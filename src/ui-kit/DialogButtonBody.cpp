/*
 * Measures, colours and paints a dialog button from its plain fields. The colour functions choose
 * by role, size() depends on the label and font alone, and paint() centres that size in the
 * bounds. At full opacity it draws straight to the painter; when dimmed it draws the same opaque
 * picture into an image first and blends that once.
 */
#include "ui-kit/DialogButtonBody.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmor {

namespace {

// Draws the body at the origin of `painter` at full opacity.
void paintOpaque(const DialogButtonBody& body, QPainter& painter, const QRectF& shape, screens::Appearance appearance,
                 const QColor& accent)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(continuousRoundedRect(shape, DialogButtonBody::kCornerRadius), body.fillColor(appearance, accent));
    const QColor border = body.borderColor(appearance);
    // The primary role has a transparent border, so its stroke is skipped.
    if (border.alpha() > 0) {
        QPen pen(border, DialogButtonBody::kBorderWidth);
        painter.strokePath(continuousRoundedBorder(shape, DialogButtonBody::kCornerRadius, DialogButtonBody::kBorderWidth),
                           pen);
    }
    painter.setFont(DialogButtonBody::font());
    painter.setPen(body.textColor(appearance));
    painter.drawText(shape, Qt::AlignCenter, body.label);
}

} // namespace

QFont DialogButtonBody::font() { return appFont(kFontSize, QFont::Medium); }

QSizeF DialogButtonBody::size() const
{
    // Text measures are rounded up before padding, so a label 40.2 wide and 15.6 high gives 41 +
    // 32 = 73 by 16 + 12 = 28.
    const QFontMetricsF metrics(font());
    return QSizeF(std::ceil(metrics.horizontalAdvance(label)) + 2 * kHorizontalPadding,
                  std::ceil(metrics.height()) + 2 * kVerticalPadding);
}

QColor DialogButtonBody::textColor(screens::Appearance appearance) const
{
    return role == DialogButtonRole::primary ? QColor(Qt::white) : DynamicColor::label().resolved(appearance);
}

QColor DialogButtonBody::fillColor(screens::Appearance appearance, const QColor& accent) const
{
    return role == DialogButtonRole::primary ? accent : DynamicColor::label().opacity(0.06).resolved(appearance);
}

QColor DialogButtonBody::borderColor(screens::Appearance appearance) const
{
    return role == DialogButtonRole::primary ? QColor(Qt::transparent) : DynamicColor::label().opacity(0.12).resolved(appearance);
}

// The factors multiply, so a button both disabled and pressed is drawn at 0.5 * 0.8 = 0.4.
double DialogButtonBody::opacity() const { return (isEnabled ? 1.0 : 0.5) * (isPressed ? 0.8 : 1.0); }

void DialogButtonBody::paint(QPainter& painter, const QRectF& bounds, screens::Appearance appearance, const QColor& accent) const
{
    const QSizeF own = size();
    const QRectF shape(bounds.center() - QPointF(own.width() / 2, own.height() / 2), own);
    const double alpha = opacity();
    if (alpha >= 1) {
        painter.save();
        paintOpaque(*this, painter, shape, appearance, accent);
        painter.restore();
        return;
    }
    // The dimming applies to the button as a whole: the text must not let the fill show through it.
    // The layer sits on whole pixels and keeps the fraction inside, so the pixels are the ones the
    // undimmed button has.
    const double scale = paintScale(painter);
    // At scale 2 a left edge of 10.3 is device pixel 20.6, so the layer starts at 20 / 2 = 10 and
    // the shape is drawn 0.3 inside it.
    const QPointF origin(std::floor(shape.left() * scale) / scale, std::floor(shape.top() * scale) / scale);
    // The two spare pixels make room for that shift of less than one pixel and for toSize()
    // rounding down by up to half a pixel.
    QImage layer((own * scale).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the image is drawn, as the layer must not be read
        // while still being painted on.
        QPainter layerPainter(&layer);
        paintOpaque(*this, layerPainter, shape.translated(-origin), appearance, accent);
    }
    painter.save();
    // Multiplied into the painter's current opacity, so a fade set by the caller still applies.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(origin, layer);
    painter.restore();
}

} // namespace velmor
