/*
 * Paints card layers from kept pictures. draw() completes the caller's key with scale and phase,
 * finds or renders the picture and copies its visible pixels; picture() looks up ready-made images
 * in the same store. Both go through keep(), which makes room before it inserts. The map and the
 * recency list describe the same pictures, and each entry holds an iterator to its key in the
 * list, so the two must change together.
 */
#include "switcher-views/SwitcherPictureCache.h"

#include "platform/graphics/RecycledImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Device pixels a kept picture may have; a larger layer is cheaper painted than kept.
constexpr qint64 kLargestPicture = 2048 * 2048;
constexpr double kPhaseSteps = 4;

} // namespace

SwitcherPictureCache& SwitcherPictureCache::shared()
{
    // 64 << 20 bytes are 64 MiB; a 2048 × 2048 picture at 4 bytes a pixel takes 16 MiB, so four of
    // that size fill the budget.
    static SwitcherPictureCache cache(256, qint64(64) << 20);
    return cache;
}

void SwitcherPictureCache::draw(QPainter& painter, const QRectF& bounds, Key key,
                                const std::function<void(QPainter&)>& paint, std::optional<QRectF> visible,
                                std::optional<QRect> covered)
{
    const QTransform& device = painter.deviceTransform();
    const double scale = device.m11();
    const QSizeF pixelSize = bounds.size() * scale;
    // Copying pixel for pixel needs one positive scale for both axes. The + 1 on each side is room
    // for a phase of up to one whole pixel.
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale || bounds.isEmpty() ||
        qint64(std::ceil(pixelSize.width()) + 1) * qint64(std::ceil(pixelSize.height()) + 1) > kLargestPicture) {
        // `covered` plays no part on this path; the caller's opaque pixels go over the layer
        // anyway.
        painter.save();
        if (visible) painter.setClipRect(*visible, Qt::IntersectClip);
        paint(painter);
        painter.restore();
        return;
    }
    // The layer's corner on the device, split into a whole pixel and a quarter-pixel phase.
    const QPointF corner = device.map(bounds.topLeft());
    // A corner at 10.3 gives the whole pixel 10 and the phase 0.25. At 10.9 the phase rounds up to
    // 1 while the whole pixel stays 10: the content then starts one pixel further inside the
    // picture and still lands at 11.
    const QPointF phase(std::round((corner.x() - std::floor(corner.x())) * kPhaseSteps) / kPhaseSteps,
                        std::round((corner.y() - std::floor(corner.y())) * kPhaseSteps) / kPhaseSteps);
    const QPoint whole(int(std::floor(corner.x())), int(std::floor(corner.y())));
    key.values.push_back(qint64(std::llround(scale * 1000)));
    key.values.push_back(qint64(phase.x() * kPhaseSteps));
    key.values.push_back(qint64(phase.y() * kPhaseSteps));

    auto it = pictures.find(key);
    if (it != pictures.end()) {
        // splice moves the list node without copying it, so the iterator stored in `age` stays
        // valid.
        recentFirst.splice(recentFirst.begin(), recentFirst, it->second.age);
    } else {
        // Card layers come and go with every session: their memory is recycled, not faulted in anew.
        QImage picture = graphics::makeRecycledImage(
            QSize(int(std::ceil(pixelSize.width() + phase.x())), int(std::ceil(pixelSize.height() + phase.y()))),
            QImage::Format_ARGB32_Premultiplied);
        // Without memory the layer is left out of this paint and nothing is kept, so the next
        // paint tries again.
        if (picture.isNull()) return;
        // The layer is blended onto what the picture holds, so it has to start out clear.
        picture.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the picture is moved into the cache.
            QPainter layer(&picture);
            layer.setRenderHints(painter.renderHints());
            // Points pass through these transforms from the last to the first: the layer's corner
            // goes to the origin, is scaled to pixels and is then shifted by the phase, which is
            // already in pixels.
            layer.translate(phase);
            layer.scale(scale, scale);
            layer.translate(-bounds.topLeft());
            paint(layer);
        }
        keep(std::move(key), std::move(picture));
        // `key` has been moved from; keep() has just put its copy at the front of the list.
        it = pictures.find(recentFirst.front());
    }

    // Copied one picture pixel to one device pixel: no scaling, no filtering.
    const QImage& picture = it->second.picture;
    QRect source = picture.rect();
    QPoint at = whole;
    if (visible) {
        // toAlignedRect rounds outward, so a pixel that `visible` only partly covers is copied
        // whole.
        const QRect shown = device.mapRect(*visible).toAlignedRect() & QRect(whole, picture.size());
        if (shown.isEmpty()) return;
        source = shown.translated(-whole);
        at = shown.topLeft();
    }
    // drawImage expects the painter's points, so the device pixels chosen here are mapped back.
    const QTransform toPoints = device.inverted();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto copy = [&](const QRect& pixels) { // device pixels inside the drawn part
        if (pixels.isEmpty()) return;
        painter.drawImage(QRectF(toPoints.map(QPointF(pixels.topLeft())), QSizeF(pixels.size()) / scale), picture,
                          QRectF(source.translated(pixels.topLeft() - at).topLeft(), QSizeF(pixels.size())));
    };
    const QRect drawn(at, source.size());
    const QRect hidden = covered ? *covered & drawn : QRect();
    if (hidden.isEmpty()) {
        copy(drawn);
    } else {
        // The rows above and below the covered pixels, and the parts of its rows left and right of them.
        copy(QRect(QPoint(drawn.left(), drawn.top()), QPoint(drawn.right(), hidden.top() - 1)));
        // QRect's right and bottom are the last pixels inside, hence the - 1 and + 1. With rows 0
        // to 9 drawn and 3 to 5 hidden, the strips are rows 0 to 2, the two sides of 3 to 5, and 6
        // to 9. Where the hidden part touches an edge, the strip is empty and copy() skips it.
        copy(QRect(QPoint(drawn.left(), hidden.top()), QPoint(hidden.left() - 1, hidden.bottom())));
        copy(QRect(QPoint(hidden.right() + 1, hidden.top()), QPoint(drawn.right(), hidden.bottom())));
        copy(QRect(QPoint(drawn.left(), hidden.bottom() + 1), QPoint(drawn.right(), drawn.bottom())));
    }
    painter.restore();
}

