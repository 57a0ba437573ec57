#pragma once
// A drawing kept as a picture of whole device pixels, for views that repaint the same thing often
// (a dock's pill and tiles under a moving hover, a tutorial card behind a lit key): `paint` draws, in
// the painter's coordinates, within `bounds`; it runs into the picture only when the picture's key
// (the caller's `look`, the placement on the device up to a whole-pixel shift, the size) changed, and
// the picture is then copied pixel for pixel. Under a transform that rotates or shears, `paint`
// draws directly. Main thread (painters).

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

namespace velmor {

struct PixelPicture {
    QString look;
    QTransform placement;
    QSize pixels;
    QImage image;
};

// Where a picture of `bounds` lies on the painter's device: its whole-pixel corner and size (with a
// pixel of room around for the edges' smoothing), and what maps the painter's coordinates into the
// picture. None under a transform that rotates or shears.
struct PicturePlacement {
    QPoint origin;
    QSize pixels;
    QTransform placement;
};
std::optional<PicturePlacement> picturePlacement(const QPainter& painter, const QRectF& bounds);

void drawThroughPicture(QPainter& painter, const QRectF& bounds, const QString& look, PixelPicture& picture,
                        const std::function<void(QPainter&)>& paint);

// Pictures shared by the views that look alike, by their look text. Bounded: a new look past the
// limit starts the set again, so a run of passing looks (a colour being chosen) keeps nothing.
template <typename Picture, int Limit = 16>
class SharedPictures {
public:
    Picture& operator[](const QString& look)
    {
        if (!pictures.contains(look) && pictures.size() >= Limit) pictures.clear();
        return pictures[look];
    }

private:
    QHash<QString, Picture> pictures;
};

} // namespace velmor
