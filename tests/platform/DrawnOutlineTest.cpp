// The outline of what a clear window draws, which a display that composites nothing shows of it:
// the pixels at least half covered, from a picture, a path or a content painted off the screen.

#include "platform/screens/DrawnOutline.h"
#include "support/SimEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

QImage clearPicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

// Which pixels of a picture count as drawn, and where they land over the frame it is shown in.
TEST(DrawnOutlineTest, APicturesOutlineIsItsPixelsAtLeastHalfCoveredWhereItIsShown)
{
    struct Case {
        const char* what;
        std::function<void(QImage&)> draw;
        QRectF frame;
        QRegion outline;
    };
    const Case cases[] = {
        {"nothing drawn", [](QImage&) {}, {0, 0, 40, 20}, QRegion()},
        {"a square", [](QImage& p) { QPainter(&p).fillRect(5, 4, 10, 6, Qt::red); }, {0, 0, 40, 20}, QRegion(5, 4, 10, 6)},
        {"just under half covered, and half",
         [](QImage& p) {
             QPainter painter(&p);
             painter.fillRect(0, 0, 10, 10, QColor(0, 0, 0, 127));
             painter.fillRect(20, 0, 10, 10, QColor(0, 0, 0, 128));
         },
         {0, 0, 40, 20}, QRegion(20, 0, 10, 10)},
        {"two squares side by side and one below",
         [](QImage& p) {
             QPainter painter(&p);
             painter.fillRect(0, 0, 5, 5, Qt::red);
             painter.fillRect(10, 0, 5, 5, Qt::red);
             painter.fillRect(0, 10, 15, 5, Qt::red);
         },
         {0, 0, 40, 20}, QRegion(0, 0, 5, 5) + QRegion(10, 0, 5, 5) + QRegion(0, 10, 15, 5)},
        {"moved with its frame", [](QImage& p) { QPainter(&p).fillRect(5, 4, 10, 6, Qt::red); }, {100, 50, 40, 20},
         QRegion(105, 54, 10, 6)},
        {"a picture of two pixels a point, shown over its points", [](QImage& p) { QPainter(&p).fillRect(10, 8, 20, 12, Qt::red); },
         {0, 0, 20, 10}, QRegion(5, 4, 10, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture = clearPicture(QSize(40, 20));
        c.draw(picture);
        EXPECT_EQ(screens::outlineOfPixels(picture, c.frame), c.outline);
    }
    QImage opaque(QSize(8, 8), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    EXPECT_EQ(screens::outlineOfPixels(opaque, QRectF(2, 2, 8, 8)), QRegion(2, 2, 8, 8)) << "a picture without alpha covers all";
}

// A rounded rectangle leaves its corners out, and only them.
TEST(DrawnOutlineTest, ARoundedOutlineLeavesItsCornersOut)
{
    const QRegion outline = screens::roundedOutline(QRectF(0, 0, 100, 60), 12);
    EXPECT_EQ(outline.boundingRect(), QRect(0, 0, 100, 60));
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 59), QPoint(99, 59), QPoint(2, 2)})
        EXPECT_FALSE(outline.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(50, 0), QPoint(0, 30), QPoint(99, 30), QPoint(50, 59), QPoint(8, 8)})
        EXPECT_TRUE(outline.contains(inside)) << inside.x() << "," << inside.y();
}

// A content answers its outline through the function it was given, the latest one; taken away, it
// answers none. A content painted off the screen gives what it paints, its soft shadow left out.
TEST(DrawnOutlineTest, AContentAnswersTheOutlineItWasGivenElseWhatItPaints)
{
    ensureQtApplication();
    class Shadowed final : public QWidget {
    public:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.fillRect(0, 0, 60, 40, QColor(0, 0, 0, 60)); // a shadow's faint tint
            painter.fillRect(10, 10, 30, 20, Qt::white);
        }
    };
    Shadowed content;
    content.resize(60, 40);
    EXPECT_FALSE(screens::answersOutline(content));
    EXPECT_FALSE(screens::drawnOutline(content));
    EXPECT_EQ(screens::renderedOutline(content), QRegion(10, 10, 30, 20));

    screens::setDrawnOutline(content, [] { return QRegion(0, 0, 5, 5); });
    screens::setDrawnOutline(content, [] { return QRegion(1, 1, 5, 5); });
    ASSERT_TRUE(screens::answersOutline(content));
    EXPECT_EQ(screens::drawnOutline(content), QRegion(1, 1, 5, 5));
    screens::setDrawnOutline(content, nullptr);
    EXPECT_FALSE(screens::answersOutline(content));
}

} // namespace
} // namespace velmor::test
