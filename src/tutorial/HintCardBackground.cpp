/*
 * Paints a filled, bordered card and keeps recent ones as pictures in a cache shared by all
 * callers. The numbers and colours passed in form a text key. On a miss an empty picture is stored
 * under that key first, and drawThroughPicture then receives it together with the code that draws
 * the card.
 */
#include "tutorial/HintCardBackground.h"

#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/PixelPicture.h"

#include <QCache>
#include <QPainter>

namespace velmor {

namespace {

// The cards as last drawn, by look: a repaint behind a lit key or a moved hover copies them.
constexpr int kHintCardPictures = 8;

QCache<QString, PixelPicture>& hintCardPictures()
{
    static QCache<QString, PixelPicture> pictures(kHintCardPictures);
    return pictures;
}

} // namespace

void paintHintCardBackground(QPainter& painter, const QRectF& box, double cornerRadius, const QColor& fill,
                             const QColor& border, double lineWidth)
{
    // Every drawing input belongs in this key; one left out would let two different cards share a
    // picture.
    const QString look = QStringLiteral("%1,%2,%3,%4|%5|%6|%7|%8")
                             .arg(box.x())
                             .arg(box.y())
                             .arg(box.width())
                             .arg(box.height())
                             .arg(cornerRadius)
                             .arg(QString::number(quint64(fill.rgba64()), 16), QString::number(quint64(border.rgba64()), 16))
                             .arg(lineWidth);
    QCache<QString, PixelPicture>& pictures = hintCardPictures();
    PixelPicture* picture = pictures.object(look);
    if (!picture) {
        picture = new PixelPicture;
        // The cache owns the picture from here. At the default cost of 1 against a limit of 8 the
        // insert evicts old entries rather than refusing this one, so `picture` stays valid for
        // the draw.
        pictures.insert(look, picture);
    }
    drawThroughPicture(painter, box, look, *picture, [&](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRoundedRect(box, cornerRadius), fill);
        p.setPen(QPen(border, lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedBorder(box, cornerRadius, lineWidth));
        p.restore();
    });
}

} // namespace velmor
