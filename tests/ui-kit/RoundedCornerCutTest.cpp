/*
 * Checks cutToRoundedCorners by pixel comparison: a plain rectangle cut to an outline must match
 * the same outline filled with antialiasing. Both pictures are drawn in one process over a run of
 * cases, so state carried from one cut to the next would show up as a difference.
 */
#include "ui-kit/RoundedCornerCut.h"

#include "support/SimEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace velmor {
namespace {

// The largest channel difference between two pictures of one size.
int worstDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // pixel() undoes the premultiplied alpha, so colour is compared apart from coverage; b
            // must be at least as large as a.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(RoundedCornerCutTest, CutsLikeClippingToTheOutlineForEverySizeAndScaleInTurn)
{
    test::ensureQtApplication();
    struct Case {
        QSizeF size;
        double radius;
        double scale;
    };
    // Sizes and scales alternate and repeat, so a cut that kept another cut's corners shows.
    const Case cases[] = {{{120, 80}, 12, 2}, {{60, 90}, 12, 2}, {{120, 80}, 12, 1}, {{120, 80}, 20, 2},
                          {{120, 80}, 12, 2}, {{200, 40}, 12, 2}, {{60, 90}, 12, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " r" << c.radius << " @" << c.scale);
        const QRectF bounds(QPointF(0, 0), c.size);
        QPainterPath outline;
        outline.addRoundedRect(bounds, c.radius, c.radius);
        const auto canvas = [&] {
            // Sized in device pixels: 120x80 at scale 2 gives 240x160, while the ratio below keeps
            // painting in logical units.
            QImage image((c.size * c.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(Qt::transparent);
            return image;
        };
        QImage cut = canvas();
        {
            // The painter's scope ends before the image is read.
            QPainter painter(&cut);
            painter.fillRect(bounds, QColor(40, 120, 200));
            cutToRoundedCorners(painter, outline, bounds, c.radius);
        }
        QImage clipped = canvas();
        {
            QPainter painter(&clipped);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(outline, QColor(40, 120, 200));
        }
        // The worst pixel decides, so a single wrong corner pixel fails the case; two levels allow
        // for rounding.
        EXPECT_LE(worstDifference(cut, clipped), 2);
    }
}

} // namespace
} // namespace velmor
