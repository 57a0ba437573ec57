#include "platform/sim/WindowRenderer.h"

#include <QPainter>

#include <algorithm>

namespace velmor::sim {

namespace {

uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

} // namespace

QRgb WindowRenderer::baseColor(uint32_t wid, int variant)
{
    const uint32_t h = mix(wid);
    // A variant turns the hue and darkens the picture by steps of 40, so neighbouring variants differ
    // by many grey levels almost everywhere.
    const int hue = int((h + uint32_t(variant) * 137u) % 360);
    const int value = 170 + int((h >> 17) % 70) - (variant % 4) * 40;
    return QColor::fromHsv(hue, 140 + int((h >> 9) % 80), std::clamp(value, 40, 255)).rgb();
}

QImage WindowRenderer::render(uint32_t wid, QSize pixels, Options options)
{
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (options.transparent) return image;

    const int m = std::clamp(options.transparentMargin, 0, std::min(image.width(), image.height()) / 2);
    const QRect body = image.rect().adjusted(m, m, -m, -m);
    if (body.isEmpty()) return image;

    // Only axis-aligned fills, so large captures stay cheap.
    QPainter p(&image);
    const QColor base = QColor::fromRgb(baseColor(wid, options.variant));
    p.fillRect(body, base);
    // A title bar, then vertical stripes whose spacing follows the number.
    const int bar = std::max(1, body.height() / 12);
    p.fillRect(QRect(body.topLeft(), QSize(body.width(), bar)), base.darker(160));
    const int spacing = 8 + int(mix(wid * 31u) % 24);
    const QColor stripe = base.lighter(130);
    for (int x = body.left() + spacing / 2; x < body.right(); x += spacing)
        p.fillRect(QRect(x, body.top() + bar, std::max(1, spacing / 4), body.height() - bar), stripe);
    // The number itself as a row of bits under the title bar.
    const int cell = std::max(1, std::min(body.width() / 34, bar));
    for (int bit = 0; bit < 32; ++bit) {
        const QColor c = (wid >> bit) & 1 ? Qt::white : Qt::black;
        p.fillRect(QRect(body.left() + cell * (bit + 1), body.top() + bar + cell, cell, cell), c);
    }
    return image;
}

} // namespace velmor::sim
