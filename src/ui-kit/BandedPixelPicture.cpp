#include "ui-kit/BandedPixelPicture.h"

#include "ui-kit/PixelPicture.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Runs this long of one colour are filled with it rather than stretched from the picture.
constexpr int kSolidRun = 8;

// The middle is filled in strips of fewer rows than the raster engine hands to its thread pool
// (about a hundred): a tall translucent fill would wake a dozen threads per card each frame, which
// costs the painting thread more than blending the rows itself.
constexpr int kStrip = 90;

// The coloured runs of a one-row picture, so the transparent stretches are never drawn; a long run
// of one colour (a fill's inside) is marked solid.
std::vector<BandedPixelPicture::Run> colouredRuns(const QImage& row)
{
    std::vector<BandedPixelPicture::Run> runs;
    const auto* pixels = reinterpret_cast<const QRgb*>(row.constScanLine(0));
    const int width = row.width();
    for (int x = 0; x < width;) {
        int end = x + 1;
        while (end < width && pixels[end] == pixels[x]) ++end;
        if (qAlpha(pixels[x]) != 0) {
            const bool solid = end - x >= kSolidRun;
            if (!solid && !runs.empty() && !runs.back().solid && runs.back().end == x) runs.back().end = end;
            else runs.push_back({x, end, solid ? std::optional<QColor>(QColor::fromRgba(qUnpremultiply(pixels[x]))) : std::nullopt});
        }
        x = end;
    }
    return runs;
}

} // namespace

void drawThroughBandedPicture(QPainter& painter, const QRectF& bounds, double topBand, double bottomBand, const QString& look,
                              BandedPixelPicture& picture, const std::function<void(QPainter&, const QRectF&)>& paint,
                              bool anyHeight)
{
    const std::optional<PicturePlacement> placed = picturePlacement(painter, bounds);
    if (!placed) {
        paint(painter, bounds);
        return;
    }
    const auto& [origin, shown, placement] = *placed;
    if (shown.isEmpty()) return;
    // The pictures are made of the drawing at the least height that has both bands and a row between.
    const double madeHeight = anyHeight ? std::min(bounds.height(), topBand + bottomBand + 2) : bounds.height();
    const QRectF made(bounds.topLeft(), QSizeF(bounds.width(), madeHeight));
    const QSize pixels(shown.width(), int(std::ceil(placement.map(QPointF(0, made.bottom() + 1)).y())));
    if (picture.top.isNull() || picture.look != look || picture.placement != placement || picture.pixels != pixels) {
        const qreal ratio = painter.device()->devicePixelRatio();
        const auto rows = [&](int first, int count) {
            QImage image(pixels.width(), count, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(ratio);
            QPainter p(&image);
            p.setRenderHints(painter.renderHints());
            p.setFont(painter.font());
            p.setTransform(placement * QTransform::fromTranslate(0, -first) * QTransform::fromScale(1 / ratio, 1 / ratio));
            paint(p, made);
            p.end();
            return image;
        };
        BandedPixelPicture next{look, placement, pixels, pixels.height(), pixels.height(), {}, {}, {}, {}};
        const int middleTop = int(std::ceil(placement.map(QPointF(0, made.top() + topBand)).y()));
        const int middleBottom = int(std::floor(placement.map(QPointF(0, made.bottom() - bottomBand)).y()));
        if (middleTop > 0 && middleBottom - middleTop >= 1 && middleBottom < pixels.height()) {
            next.middleTop = middleTop;
            next.middleBottom = middleBottom;
            next.top = rows(0, middleTop);
            next.row = rows(middleTop, 1);
            next.bottom = rows(middleBottom, pixels.height() - middleBottom);
            next.rowRuns = colouredRuns(next.row);
        } else {
            next.top = rows(0, pixels.height());
        }
        picture = std::move(next);
    }
    // Drawn at the height shown: the bottom band keeps its distance from the bottom edge.
    const int bottomBandTop = shown.height() - (picture.pixels.height() - picture.middleBottom);
    // The world transform goes; what maps the rest to the device (the backing scale, the widget's
    // offset) stays.
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform fromDevice = painter.deviceTransform().inverted();
    const auto place = [&](int x, int y, int width, int height) {
        return fromDevice.mapRect(QRectF(origin + QPoint(x, y), QSizeF(width, height)));
    };
    painter.drawImage(place(0, 0, shown.width(), picture.middleTop), picture.top);
    if (!picture.bottom.isNull()) {
        const int middle = bottomBandTop - picture.middleTop;
        for (int y = 0; y < middle; y += kStrip) {
            const int rows = std::min(kStrip, middle - y);
            for (const BandedPixelPicture::Run& run : picture.rowRuns) {
                const QRectF to = place(run.begin, picture.middleTop + y, run.end - run.begin, rows);
                if (run.solid) painter.fillRect(to, *run.solid);
                else painter.drawImage(to, picture.row, QRectF(run.begin, 0, run.end - run.begin, 1));
            }
        }
        painter.drawImage(place(0, bottomBandTop, shown.width(), picture.bottom.height()), picture.bottom);
    }
    painter.restore();
}

} // namespace velmor
