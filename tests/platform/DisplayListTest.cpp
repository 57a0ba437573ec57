// Drawing recorded into a display list and played back later gives the pixels that drawing straight
// into a picture gives, and the list holds the pictures it saw, not what their owners draw later.

#include "platform/graphics/DisplayList.h"
#include "platform/graphics/RecycledImage.h"

#include "support/PictureDifference.h"
#include "support/SimEnvironment.h"

#include <QBitmap>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmor {
namespace {

using graphics::DisplayList;
using Scene = std::function<void(QPainter&)>;

// Scenes draw in points, so their coordinates hold at both scales; the pixel size is this times
// the scale, 120 by 80 at 1 and 240 by 160 at 2.
constexpr QSize kPoints(120, 80);

QImage drawnDirectly(const Scene& scene, double scale)
{
    QImage image((QSizeF(kPoints) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the painter picks the ratio up: at scale 2, the point
    // (10, 10) lands on pixel (20, 20).
    image.setDevicePixelRatio(scale);
    // A new QImage holds whatever was in its memory, so pixels a scene leaves alone would compare
    // at random without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene(painter);
    return image;
}

// Plays the scene into a list of the same pixel size and ratio as the direct picture. The painter
// ends as the function returns, so the recording is finished before the caller replays it, and the
// list sits on the heap, so handing out its pointer does not move the device under the painter.
std::unique_ptr<DisplayList> recorded(const Scene& scene, double scale)
{
    auto list = std::make_unique<DisplayList>((QSizeF(kPoints) * scale).toSize(), scale);
    QPainter painter(list.get());
    scene(painter);
    return list;
}

// Runs the scene twice at each scale, once per route, so a scene must draw the same thing on every
// call and keep no state between calls.
void expectSamePixels(const Scene& scene)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const QImage direct = drawnDirectly(scene, scale);
        const QImage replayed = recorded(scene, scale)->rasterize();
        EXPECT_EQ(replayed.devicePixelRatio(), scale);
        EXPECT_EQ(test::pictureDifference(direct, replayed), test::PictureDifference{});
    }
}

QImage picture(QSize size, QColor a, QColor b)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(a);
    QPainter p(&image);
    // The patch sits in one corner only, so a flipped or shifted picture would differ: 18 by 7
    // pixels for a 37 by 23 picture, 4 by 2 for a 9 by 7 one.
    p.fillRect(QRect(0, 0, size.width() / 2, size.height() / 3), b);
    p.fillRect(QRect(size.width() / 3, size.height() / 2, 3, 3), Qt::transparent);
    return image;
}

// A view that paints its background and, on purpose, past its own edges: the tree clips each view
// to its own part.
class Spill final : public QWidget {
public:
    Spill(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(QPen(Qt::black, 1.5));
        // Ten points past each edge: a view of 50 by 30 gets an ellipse of 70 by 50 starting at
        // (-10, -10), whose outline would show over its surroundings if the view's clip were lost
        // in replay.
        p.drawEllipse(rect().adjusted(-10, -10, 10, 10));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        p.drawText(QPointF(4, 14), QStringLiteral("Tab – 文档"));
    }

private:
    QColor colour;
};

