#include "ui-kit/BandedPixelPicture.h"

#include "ui-kit/ContinuousCorners.h"

#include <QLinearGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmor {
namespace {

// A card's fill and sheen: a translucent rounded fill, a gradient over the upper 14 % and a border.
void paintCard(QPainter& painter, const QRectF& frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(frame, 14), QColor(255, 255, 255, 40));
    QLinearGradient sheen(frame.topLeft(), QPointF(frame.left(), frame.top() + frame.height() * 0.14));
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, Qt::transparent);
    painter.fillPath(continuousRoundedRect(frame, 14), sheen);
    painter.strokePath(continuousRoundedBorder(frame, 14, 1), QPen(QColor(255, 255, 255, 140), 1));
    painter.restore();
}

QImage canvas(QSize size, double scale)
{
    QImage image(QSizeF(size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(40, 60, 90));
    return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
    }
    return largest;
}

struct BandCase {
    const char* what;
    QSizeF card;
    QPointF offset; // where the painter's origin lies (a scrolled page moves it)
    double scale;
    bool anyHeight;
};

// Drawn through the picture, the card looks as drawn directly (rounding aside), at any height,
// scale and whole-pixel offset; a picture made for one height serves another of the same width when
// the bands do not depend on the height.
TEST(BandedPixelPicture, DrawsWhatThePaintingDrawsAtEveryHeightScaleAndOffset)
{
    const BandCase cases[] = {
        {"tall card at 2x", {300, 400}, {10, 20}, 2, false},
        {"the same card scrolled by a whole point", {300, 400}, {10, -37}, 2, false},
        {"at 1x", {300, 250}, {0, 5}, 1, false},
        {"too short for a middle: one picture", {300, 40}, {4, 4}, 2, false},
        {"a fill shared across heights", {300, 180}, {10, 20}, 2, true},
    };
    BandedPixelPicture shared;
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize size(360, 460);
        QImage direct = canvas(size, c.scale);
        QImage banded = canvas(size, c.scale);
        const auto paint = [&](QPainter& p, const QRectF& frame) {
            if (!c.anyHeight) return paintCard(p, frame);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(continuousRoundedRect(frame, 14), QColor(255, 255, 255, 40));
        };
        {
            QPainter painter(&direct);
            painter.translate(c.offset);
            paint(painter, QRectF(QPointF(0, 0), c.card));
        }
        BandedPixelPicture own;
        BandedPixelPicture& picture = c.anyHeight ? shared : own;
        const auto draw = [&](QImage& into, QSizeF card) {
            QPainter painter(&into);
            painter.translate(c.offset);
            const QRectF bounds(QPointF(0, 0), card);
            const double sheen = std::max(28.0, card.height() * 0.14);
            drawThroughBandedPicture(painter, bounds, c.anyHeight ? 28 : sheen, 28, QStringLiteral("card"), picture, paint,
                                     c.anyHeight);
        };
        // A shared picture is made at another height first.
        if (c.anyHeight) {
            QImage other = canvas(size, c.scale);
            draw(other, QSizeF(c.card.width(), 390));
        }
        draw(banded, c.card);
        EXPECT_LE(largestDifference(direct, banded), 3);
        // The pictures hold the bands, not the whole height.
        if (c.card.height() > 100) {
            EXPECT_LT(picture.top.height() + picture.bottom.height(), c.card.height() * c.scale);
        }
    }
}

} // namespace
} // namespace velmor
