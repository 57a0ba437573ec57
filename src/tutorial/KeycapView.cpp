#include "tutorial/KeycapView.h"

#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "tutorial/HintPalette.h"
#include "tutorial/OverhangLayoutItem.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/PaintScale.h"

#include <QCache>
#include <QImage>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor {

namespace {

constexpr double kCapCornerRadius = 10;
constexpr double kCapStrokeWidth = 0.5;
// Finished caps, in kilobytes: a 2× cap is about 105 KB, so a spring's frames both ways fit.
constexpr qsizetype kCapPictureBudgetKb = 12 * 1024;

QCache<QString, QImage>& capPictures()
{
    static QCache<QString, QImage> pictures(kCapPictureBudgetKb);
    return pictures;
}

} // namespace

KeycapView::KeycapView(bool highlight, QWidget* parent)
    : QWidget(parent), lit(highlight), spring(kSpring, highlight ? 1 : 0, [this] { update(); }),
      appearance(*this, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kBox.grownBy(QMargins(kOverhang, kOverhang, kOverhang, kOverhang)));
}

KeycapView::Look KeycapView::look(double progress, screens::Appearance appearance, const QColor& accent)
{
    const double t = std::clamp(progress, 0.0, 1.0);
    Look l;
    l.fill = HintPalette::mix(HintPalette::controlBackground(appearance), accent, t);
    l.stroke = HintPalette::mix(withOpacity(HintPalette::primary(appearance), 0.08), accent, t);
    l.text = HintPalette::mix(DynamicColor::label().resolved(appearance), QColor(Qt::white), t);
    l.shadowOpacity = 0.12 + (0.22 - 0.12) * t;
    l.shadowRadius = 3 + (8 - 3) * t;
    l.scale = 1 + 0.05 * progress;
    return l;
}

KeycapView::FittedText KeycapView::fit(const QString& text, const QFont& font, double width, double minimumScale)
{
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width || natural <= 0) return {text, 1};
    const double scale = std::max(minimumScale, width / natural);
    const QFontMetricsF metrics(scaledFont(font, scale));
    // Advances do not shrink exactly in proportion to the size.
    if (metrics.horizontalAdvance(text) <= width) return {text, scale};
    return {metrics.elidedText(text, Qt::ElideRight, width), scale};
}

QFont KeycapView::scaledFont(QFont font, double scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

void KeycapView::setHighlight(bool highlight)
{
    if (highlight == lit) return;
    lit = highlight;
    spring.setTarget(highlight ? 1 : 0);
}

QRectF KeycapView::capRect() const { return QRectF(QPointF(kOverhang, kOverhang), QSizeF(kBox)); }

QLayoutItem* KeycapView::layoutItem()
{
    return new OverhangLayoutItem(this, QMargins(kOverhang, kOverhang, kOverhang, kOverhang));
}

void KeycapView::paintEvent(QPaintEvent*)
{
    // A 2× cap drawn piece by piece goes through the raster engine's threaded fills; the finished
    // picture is kept per look and put down 1:1, which is a plain copy. A spring's frames repeat
    // (same steps from the same rest), so they hit too.
    QPainter painter(this);
    const double scale = paintScale(painter);
    const Look l = look(spring.value(), effectiveAppearance(*this), screens::accentColor());
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6x%7|%8")
                            .arg(spring.value(), 0, 'g', 17)
                            .arg(l.fill.rgba())
                            .arg(l.stroke.rgba())
                            .arg(l.text.rgba())
                            .arg(scale, 0, 'g', 17)
                            .arg(width())
                            .arg(height())
                            .arg(contentKey());
    QImage* picture = capPictures().object(key);
    if (!picture) {
        auto made = std::make_unique<QImage>((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        made->setDevicePixelRatio(scale);
        made->fill(Qt::transparent);
        {
            QPainter p(made.get());
            paintCap(p, l);
        }
        // Kept in device pixels: put down under the inverse scale it is a translate-only copy.
        made->setDevicePixelRatio(1);
        const auto cost = std::max<qsizetype>(1, made->sizeInBytes() / 1024);
        picture = made.get();
        if (!capPictures().insert(key, made.release(), cost)) {
            paintCap(painter, l);
            return;
        }
    }
    painter.scale(1 / scale, 1 / scale);
    painter.drawImage(QPointF(0, 0), *picture);
}

void KeycapView::paintCap(QPainter& painter, const Look& l)
{
    const QRectF box = capRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Both shadows are cached pictures blended by the spring, so a frame blurs nothing. They are
    // drawn at the box's own size: the 1.6-point growth of the lit tile is lost in an 8-point blur.
    const QPainterPath tile = continuousRoundedRect(box, kCapCornerRadius);
    const double t = std::clamp(spring.value(), 0.0, 1.0);
    for (const auto& [radius, weight] : {std::pair{3.0, 0.12 * (1 - t)}, std::pair{8.0, 0.22 * t}}) {
        if (weight <= 0) continue;
        painter.setOpacity(weight);
        SwitcherShadowCache::draw(painter, tile, QStringLiteral("keycap"), radius, QPointF(0, 2), Qt::black);
    }
    painter.setOpacity(1);
    painter.translate(box.center());
    painter.scale(l.scale, l.scale);
    painter.translate(-box.center());
    painter.fillPath(tile, l.fill);
    painter.setPen(QPen(l.stroke, kCapStrokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedBorder(box, kCapCornerRadius, kCapStrokeWidth));
    paintContent(painter, box, l.text);
}

} // namespace velmor
