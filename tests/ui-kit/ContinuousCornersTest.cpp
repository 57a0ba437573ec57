/*
 * Checks the rounded outlines by probing single points and comparing bounds, for the filled shape
 * and for the path along which a border is stroked.
 */
#include "ui-kit/ContinuousCorners.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

struct PointCase {
    const char* what;
    QRectF rect;
    double radius;
    QPointF point;
    bool inside;
};

TEST(ContinuousCorners, FillsTheRectangleAndCutsItsCorners)
{
    const QRectF card(0, 0, 200, 100);
    // The two diagonal points bracket the corner; a circular arc of radius 14 would cross at 14 *
    // (1 - 0.707) = 4.1. The capsule's radius is held at 10, so {2, 2} lies 11.3 from the arc's
    // centre {10, 10}, outside, and {3.5, 5} lies 8.2 from it, inside.
    const PointCase cases[] = {
        {"centre", card, 14, {100, 50}, true},
        {"edge midpoint", card, 14, {100, 0.2}, true},
        {"corner point", card, 14, {0.5, 0.5}, false},
        {"corner of the far side", card, 14, {199.5, 99.5}, false},
        {"on the diagonal inside the corner", card, 14, {4.4, 4.4}, true},
        {"on the diagonal outside the corner", card, 14, {3.7, 3.7}, false},
        {"no radius keeps the corner", card, 0, {0.2, 0.2}, true},
        // Too small for continuous corners: circular arcs of at most half the shorter side.
        {"capsule middle", QRectF(0, 0, 100, 20), 14, {50, 0.3}, true},
        {"capsule end", QRectF(0, 0, 100, 20), 14, {2, 2}, false},
        {"capsule end inside", QRectF(0, 0, 100, 20), 14, {3.5, 5}, true},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QPainterPath path = continuousRoundedRect(c.rect, c.radius);
        // Rounding must not shrink the shape: it still touches all four sides.
        EXPECT_EQ(path.boundingRect(), c.rect);
        EXPECT_EQ(path.contains(c.point), c.inside);
    }
}

TEST(ContinuousCorners, AnEmptyRectangleHasNoShapeAndABorderLiesInsideTheEdge)
{
    EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 0, 40), 6).isEmpty());

    // Inset by half the line width, 0.5 on each side.
    const QPainterPath border = continuousRoundedBorder(QRectF(0, 0, 60, 30), 6, 1);
    EXPECT_EQ(border.boundingRect(), QRectF(0.5, 0.5, 59, 29));
    // The stroke's outer edge follows the fill's corner.
    EXPECT_EQ(border, continuousRoundedRect(QRectF(0.5, 0.5, 59, 29), 5.5));
}

} // namespace
} // namespace velmor