QImage SwitcherPictureCache::picture(const Key& key, const std::function<QImage()>& make)
{
    const auto it = pictures.find(key);
    if (it != pictures.end()) {
        recentFirst.splice(recentFirst.begin(), recentFirst, it->second.age);
        return it->second.picture;
    }
    QImage fresh = make();
    if (fresh.isNull()) return fresh;
    return keep(key, std::move(fresh));
}

const QImage& SwitcherPictureCache::keep(Key key, QImage picture)
{
    // Both callers arrive after a failed lookup. For a key already in the map, emplace would
    // insert nothing although the list and the byte count had grown.
    ++made;
    // The loop also stops at an empty list, so a picture larger than the whole budget is still
    // kept, alone.
    while ((pictures.size() >= capacity || bytes + picture.sizeInBytes() > byteBudget) && !recentFirst.empty()) {
        const auto oldest = pictures.find(recentFirst.back());
        // The size is read before erase destroys the entry, and the list's last key is needed
        // until then.
        bytes -= oldest->second.picture.sizeInBytes();
        pictures.erase(oldest);
        recentFirst.pop_back();
    }
    bytes += picture.sizeInBytes();
    recentFirst.push_front(key);
    // Map nodes do not move, so the returned reference holds until this entry is evicted or the
    // cache cleared.
    return pictures.emplace(std::move(key), Entry{std::move(picture), recentFirst.begin()}).first->second.picture;
}

void SwitcherPictureCache::clear()
{
    pictures.clear();
    recentFirst.clear();
    bytes = 0;
}

} // namespace velmor
