/*
 * Draws shadows from a map of blurred pictures. draw() builds a key from the shape's kind and
 * size, the blur, the colour and the scale; on a miss makePicture() fills the shape into an alpha
 * mask, blurs it with boxBlur() and tints it. The position and the offset are not in the key,
 * because they only decide where the finished picture goes.
 */
#include "switcher-views/SwitcherShadowCache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace velmor::SwitcherShadowCache {

namespace {

using Key = std::tuple<QString, int, int, int, QRgb, int>; // kind, w, h (1/100 pt), blur, colour, scale

std::map<Key, QImage>& pictures()
{
    static std::map<Key, QImage> cache;
    return cache;
}
long long made = 0;
constexpr size_t kMaximumPictures = 256;

// One pass of a box blur of width 2r+1 over the alpha of each row (horizontal) or column.
void boxBlur(std::vector<float>& alpha, int width, int height, int r, bool horizontal)
{
    if (r <= 0) return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return horizontal ? alpha[static_cast<size_t>(l * width + i)] : alpha[static_cast<size_t>(i * width + l)];
        };
        // The sums need the values from before this pass, while at() overwrites them in place, so
        // the line is copied first.
        for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
        float sum = 0;
        // Pixels beyond the ends count as zero but still count in the divisor, so the blur fades
        // towards the edges.
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)];
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            // The window slides by one pixel, at the same cost for every r. With r = 2 and i = 5
            // it goes from 3..7 to 4..8: pixel 8 is added and pixel 3 dropped.
            const int add = i + r + 1, drop = i - r;
            if (add < length) sum += line[static_cast<size_t>(add)];
            if (drop >= 0) sum -= line[static_cast<size_t>(drop)];
        }
    }
}

// The shape filled in `color` inside a margin of three blur radii, blurred (three box passes come
// close to a Gaussian with a standard deviation of half the radius), at `scale` pixels per point.
QImage makePicture(const QPainterPath& shape, double radius, const QColor& color, double scale, double margin)
{
    const QRectF bounds = shape.boundingRect();
    const int width = std::max(1, static_cast<int>(std::ceil((bounds.width() + 2 * margin) * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil((bounds.height() + 2 * margin) * scale)));
    // Only coverage matters until the blur is done; the colour comes in at the end.
    QImage mask(width, height, QImage::Format_Alpha8);
    if (mask.isNull()) return {};
    mask.fill(0);
    {
        // The scope ends this painter before the mask's rows are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(margin - bounds.left(), margin - bounds.top());
        p.fillPath(shape, Qt::black);
    }
    std::vector<float> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows of an 8-bit image are padded to 32 bits, so each is fetched by its own address
        // instead of y * width.
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) alpha[static_cast<size_t>(y * width + x)] = row[x] / 255.0f;
    }
    const double sigma = radius / 2 * scale;
    const int box = std::max(0, static_cast<int>(std::lround(sigma * std::sqrt(3.0) - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, box, true);
        boxBlur(alpha, width, height, box, false);
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return {};
    // With this ratio drawImage takes the picture's size in points, not pixels.
    picture.setDevicePixelRatio(scale);
    const float r = static_cast<float>(color.redF()), g = static_cast<float>(color.greenF()),
                b = static_cast<float>(color.blueF()), a = static_cast<float>(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Adding and subtracting floats leaves rounding errors, which could take a value
            // slightly below 0 or above 1 and wrap the channel.
            const float cover = std::clamp(alpha[static_cast<size_t>(y * width + x)], 0.0f, 1.0f) * a;
            // The premultiplied format wants the colour channels already scaled by the alpha:
            // opaque red at cover 0.5 becomes 128, 0, 0 with alpha 128.
            row[x] = qRgba(qRound(r * cover * 255), qRound(g * cover * 255), qRound(b * cover * 255), qRound(cover * 255));
        }
    }
    return picture;
}

} // namespace

double pixelsPerPoint(const QPainter& painter)
{
    // The device transform already holds the device's pixel ratio.
    const QTransform& t = painter.deviceTransform();
    // The root of the determinant's size is the mean scale of both axes, unchanged by rotation and
    // mirroring; a painter scaled 2 by 8 gives 4.
    const double s = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return std::max(0.25, std::min(8.0, s));
}

void draw(QPainter& painter, const QPainterPath& shape, const QString& shapeKey, double radius, QPointF offset,
          const QColor& color)
{
    if (color.alpha() == 0 || shape.isEmpty()) return;
    const QRectF bounds = shape.boundingRect();
    const double scale = pixelsPerPoint(painter);
    // A blur of 14 points gives a margin of 22, so a shape 100 points wide at scale 2 gets a
    // picture of (100 + 44) × 2 = 288 pixels.
    const double margin = std::ceil(radius * 1.5) + 1;
    const Key key{shapeKey, qRound(bounds.width() * 100), qRound(bounds.height() * 100), qRound(radius * 100),
                  color.rgba(), qRound(scale * 100)};
    auto& cache = pictures();
    auto it = cache.find(key);
    if (it == cache.end()) {
        // No order of use is kept: a full cache is emptied as a whole, and pictures still in use
        // are made again when next drawn.
        if (cache.size() >= kMaximumPictures) cache.clear();
        // The picture serves this shape at other positions too, so it is made with the shape at
        // the origin.
        QPainterPath origin = shape.translated(-bounds.topLeft());
        it = cache.emplace(key, makePicture(origin, radius, color, scale, margin)).first;
        ++made;
    }
    // A picture that could not be allocated stays in the map as null, so it is not tried again
    // until the cache is cleared.
    if (it->second.isNull()) return;
    painter.drawImage(QPointF(bounds.left() - margin + offset.x(), bounds.top() - margin + offset.y()), it->second);
}

long long picturesMade() { return made; }

void clear() { pictures().clear(); }

} // namespace velmor::SwitcherShadowCache
