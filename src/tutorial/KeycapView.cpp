#include "tutorial/KeycapView.h"

#include "platform/screens/Screens.h"
#include "switcher-views/SwitcherShadowCache.h"
#include "tutorial/HintPalette.h"
#include "tutorial/OverhangLayoutItem.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

constexpr double kCapCornerRadius = 10;
constexpr double kCapStrokeWidth = 0.5;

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
    const Look l = look(spring.value(), effectiveAppearance(*this), screens::accentColor());
    const QRectF box = capRect();
    QPainter painter(this);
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
