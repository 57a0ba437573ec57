#pragma once
#include "support/SimEnvironment.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <memory>

namespace velmor::test {

// A card's close snapshot: a 30-point transparent margin around a card whose colour changes
// across it (no pixel of it is transparent or black), at `scale` pixels per point.
inline QImage closeSnapshot(double cardWidth, double cardHeight, double scale)
{
    QImage image(QSize(int((cardWidth + 60) * scale), int((cardHeight + 60) * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int m = int(30 * scale);
    for (int y = m; y < image.height() - m; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = m; x < image.width() - m; ++x)
            row[x] = qRgba(40 + (x * 7) % 200, 60 + (y * 5) % 180, 90 + ((x + y) * 3) % 150, 255);
    }
    return image;
}

// The geometry of one effect's content view, as the player sets it up: the card at (30, below) and
// the snapshot over the card grown by 30 on every side.
struct EffectGeometry {
    QSizeF viewSize;
    QRectF gridRect;
    QRectF cardRect;

    static EffectGeometry of(double cardWidth, double cardHeight, double right, double above, double below)
    {
        EffectGeometry g;
        g.viewSize = QSizeF(cardWidth + 30 + right, cardHeight + above + below);
        g.cardRect = QRectF(30, below, cardWidth, cardHeight);
        g.gridRect = g.cardRect.adjusted(-30, -30, 30, 30);
        return g;
    }
};

// Runs the preparation as the player does (on the prepare queue) and hands back what it completed with.
inline std::shared_ptr<SwitcherShatterRenderer> prepareRenderer(SimEnvironment& env, const QImage& snapshot,
                                                                 SwitcherShatterRenderer::Mode mode,
                                                                 const EffectGeometry& g, double scale,
                                                                 double baseDuration = 0.5)
{
    std::shared_ptr<SwitcherShatterRenderer> out;
    SwitcherShatterRenderer::prepareQueue().async([&] {
        SwitcherShatterRenderer::prepare(snapshot, mode, g.gridRect, g.viewSize, baseDuration, g.cardRect, scale,
                                         [&](std::shared_ptr<SwitcherShatterRenderer> r) { out = std::move(r); });
    });
    env.settle();
    return out;
}

// The picture a renderer draws at `time`.
inline QImage frameAt(SwitcherShatterRenderer& renderer, float time)
{
    renderer.renderFrame(time);
    return renderer.metalLayer->contents().copy();
}

} // namespace velmor::test
