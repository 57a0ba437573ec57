/*
 * Paints the shared glass and shadows from a common software blur. Both the frosted picture and
 * the shadow shrink their source to a quarter, blur it there and let smooth scaling bring it back
 * to size, which keeps large radii cheap. The glass itself is stacked at each call, while finished
 * shadows are kept in a small cache shared by all callers. A shadow is cached without its position
 * or offset, so moving a shape need not blur it again.
 */
#include "main-window/MainWindowPaint.h"

#include "platform/screens/VisualEffectView.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PanelThemeGradient.h"

#include <QCache>
#include <QImage>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::mainpaint {

namespace {

// Three box blurs in a row approach a Gaussian; over one channel's values, w × h, in place.
void blurPlane(std::vector<int>& plane, int w, int h, int radius)
{
    // Rows are averaged from the plane into the scratch and columns from the scratch back into the
    // plane. Neither direction may write where it reads, since the running sum still needs the old
    // values behind it.
    std::vector<int> scratch(plane.size());
    const int span = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            // Positions beyond the edge repeat the edge value, so borders do not fade. With radius
            // 1 and the row 10, 40, 70 the sum starts as 10 + 10 + 40 = 60 and gives 20; sliding
            // on adds 70 and drops 10, giving 120 / 3 = 40, then 180 / 3 = 60.
            for (int x = -radius; x <= radius; ++x) sum += plane[size_t(y) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                scratch[size_t(y) * size_t(w) + size_t(x)] = sum / span;
                sum += plane[size_t(y) * size_t(w) + size_t(std::min(x + radius + 1, w - 1))];
                sum -= plane[size_t(y) * size_t(w) + size_t(std::max(x - radius, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += scratch[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y) {
                plane[size_t(y) * size_t(w) + size_t(x)] = sum / span;
                sum += scratch[size_t(std::min(y + radius + 1, h - 1)) * size_t(w) + size_t(x)];
                sum -= scratch[size_t(std::max(y - radius, 0)) * size_t(w) + size_t(x)];
            }
        }
    }
}

// Blurs the channels a premultiplied image keeps: alpha alone (a shadow's mask, drawn black) or all four.
void boxBlur(QImage& image, int radius, bool alphaOnly)
{
    if (radius < 1) return;
    const int w = image.width();
    const int h = image.height();
    const int channels = alphaOnly ? 1 : 4;
    // Alpha first, then red, green, blue, as qAlpha/qRed/qGreen/qBlue read them.
    std::vector<std::vector<int>> planes(size_t(channels), std::vector<int>(size_t(w) * size_t(h)));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            planes[0][i] = qAlpha(line[x]);
            if (alphaOnly) continue;
            planes[1][i] = qRed(line[x]);
            planes[2][i] = qGreen(line[x]);
            planes[3][i] = qBlue(line[x]);
        }
    }
    // Every plane gets the same radius and the same rounding down. No colour value exceeds its
    // alpha before the blur, so none does after it, and the pixels stay validly premultiplied.
    for (std::vector<int>& plane : planes) blurPlane(plane, w, h, radius);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            line[x] = alphaOnly ? qRgba(0, 0, 0, planes[0][i]) : qRgba(planes[1][i], planes[2][i], planes[3][i], planes[0][i]);
        }
    }
}

} // namespace

