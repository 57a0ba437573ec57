#pragma once
// A stand-in for a card's close snapshot where no card view draws one: a rounded card with a title
// strip and a few blocks of content, inside the transparent 30-point margin the close effect expects,
// at `scale` pixels per point. Shared by the scenario runner and the tour. Main thread.

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmor::scenario {

inline QImage plainCardSnapshot(double cardWidth, double cardHeight, double scale)
{
    const QSize pixels(int(std::lround((cardWidth + 60) * scale)), int(std::lround((cardHeight + 60) * scale)));
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF card(30, 30, cardWidth, cardHeight);
    const double radius = std::min(12.0, std::min(cardWidth, cardHeight) / 4);
    QPainterPath outline;
    outline.addRoundedRect(card, radius, radius);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    fill.setColorAt(1, QColor(0x8b, 0x5c, 0xf6));
    p.fillPath(outline, fill);
    p.setClipPath(outline);
    const double strip = std::min(22.0, cardHeight / 4);
    p.fillRect(QRectF(card.left(), card.top(), card.width(), strip), QColor(255, 255, 255, 200));
    const QColor lights[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(QPointF(card.left() + 12 + i * 14, card.top() + strip / 2), 4, 4);
    }
    const double pad = cardWidth * 0.08;
    const QRectF body = card.adjusted(pad, strip + pad, -pad, -pad);
    p.fillRect(QRectF(body.left(), body.top(), body.width() * 0.6, body.height() * 0.18), QColor(255, 255, 255, 230));
    p.fillRect(QRectF(body.left(), body.top() + body.height() * 0.3, body.width(), body.height() * 0.3),
               QColor(0xfa, 0xcc, 0x15));
    p.fillRect(QRectF(body.left(), body.top() + body.height() * 0.72, body.width() * 0.45, body.height() * 0.28),
               QColor(0x10, 0xb9, 0x81));
    p.end();
    return image;
}

} // namespace velmor::scenario
