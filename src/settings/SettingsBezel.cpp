#include "settings/SettingsBezel.h"

#include "ui-kit/PixelPicture.h"
#include "ui-kit/ViewAppearance.h"

#include <QPainter>
#include <QWidget>

namespace velmor {

namespace {

void paintBezelShapes(QPainter& painter, const QRectF& frame, double cornerRadius, bool dark)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, dark ? 0.25f : 0.08f));
    painter.drawRoundedRect(frame.translated(0, 0.5), cornerRadius, cornerRadius);
    painter.setBrush(dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.1f), 0.5));
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
    painter.restore();
}

} // namespace

void paintRaisedBezel(QPainter& painter, const QRectF& frame, double cornerRadius, bool dark)
{
    // Drawn once per size, radius, look and opacity and shared: a page has dozens of these controls,
    // and a scrolling page repaints them every frame. The opacity goes into the picture, so the shadow
    // under the body shows as it does drawn directly.
    const double opacity = painter.opacity();
    const QString look = QStringLiteral("%1 %2 %3 %4 %5").arg(frame.width()).arg(frame.height()).arg(cornerRadius).arg(dark).arg(opacity);
    static SharedPictures<PixelPicture, 32> shared;
    painter.save();
    painter.setOpacity(1);
    drawThroughPicture(painter, frame.adjusted(0, 0, 0, 0.5), look, shared[look], [&](QPainter& p) {
        p.setOpacity(opacity);
        paintBezelShapes(p, frame, cornerRadius, dark);
    });
    painter.restore();
}

screens::Appearance paintControlBezel(QPainter& painter, const QWidget& control, double cornerRadius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (!control.isEnabled()) painter.setOpacity(0.5);
    const screens::Appearance appearance = effectiveAppearance(control);
    paintRaisedBezel(painter, QRectF(control.rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius,
                     appearance == screens::Appearance::dark);
    return appearance;
}

} // namespace velmor