TEST(DisplayListTest, ReplayedDrawingHasThePixelsOfDrawingStraightIntoAPicture)
{
    // Pixmaps, fonts and widgets need a running Qt application, so this comes before the first of
    // them is made.
    test::ensureQtApplication();
    const QImage photo = picture(QSize(37, 23), QColor(200, 30, 90), QColor(20, 160, 240, 180));
    const QPixmap tile = QPixmap::fromImage(picture(QSize(9, 7), Qt::yellow, Qt::darkGreen));
    QBitmap mask(16, 10);
    // A new bitmap is not cleared either; bits left at color0 stay see-through when it is drawn,
    // and those set to color1 take the pen's colour.
    mask.fill(Qt::color0);
    {
        QPainter p(&mask);
        p.fillRect(QRect(2, 2, 9, 5), Qt::color1);
    }
    struct Case {
        const char* what;
        Scene scene;
    };
    const Case cases[] = {
        {"shapes with pens, brushes and gradients, with and without antialiasing",
         [](QPainter& p) {
             for (const bool smooth : {false, true}) {
                 // The second pass draws over the first, so the antialiased edges blend with the
                 // hard ones already there.
                 p.setRenderHint(QPainter::Antialiasing, smooth);
                 p.fillRect(QRect(2, 2, 30, 12), QColor(10, 120, 200));
                 // Integer and floating-point forms of the same call appear side by side through
                 // this scene, since a paint device may receive them through different entry
                 // points.
                 p.fillRect(QRectF(3.3, 16.6, 27.5, 9.25), QColor(250, 120, 0, 128));
                 QLinearGradient linear(0, 0, 60, 40);
                 linear.setColorAt(0, Qt::red);
                 linear.setColorAt(1, QColor(0, 0, 255, 60));
                 p.setBrush(linear);
                 p.setPen(QPen(QColor(0, 80, 0), 2.5, Qt::DashLine, Qt::RoundCap));
                 p.drawRect(QRectF(35.5, 4.25, 40, 20));
                 p.setPen(QPen(QColor(0, 80, 0), 2.5));
                 p.drawRoundedRect(QRectF(80, 4, 35, 22), 6, 6);
                 QRadialGradient radial(QPointF(20, 50), 18);
                 radial.setColorAt(0, Qt::white);
                 radial.setColorAt(1, Qt::transparent);
                 p.setBrush(radial);
                 p.drawEllipse(QRectF(4, 34, 33.5, 30));
                 p.drawEllipse(QRect(40, 34, 20, 20));
                 const QPoint triangle[] = {{65, 40}, {90, 70}, {62, 75}};
                 p.drawPolygon(triangle, 3);
                 p.drawConvexPolygon(triangle, 3);
                 const QPointF zigzag[] = {{92.5, 40}, {100, 75.5}, {108, 42}, {117, 76}};
                 p.drawPolyline(zigzag, 4);
                 // The same points as the polyline, but a polygon joins the last to the first and
                 // fills what lies between.
                 p.drawPolygon(zigzag, 4, Qt::WindingFill);
                 p.drawLine(QLine(0, 79, 119, 60));
                 p.drawLine(QLineF(0.5, 70.5, 119.5, 30.25));
                 p.drawPoint(QPoint(5, 5));
                 p.drawPoint(QPointF(7.5, 7.5));
                 p.drawRect(QRect(50, 60, 8, 8));
                 QPainterPath path;
                 path.moveTo(10, 70);
                 path.cubicTo(30, 40, 50, 90, 70, 60);
                 path.closeSubpath();
                 p.drawPath(path);
             }
         }},
        {"transforms, opacity and composition modes",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.fillRect(QRect(0, 0, 120, 80), QColor(40, 40, 40, 200));
             p.save();
             p.translate(60, 40);
             p.rotate(17);
             // Transforms act on the shape in reverse order: the 60 by 40 rectangle is first
             // stretched to 78 by 32, then turned, then centred on (60, 40).
             p.scale(1.3, 0.8);
             p.setOpacity(0.6);
             p.fillRect(QRectF(-30, -20, 60, 40), QColor(255, 200, 0));
             // Ends the transform and the opacity, so the composition modes below act on plain,
             // upright rectangles.
             p.restore();
             // These modes depend on what is already there, the backdrop of alpha 200: this one
             // takes away about half of it, leaving about 100.
             p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
             p.fillRect(QRect(10, 10, 30, 30), QColor(0, 0, 0, 128));
             p.setCompositionMode(QPainter::CompositionMode_Source);
             p.fillRect(QRect(80, 50, 20, 20), QColor(0, 255, 0, 90));
             // Adds to what is there: where it overlaps the green square alpha becomes 90 + 90 =
             // 180, and over the backdrop 200 + 90 stops at 255.
             p.setCompositionMode(QPainter::CompositionMode_Plus);
             p.fillRect(QRect(85, 55, 20, 20), QColor(0, 0, 255, 90));
         }},
        {"clips replaced, intersected, saved, restored, switched off and on",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             QPainterPath round;
             round.addRoundedRect(QRectF(5, 5, 110, 70), 20, 20);
             p.setClipPath(round);
             p.save();
             p.scale(1.5, 1.5);
             // Read in the scaled coordinates, so it spans 15.75 to 90.75 across and 4.5 to 64.5
             // down, cut further by the rounded clip.
             p.setClipRect(QRectF(10.5, 3, 50, 40), Qt::IntersectClip);
             p.fillRect(QRect(0, 0, 120, 80), QColor(200, 0, 0));
             p.save();
             // Replacing drops both earlier clips: this strip reaches down to 75, below the 64.5
             // where the red fill stops, until the restore brings them back.
             p.setClipRegion(QRegion(20, 10, 10, 40), Qt::ReplaceClip);
             p.fillRect(QRect(0, 0, 120, 80), QColor(0, 0, 200));
             p.restore();
             p.setClipping(false);
             // Lands at (105, 60) after scaling, right of the clip's edge at 90.75, so it shows
             // only because clipping is off.
             p.fillRect(QRect(70, 40, 8, 8), Qt::black);
             p.setClipping(true);
             // Covers 0 to 18 both ways after scaling, so with the clip back on only a sliver near
             // its corner shows.
             p.fillRect(QRect(0, 0, 12, 12), Qt::darkCyan);
             p.restore();
             p.fillRect(QRect(0, 60, 120, 20), QColor(0, 150, 0, 200));
             p.setClipping(false);
             // Wholly outside the rounded corner, so it appears only if the clip is really off.
             p.fillRect(QRect(0, 0, 6, 6), Qt::magenta);
         }},
        {"pictures, pixmaps, bitmaps and tiles",
         [&](QPainter& p) {
             p.drawImage(QPointF(2, 2), photo);
             // Enlarged by 5/3 both ways before smooth scaling is switched on; the next picture is
             // scaled after it, so both ways of sampling are compared.
             p.drawImage(QRectF(40, 2, 50, 30), photo, QRectF(3, 2, 30, 18));
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.drawImage(QRectF(92.5, 2.5, 25, 40), photo);
             p.drawPixmap(QPointF(4, 30), QPixmap::fromImage(photo));
             p.setPen(QColor(255, 0, 128));
             p.drawPixmap(QPointF(45, 36), mask);
             // Starts 3 across and 2 down inside the tile, so the first column shows 6 of its 9
             // points and the first row 5 of its 7.
             p.drawTiledPixmap(QRectF(2, 56, 70, 22), tile, QPointF(3, 2));
         }},
        {"text, decorated, scaled and turned",
         [](QPainter& p) {
             QFont font(QStringLiteral("DejaVu Sans"), 11);
             p.setFont(font);
             p.setPen(QColor(20, 20, 20));
             p.drawText(QPointF(3, 16), QStringLiteral("Window 1 – 文档"));
             font.setUnderline(true);
             font.setBold(true);
             p.setFont(font);
             p.setPen(QColor(200, 40, 40, 160));
             p.drawText(QRectF(3, 22, 110, 20), Qt::AlignRight, QStringLiteral("Mail — Inbox"));
             font.setUnderline(false);
             // Replaces the point size given above, while the bold set earlier stays.
             font.setPixelSize(13);
             p.setFont(font);
             p.save();
             p.scale(1.5, 1.5);
             p.drawText(QPointF(5, 40), QStringLiteral("Ω ≠ fi ffl"));
             p.restore();
             // Moves the origin to the start of the baseline first, so the text turns about that
             // point and not about the picture's corner.
             p.translate(60, 75);
             p.rotate(-8);
             p.drawText(QPointF(0, 0), QStringLiteral("Ω ≠ fi ffl"));
         }},
        {"a view tree, each view clipped to its part and to the region drawn",
         [](QPainter& p) {
             // Built anew on each call; the children belong to it and go with it.
             QWidget root;
             root.resize(kPoints);
             auto* plain = new Spill(QColor(0, 160, 90), &root);
             plain->setGeometry(10, 10, 50, 30);
             auto* filled = new Spill(QColor(160, 0, 90, 140), &root);
             filled->setAutoFillBackground(true);
             filled->setGeometry(50, 30, 60, 40);
             auto* nested = new Spill(QColor(90, 90, 255), filled);
             // Relative to its parent, so it lies at (70, 40) in the root.
             nested->setGeometry(20, 10, 25, 18);
             p.setRenderHint(QPainter::Antialiasing);
             // With DrawChildren alone the root's own background is not painted, so what lies
             // between the views stays clear.
             root.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
             // A part of the tree again, shifted, through a rounded clip.
             QPainterPath round;
             round.addRoundedRect(QRectF(0, 0, 120, 80), 25, 25);
             p.setClipPath(round);
             root.render(&p, QPoint(-5, 40), QRegion(QRect(10, 10, 90, 30)), QWidget::DrawChildren);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSamePixels(c.scene);
    }
}

