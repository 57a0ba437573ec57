#pragma once
// A tall drawing kept as pictures of whole device pixels when every row between a top and a bottom
// band is the same (a card's rounded fill, its sheen and border): the two bands and one middle row
// are drawn once per look, size and placement on the device up to a whole-pixel shift, and repainting
// (each frame of a scrolling page) copies the bands and repeats the row's coloured runs down the
// middle. The pictures cost the bands, not the whole height. `paint` draws, in the painter's
// coordinates, within `bounds`; under a transform that rotates or shears it draws directly, and when
// the bands meet the whole drawing is one picture. Main thread (painters).

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

struct BandedPixelPicture {
    QString look;
    QTransform placement;
    QSize pixels;         // of the pictures made, the middle row once
    int middleTop = 0;    // device rows: the top band ends here, the repeated row is this one
    int middleBottom = 0; // the bottom band starts here
    QImage top;
    QImage row;
    QImage bottom;
    // The columns [begin, end) of the row that hold colour, with the colour of a long run of one.
    struct Run {
        int begin = 0;
        int end = 0;
        std::optional<QColor> solid;
    };
    std::vector<Run> rowRuns;
};

// `topBand` and `bottomBand`: the heights (in the painter's units) at the top and the bottom of
// `bounds` outside which every row of the drawing is alike. `paint` draws the drawing of the frame
// it is given. With `anyHeight` the bands look the same at every height (a rounded fill, unlike a
// sheen reaching down a share of the height): the pictures are made of a frame only as tall as the
// bands and one row, and serve every height of the same width, so views of one width can share one
// picture.
void drawThroughBandedPicture(QPainter& painter, const QRectF& bounds, double topBand, double bottomBand, const QString& look,
                              BandedPixelPicture& picture, const std::function<void(QPainter&, const QRectF&)>& paint,
                              bool anyHeight = false);

} // namespace velmor
