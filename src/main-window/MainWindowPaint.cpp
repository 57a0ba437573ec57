#include "main-window/MainWindowPaint.h"

#include "platform/screens/VisualEffectView.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PanelThemeGradient.h"

#include <QImage>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::mainpaint {

namespace {

// Three box blurs in a row approach a Gaussian; run on the alpha channel of a premultiplied image.
void boxBlurAlpha(QImage& image, int radius)
{
    if (radius < 1) return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(line[x]);
    }
    std::vector<int> scratch(alpha.size());
    const int span = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += alpha[size_t(y) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                scratch[size_t(y) * size_t(w) + size_t(x)] = sum / span;
                sum += alpha[size_t(y) * size_t(w) + size_t(std::min(x + radius + 1, w - 1))];
                sum -= alpha[size_t(y) * size_t(w) + size_t(std::max(x - radius, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += scratch[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y) {
                alpha[size_t(y) * size_t(w) + size_t(x)] = sum / span;
                sum += scratch[size_t(std::min(y + radius + 1, h - 1)) * size_t(w) + size_t(x)];
                sum -= scratch[size_t(std::max(y - radius, 0)) * size_t(w) + size_t(x)];
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, alpha[size_t(y) * size_t(w) + size_t(x)]);
    }
}

} // namespace

QColor glassTint(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? black(0.15) : QColor::fromRgbF(1, 1, 1, 0.45f);
}

void themedGlass(QPainter& painter, const QPainterPath& shape, screens::Appearance appearance, bool rightToLeft)
{
    const QRectF bounds = shape.boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, screens::VisualEffectView::fillColor(screens::VisualEffectMaterial::hudWindow, appearance));
    const PanelThemeGradient::Look look = PanelThemeGradient::look(storedPanelThemeRaw(), appearance);
    if (!look.stops.isEmpty()) {
        const double middle = bounds.center().y();
        QLinearGradient gradient(QPointF(rightToLeft ? bounds.right() : bounds.left(), middle),
                                 QPointF(rightToLeft ? bounds.left() : bounds.right(), middle));
        gradient.setStops(look.stops);
        painter.fillPath(shape, gradient);
    }
    painter.fillPath(shape, glassTint(appearance));
    painter.restore();
}

void softShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset)
{
    // Blurred at a quarter of the resolution: the shadow has no detail to lose.
    constexpr double kDownscale = 0.25;
    // Room for the blur to fade out completely inside the picture.
    const QRectF area = shape.boundingRect().adjusted(-2 * radius, -2 * radius, 2 * radius, 2 * radius);
    const QSize pixels(std::max(1, int(std::ceil(area.width() * kDownscale))), std::max(1, int(std::ceil(area.height() * kDownscale))));
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kDownscale, kDownscale);
        p.translate(-area.topLeft());
        p.fillPath(shape, Qt::black);
    }
    boxBlurAlpha(mask, std::max(1, int(std::lround(radius * kDownscale / 2))));
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area.translated(offset), tinted);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace velmor::mainpaint