// The list keeps the pictures as they were when drawn: their owners may draw into them or drop them
// afterwards, and memory still shown by a list is never lent to a new picture.
TEST(DisplayListTest, AListKeepsThePicturesItSawWithoutCopyingThem)
{
    test::ensureQtApplication();
    const QSize size(64, 48);
    QImage card = graphics::makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied);
    card.fill(QColor(0, 0, 255));
    // Read through constBits, since bits() would detach a shared picture. The address is only
    // compared later, never read through.
    const uchar* memory = card.constBits();

    auto list = std::make_unique<DisplayList>(size, 1);
    {
        QPainter p(list.get());
        p.drawImage(QPointF(), card);
    }
    // Shared, not copied.
    EXPECT_FALSE(card.isDetached());

    // The owner draws again: it gets its own copy, the list keeps blue.
    {
        // Opening a painter on a shared picture detaches it, so the red goes into a new block.
        QPainter p(&card);
        p.fillRect(card.rect(), QColor(255, 0, 0));
    }
    EXPECT_NE(card.constBits(), memory);
    // Dropped by its owner, the block stays with the list: a new picture of its size gets other
    // memory.
    card = QImage();
    // Stays alive to the end of the test, so its block is still taken when the last picture is
    // asked for.
    const QImage next = graphics::makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(next.constBits(), memory);
    EXPECT_EQ(list->rasterize().pixel(10, 10), qRgb(0, 0, 255));
    // Once the list goes, so does its hold.
    list.reset();
    EXPECT_EQ(graphics::makeRecycledImage(size, QImage::Format_ARGB32_Premultiplied).constBits(), memory);
}

} // namespace
} // namespace velmor