QImage frosted(const QImage& beneath, double radius)
{
    if (beneath.isNull()) return {};
    // Blurred at a quarter of the resolution, as the shadows are: a frosted picture keeps no detail.
    constexpr double downscale = 0.25;
    const QSize small(std::max(1, int(std::lround(beneath.width() * downscale))),
                      std::max(1, int(std::lround(beneath.height() * downscale))));
    QImage picture = beneath.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A radius of 24 points at a device pixel ratio of 2 gives 24 × 2 × 0.25 / 2 = 6 small pixels
    // for each box pass. The lower bound of 1 matters because boxBlur leaves the picture untouched
    // below that.
    boxBlur(picture, std::max(1, int(std::lround(radius * beneath.devicePixelRatio() * downscale / 2))), false);
    // The result gets back the pixel size and ratio of the input, so it covers the same area in
    // points when drawn.
    QImage full = picture.scaled(beneath.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    full.setDevicePixelRatio(beneath.devicePixelRatio());
    return full;
}

QColor glassTint(screens::Appearance appearance)
{
    return appearance == screens::Appearance::dark ? black(0.15) : QColor::fromRgbF(1, 1, 1, 0.45f);
}

void themedGlass(QPainter& painter, const QPainterPath& shape, screens::Appearance appearance, bool rightToLeft)
{
    const QRectF bounds = shape.boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The order counts: the material goes down first, the theme's gradient over it and the tint
    // last, so the tint also mutes the gradient. A theme without stops leaves just material and
    // tint.
    painter.fillPath(shape, screens::VisualEffectView::fillColor(screens::VisualEffectMaterial::hudWindow, appearance));
    const PanelThemeGradient::Look look = PanelThemeGradient::look(storedPanelThemeRaw(), appearance);
    if (!look.stops.isEmpty()) {
        const double middle = bounds.center().y();
        // Swapping the ends keeps the first stop at the leading edge: left normally, right in a
        // right-to-left layout.
        QLinearGradient gradient(QPointF(rightToLeft ? bounds.right() : bounds.left(), middle),
                                 QPointF(rightToLeft ? bounds.left() : bounds.right(), middle));
        gradient.setStops(look.stops);
        painter.fillPath(shape, gradient);
    }
    painter.fillPath(shape, glassTint(appearance));
    painter.restore();
}

namespace {

// The tinted, blurred pictures of the last few shapes: a dock hover repaints the same pill each time.
constexpr int kSoftShadowPictures = 8;

QCache<QByteArray, QImage>& softShadowPictures()
{
    // Each picture is inserted at the default cost of 1, so the limit counts pictures, and the
    // least recently used one goes first.
    static QCache<QByteArray, QImage> pictures(kSoftShadowPictures);
    return pictures;
}

// The shape as the picture sees it (relative to the picture's corner), with the blur and colour.
QByteArray softShadowKey(const QPainterPath& placed, const QColor& color, double radius)
{
    // The key holds the exact bytes of all that shapes the picture. The pixel size is left out
    // because it follows from the path's bounds and the radius.
    QByteArray key;
    key.reserve(static_cast<qsizetype>(placed.elementCount() * (sizeof(double) * 2 + 1) + 16));
    auto append = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    append(color.rgba64());
    append(radius);
    append(static_cast<int>(placed.fillRule()));
    for (int i = 0; i < placed.elementCount(); ++i) {
        const QPainterPath::Element e = placed.elementAt(i);
        append(static_cast<int>(e.type));
        append(e.x);
        append(e.y);
    }
    return key;
}

QImage makeSoftShadow(const QPainterPath& placed, QSize pixels, const QColor& color, double radius, double downscale)
{
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the mask before boxBlur
        // reads and rewrites its pixels.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(downscale, downscale);
        p.fillPath(placed, Qt::black);
    }
    boxBlur(mask, std::max(1, int(std::lround(radius * downscale / 2))), true);
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        // DestinationIn keeps the colour already there and multiplies it by the mask's alpha: a
        // shadow of opacity 0.28 where the mask is half covered ends at 0.14.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return tinted;
}

} // namespace

void softShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, QPointF offset)
{
    // Blurred at a quarter of the resolution: the shadow has no detail to lose.
    constexpr double kDownscale = 0.25;
    // Room for the blur to fade out completely inside the picture.
    const QRectF area = shape.boundingRect().adjusted(-2 * radius, -2 * radius, 2 * radius, 2 * radius);
    // A card of 820 × 660 with radius 30 grows to 940 × 780 and needs a picture of 235 × 195
    // pixels. The minimum of 1 keeps the image valid for an empty shape.
    const QSize pixels(std::max(1, int(std::ceil(area.width() * kDownscale))), std::max(1, int(std::ceil(area.height() * kDownscale))));
    const QPainterPath placed = shape.translated(-area.topLeft());
    const QByteArray key = softShadowKey(placed, color, radius);
    const QImage* tinted = softShadowPictures().object(key);
    if (!tinted) {
        auto made = new QImage(makeSoftShadow(placed, pixels, color, radius, kDownscale));
        // The cache takes ownership here. The pointer stays good for the drawing below because
        // nothing else is inserted before it.
        softShadowPictures().insert(key, made);
        tinted = made;
    }
    painter.save();
    // The small picture is stretched about four times on its way to the target, and without
    // smoothing its pixels would show as blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area.translated(offset), *tinted);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace velmor::mainpaint
