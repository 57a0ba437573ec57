/*
 * Paints two gradient bands of one translucent colour at the top and bottom of the widget,
 * strongest at the outer edges. Both bands are worked out anew at each paint from the current size
 * and the width given at construction, so only an appearance change, which alters the colour, has
 * to ask for a repaint.
 */
#include "ui-kit/PreferenceEdgeFeather.h"

#include "ui-kit/ViewAppearance.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace velmor {

PreferenceEdgeFeather::PreferenceEdgeFeather(double width, QWidget* parent) : QWidget(parent), featherWidth(width)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    new AppearanceObserver(*this, [this] { update(); });
}

PreferenceEdgeFeather::Band PreferenceEdgeFeather::edgeBand(Edge edge, QSizeF area, double width)
{
    // In an area lower than the width both bands shrink to its height and overlap: a width of 24
    // in a height of 10 gives 10. A negative width gives 0.
    const double height = std::clamp(width, 0.0, area.height());
    Band band;
    if (edge == Edge::top) {
        band.frame = QRectF(0, 0, area.width(), height);
        band.mask = {{0, Qt::black}, {1, Qt::transparent}};
    } else {
        band.frame = QRectF(0, area.height() - height, area.width(), height);
        band.mask = {{0, Qt::transparent}, {1, Qt::black}};
    }
    return band;
}

QColor PreferenceEdgeFeather::ultraThinMaterial(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? QColor(38, 38, 42, 150) : QColor(246, 246, 248, 150);
}

void PreferenceEdgeFeather::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor material = ultraThinMaterial(effectiveAppearance(*this));
    for (Edge edge : {Edge::top, Edge::bottom}) {
        const Band band = edgeBand(edge, QSizeF(size()), featherWidth);
        if (band.frame.isEmpty()) continue;
        // The material, kept where the mask is black and gone where it is clear.
        QLinearGradient masked(band.frame.topLeft(), band.frame.bottomLeft());
        for (const QGradientStop& stop : band.mask) {
            QColor color = material;
            // Only the mask's alpha counts, so the material keeps its hue while its alpha of 150
            // falls to 0.
            color.setAlphaF(material.alphaF() * stop.second.alphaF());
            masked.setColorAt(stop.first, color);
        }
        painter.fillRect(band.frame, masked);
    }
}

} // namespace velmor
