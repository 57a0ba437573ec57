#include "platform/graphics/DisplayList.h"
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherSelectionFrame.h"
#include "switcher-views/SwitcherThumbnailImageView.h"

#include "support/SimEnvironment.h"
#include "ui-kit/ContinuousCorners.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace velmor {
namespace {

QImage picture(QColor color)
{
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The largest difference of any channel between two pictures of one size, and where it is.
std::pair<int, QPoint> worstDifference(const QImage& shown, const QImage& expected)
{
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (d > worst) worst = d, worstAt = QPoint(x, y);
        }
    return {worst, worstAt};
}

// What `paint` draws, antialiased, over a half-transparent canvas of 250 × 180 points at `scale`.
QImage paintedOnto(double scale, const std::function<void(QPainter&)>& paint)
{
    QImage canvas(int(250 * scale), int(180 * scale), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(QColor(30, 90, 60, 200));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return canvas;
}

class SwitcherThumbnailImageViewTest : public test::SimTest {
protected:
    void SetUp() override
    {
        test::ensureQtApplication();
        sim.addDisplay();
        env.settle();
    }

    // A view value for `image` with `box`.
    static SwitcherThumbnailImageView view(std::optional<QImage> image, std::shared_ptr<LiveThumbnailFrameBox> box)
    {
        return {std::move(image), 200, 150, std::move(box), Qt::gray};
    }
    static bool shows(const std::optional<QImage>& shown, const QImage& image)
    {
        return shown && shown->cacheKey() == image.cacheKey();
    }
};

TEST_F(SwitcherThumbnailImageViewTest, AppearingWithAPictureAndAnUnclaimedBoxFadesItInOnce)
{
    const QImage thumb = picture(Qt::red);
    auto box = std::make_shared<LiveThumbnailFrameBox>();
    const SwitcherThumbnailImageView v = view(thumb, box);
    auto state = v.makeState();
    int repaints = 0;
    state->needsDisplay = [&] { ++repaints; };
    const double start = dispatch::uptime();
    v.appeared(*state);
    EXPECT_TRUE(box->sourceFadeClaimed);
    EXPECT_TRUE(state->didPerformSourceFade);
    EXPECT_TRUE(state->showsOutgoingPlaceholder);
    EXPECT_FALSE(state->outgoingImage);
    EXPECT_EQ(state->transitionGeneration, 1);
    EXPECT_DOUBLE_EQ(state->incomingOpacityAt(start), 0);
    const double half = state->incomingOpacityAt(start + 0.1);
    EXPECT_GT(half, 0.5); // ease-out: past half way at half the time
    EXPECT_LT(half, 1);
    EXPECT_DOUBLE_EQ(state->incomingOpacityAt(start + 0.2), 1);

    env.advance(0.21);
    EXPECT_TRUE(state->showsOutgoingPlaceholder); // the outgoing layer goes at 0.22 s
    env.advance(0.02);
    EXPECT_FALSE(state->showsOutgoingPlaceholder);
    EXPECT_GT(repaints, 5); // each display frame of the fade
    EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);

    // The same window's card built again shows its picture at once.
    auto again = v.makeState();
    v.appeared(*again);
    EXPECT_FALSE(again->isFading());
    EXPECT_EQ(again->transitionGeneration, 0);
    EXPECT_TRUE(shows(again->displayedImage, thumb));
}

TEST_F(SwitcherThumbnailImageViewTest, PicturesAfterTheFirstReplaceAtOnceAndNoneShowsThePlaceholderWithoutUsingTheFade)
{
    auto box = std::make_shared<LiveThumbnailFrameBox>();
    auto state = view(std::nullopt, box).makeState();
    view(std::nullopt, box).appeared(*state); // no picture: nothing happens
    EXPECT_FALSE(box->sourceFadeClaimed);

    const QImage first = picture(Qt::red), second = picture(Qt::green), third = picture(Qt::blue);
    view(std::nullopt, box).imageChanged(*state); // none: the placeholder at once, fade not used
    EXPECT_FALSE(box->sourceFadeClaimed);
    EXPECT_FALSE(state->isFading());

    view(first, box).imageChanged(*state);
    EXPECT_TRUE(box->sourceFadeClaimed);
    EXPECT_TRUE(state->showsOutgoingPlaceholder);
    EXPECT_EQ(state->transitionGeneration, 1);

    // During the fade a new picture takes the incoming place; the fade runs on and ends at 0.22 s.
    env.advance(0.1);
    view(second, box).imageChanged(*state);
    EXPECT_TRUE(shows(state->displayedImage, second));
    EXPECT_EQ(state->transitionGeneration, 1);
    EXPECT_TRUE(state->showsOutgoingPlaceholder);
    env.advance(0.13);
    EXPECT_FALSE(state->isFading());

    view(third, box).imageChanged(*state);
    EXPECT_TRUE(shows(state->displayedImage, third));
    EXPECT_FALSE(state->isFading());
    view(std::nullopt, box).imageChanged(*state);
    EXPECT_FALSE(state->displayedImage);
    EXPECT_FALSE(state->isFading());
}

TEST_F(SwitcherThumbnailImageViewTest, AClaimedBoxShowsAtOnceAndWithoutABoxAViewFadesOnce)
{
    const QImage first = picture(Qt::red), second = picture(Qt::green);
    auto claimed = std::make_shared<LiveThumbnailFrameBox>();
    claimed->sourceFadeClaimed = true;
    auto state = view(first, claimed).makeState();
    view(first, claimed).appeared(*state);
    EXPECT_FALSE(state->isFading());
    view(second, claimed).imageChanged(*state);
    EXPECT_FALSE(state->isFading());
    EXPECT_TRUE(shows(state->displayedImage, second));

    // Without a box: appearing never fades; the first change fades from the picture shown.
    auto alone = view(first, nullptr).makeState();
    view(first, nullptr).appeared(*alone);
    EXPECT_FALSE(alone->isFading());
    view(second, nullptr).imageChanged(*alone);
    EXPECT_TRUE(shows(alone->outgoingImage, first));
    EXPECT_FALSE(alone->showsOutgoingPlaceholder);
    env.advance(0.3);
    view(first, nullptr).imageChanged(*alone);
    EXPECT_FALSE(alone->isFading());
    EXPECT_EQ(alone->transitionGeneration, 1);
}

TEST_F(SwitcherThumbnailImageViewTest, ANewerFadeKeepsItsOutgoingLayerPastTheOlderFadesEnd)
{
    const QImage first = picture(Qt::red), second = picture(Qt::green);
    auto state = view(first, nullptr).makeState();
    state->crossFade(first, std::nullopt);
    env.advance(0.1);
    state->crossFade(second, first);
    env.advance(0.15); // the first fade's end comes and finds a newer fade
    EXPECT_TRUE(shows(state->outgoingImage, first));
    env.advance(0.1);
    EXPECT_FALSE(state->isFading());
}

// The colour at a point of a view painted at `uptime`.
QColor pixelAt(const SwitcherThumbnailImageView& v, const SwitcherThumbnailImageView::State& state, double uptime, QPoint at)
{
    QImage canvas(200, 150, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    v.paint(painter, QRectF(0, 0, 200, 150), state, uptime);
    painter.end();
    return canvas.pixelColor(at);
}

TEST_F(SwitcherThumbnailImageViewTest, DrawsThePictureStretchedInsideRoundedCornersAndTheOutgoingLayerUnderIt)
{
    const QImage red = picture(Qt::red), blue = picture(Qt::blue);
    const SwitcherThumbnailImageView v = view(red, nullptr);
    auto state = v.makeState();
    const double now = dispatch::uptime();
    EXPECT_EQ(pixelAt(v, *state, now, {100, 75}), QColor(Qt::red));
    EXPECT_EQ(pixelAt(v, *state, now, {199, 149}).alpha(), 0); // the corner is cut
    EXPECT_EQ(pixelAt(v, *state, now, {199, 75}), QColor(Qt::red)); // stretched to the full width

    state->crossFade(blue, red);
    const QColor start = pixelAt(v, *state, now, {100, 75});
    EXPECT_EQ(start, QColor(Qt::red));
    const QColor end = pixelAt(v, *state, now + 0.2, {100, 75});
    EXPECT_EQ(end, QColor(Qt::blue));
}

// A card picture of 200 × 150 points at `scale`, each pixel unlike its neighbours, a third of them
// translucent, shown through a view (twice, with one state) at `origin` and drawn through the
// rounded clip with `hints`, both at `opacity` over the same canvas.
struct PatternDrawn {
    QImage shown, shownAgain, expected;
};
PatternDrawn drawPattern(double scale, QPointF origin, double opacity, QPainter::RenderHints hints)
{
    const QRectF frame(origin, QSizeF(200, 150));
    QImage image(int(200 * scale), int(150 * scale), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256, x % 3 == 0 ? 160 : 255));
    image.setDevicePixelRatio(scale);
    const SwitcherThumbnailImageView v{image, 200, 150, nullptr, Qt::gray};
    auto state = v.makeState();
    state->incomingOpacity = opacity;
    PatternDrawn drawn;
    drawn.shown = paintedOnto(scale, [&](QPainter& p) { v.paint(p, frame, *state, dispatch::uptime()); });
    drawn.shownAgain = paintedOnto(scale, [&](QPainter& p) { v.paint(p, frame, *state, dispatch::uptime()); });
    drawn.expected = paintedOnto(scale, [&](QPainter& p) {
        p.setOpacity(opacity);
        p.setRenderHints(hints);
        p.setClipPath(continuousRoundedRect(frame, SwitcherThumbnailImageView::kCornerRadius));
        p.drawImage(frame, image, QRectF(image.rect()));
    });
    return drawn;
}

// A picture made for the card at the panel's scale lands one pixel to one device pixel: the view
// draws it straight, with only its corners cut, and must show exactly what clipping the whole
// picture to the rounded shape shows, wherever the card sits and at any opacity of a fade.
TEST_F(SwitcherThumbnailImageViewTest, APictureFittedToTheCardShowsAsClippedToTheRoundedShape)
{
    struct Case {
        double scale;
        QPointF origin; // points; whole device pixels
        double opacity;
    };
    for (const Case c : {Case{2, {0, 0}, 1}, Case{2, {10.5, 7}, 1}, Case{1, {3, 4}, 1}, Case{2, {6, 2.5}, 0.4}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x() << "," << c.origin.y());
        const PatternDrawn drawn = drawPattern(c.scale, c.origin, c.opacity, {});
        const auto [worst, worstAt] = worstDifference(drawn.shown, drawn.expected);
        EXPECT_LE(worst, 2) << "at " << worstAt.x() << "," << worstAt.y();
    }
}

// On a screen of one pixel per point a card's picture sits half a pixel down (the card's top inset
// is 16.5 points), and at any quarter-pixel phase it must show as the painter's draw through the
// rounded clip shows it.
TEST_F(SwitcherThumbnailImageViewTest, APictureFittedToTheCardBetweenDevicePixelsShowsAsTheSmoothClippedDraw)
{
    struct Case {
        double scale;
        QPointF origin; // points
        double opacity;
    };
    for (const Case c : {Case{1, {10, 16.5}, 1}, Case{1, {3.25, 4.75}, 1}, Case{1, {7.5, 2.5}, 0.4}, Case{2, {1.25, 3}, 1}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x() << "," << c.origin.y());
        const PatternDrawn drawn = drawPattern(c.scale, c.origin, c.opacity, QPainter::SmoothPixmapTransform);
        const auto [worst, worstAt] = worstDifference(drawn.shown, drawn.expected);
        EXPECT_LE(worst, 2) << "at " << worstAt.x() << "," << worstAt.y();
        EXPECT_EQ(drawn.shownAgain, drawn.shown) << "the next paint shows the same from what the first one made";
    }
}

TEST_F(SwitcherThumbnailImageViewTest, AFittedPicturesCornersAreMadeOnceForEveryViewThatShowsIt)
{
    // A new panel makes new card views for the same fitted pictures: they must not cut the corners
    // again, and a picture of the same size must not take another picture's corners.
    const auto fitted = [](QColor color) {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        image.setDevicePixelRatio(2);
        return image;
    };
    const auto drawn = [this](const QImage& image) {
        QImage canvas(440, 320, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        const SwitcherThumbnailImageView v = view(image, nullptr);
        v.paint(painter, QRectF(5, 5, 200, 150), *v.makeState(), dispatch::uptime());
        return canvas;
    };
    const QImage red = fitted(Qt::red), blue = fitted(Qt::blue);
    const QImage first = drawn(red);
    const long long made = SwitcherPictureCache::shared().picturesMade();
    EXPECT_EQ(drawn(red), first);
    EXPECT_EQ(SwitcherPictureCache::shared().picturesMade(), made);

    const QImage other = drawn(blue);
    EXPECT_EQ(SwitcherPictureCache::shared().picturesMade(), made + 1);
    // Inside the rounded shape, in the top-left corner square: the blue picture's own pixel.
    EXPECT_EQ(other.pixelColor(10 + 12, 10 + 12), QColor(Qt::blue));
}

// A card without a picture keeps only the placeholder's symbol and text as a picture, not its whole
// frame: it must show exactly what a picture of the whole frame at the card's pixel phase shows,
// wherever the card sits, whatever its size (one smaller than the text included).
TEST_F(SwitcherThumbnailImageViewTest, ThePlaceholderKeptSmallShowsAsThePlaceholderOfTheWholeFrame)
{
    struct Case {
        double scale;
        QRectF frame; // points
    };
    for (const Case c : {Case{1, {0, 0, 200, 150}}, Case{1, {10.25, 7.5, 181.5, 120.25}}, Case{2, {6.75, 3.25, 200, 150}},
                         Case{1, {33.5, 20.75, 30, 14}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " frame " << c.frame.x() << "," << c.frame.y() << " "
                                        << c.frame.width() << "x" << c.frame.height());
        const QColor color(120, 130, 140);
        const SwitcherThumbnailImageView v{std::nullopt, c.frame.width(), c.frame.height(), nullptr, color};
        const QImage shown = paintedOnto(c.scale, [&](QPainter& p) { v.paint(p, c.frame, *v.makeState(), dispatch::uptime()); });
        SwitcherPictureCache whole(4, qint64(16) << 20);
        const QImage expected = paintedOnto(c.scale, [&](QPainter& p) {
            whole.draw(p, c.frame, {QStringLiteral("whole"), {}},
                       [&](QPainter& layer) { SwitcherThumbnailImageView::paintPlaceholder(layer, c.frame, color); });
        });
        EXPECT_EQ(shown, expected);
        const QRectF kept = SwitcherThumbnailImageView::placeholderBounds(c.frame);
        EXPECT_TRUE(c.frame.contains(kept));
        if (c.frame.width() >= 180) {
            EXPECT_LT(kept.width() * kept.height(), c.frame.width() * c.frame.height() / 4);
        }
    }
}

// A picture of a card's 200 × 150 points at `scale`, every pixel opaque and unlike its neighbours.
QImage opaquePattern(double scale)
{
    QImage image(int(200 * scale), int(150 * scale), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    image.setDevicePixelRatio(scale);
    return image;
}

// What a view paints in `frame` over a canvas of one colour, and the pixels it says it covers
// opaquely on that painter.
struct OverCanvas {
    QImage painted;
    std::optional<QRect> opaque;
};
OverCanvas paintedOver(QColor canvasColor, double scale, const QRectF& frame, const SwitcherThumbnailImageView& v,
                       const SwitcherThumbnailImageView::State& state, double painterOpacity = 1)
{
    OverCanvas out;
    out.painted = QImage(int(250 * scale), int(180 * scale), QImage::Format_ARGB32_Premultiplied);
    out.painted.setDevicePixelRatio(scale);
    out.painted.fill(canvasColor);
    QPainter painter(&out.painted);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painterOpacity);
    out.opaque = v.opaquePixels(painter, frame, state, dispatch::uptime());
    v.paint(painter, frame, state, dispatch::uptime());
    return out;
}

// What a card draws under its picture is left out where the view says the picture covers it: there
// the picture must show the same over any canvas, on whole pixels or between them; and the view
// says so only for an opaque picture fitted to the card, shown whole.
TEST_F(SwitcherThumbnailImageViewTest, APicturesOpaquePixelsHideWhatLiesUnderThem)
{
    struct Case {
        double scale;
        QPointF origin; // points
    };
    for (const Case c : {Case{1, {3, 4}}, Case{2, {10.5, 7}}, Case{1, {10, 16.5}}, Case{1, {3.25, 4.75}}, Case{1, {7.5, 2}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x() << "," << c.origin.y());
        const QRectF frame(c.origin, QSizeF(200, 150));
        const SwitcherThumbnailImageView v{opaquePattern(c.scale), 200, 150, nullptr, Qt::gray};
        const auto state = v.makeState();
        const OverCanvas overRed = paintedOver(Qt::red, c.scale, frame, v, *state);
        const OverCanvas overBlue = paintedOver(Qt::blue, c.scale, frame, v, *state);
        ASSERT_TRUE(overRed.opaque);
        const QRect device = QTransform::fromScale(c.scale, c.scale).mapRect(frame).toAlignedRect();
        EXPECT_TRUE(device.contains(*overRed.opaque));
        // Everything but the rounded corners' rows, and at most a column of a pixel off its sides.
        EXPECT_GE(overRed.opaque->width(), device.width() - 2);
        EXPECT_GE(overRed.opaque->height(), device.height() - 2 * int(std::ceil(1.6 * 12 * c.scale)) - 4);
        for (int y = overRed.opaque->top(); y <= overRed.opaque->bottom(); ++y)
            for (int x = overRed.opaque->left(); x <= overRed.opaque->right(); ++x)
                ASSERT_EQ(overRed.painted.pixel(x, y), overBlue.painted.pixel(x, y)) << x << "," << y;
    }

    const QRectF frame(3, 4, 200, 150);
    const QImage opaque = opaquePattern(1);
    QImage almost = opaque.copy();
    almost.setPixel(0, 0, qPremultiply(qRgba(10, 20, 30, 254)));
    const QImage stretched = opaquePattern(1).scaled(100, 75);
    struct Unknown {
        const char* what;
        QImage image;
        double incomingOpacity = 1;
        double painterOpacity = 1;
        bool fading = false;
    };
    for (const Unknown& c : {Unknown{"a pixel short of opaque", almost}, Unknown{"stretched to the card", stretched},
                             Unknown{"the layer at part opacity", opaque, 0.4}, Unknown{"a painter at part opacity", opaque, 1, 0.5},
                             Unknown{"fading in", opaque, 1, 1, true}}) {
        SCOPED_TRACE(c.what);
        const SwitcherThumbnailImageView v{c.image, 200, 150, nullptr, Qt::gray};
        const auto state = v.makeState();
        state->incomingOpacity = c.incomingOpacity;
        if (c.fading) state->crossFade(c.image, std::nullopt);
        EXPECT_FALSE(paintedOver(Qt::red, 1, frame, v, *state, c.painterOpacity).opaque);
    }
    // A drawing recorded to be rasterised later, elsewhere, draws its plate whole.
    const SwitcherThumbnailImageView v{opaque, 200, 150, nullptr, Qt::gray};
    graphics::DisplayList recording(QSize(250, 180), 1);
    QPainter recorder(&recording);
    EXPECT_FALSE(v.opaquePixels(recorder, frame, *v.makeState(), dispatch::uptime()));
}

// The layer is drawn but for the pixels its caller covers next: those keep what lay there, every
// other pixel is the layer's, as drawn whole; pixels covered outside the layer change nothing.
TEST_F(SwitcherThumbnailImageViewTest, ALayerKeptAsAPictureLeavesOutTheCoveredPixels)
{
    struct Case {
        double scale;
        QRect covered; // device pixels
    };
    for (const Case c : {Case{1, {40, 30, 100, 60}}, Case{2, {0, 0, 600, 80}}, Case{2, {100, 100, 40, 400}},
                         Case{1, {300, 10, 20, 20}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " covered " << c.covered.x() << "," << c.covered.y()
                                        << " " << c.covered.width() << "x" << c.covered.height());
        const QRectF bounds(10.5, 8.25, 180, 120);
        const auto layer = [&](QPainter& p) {
            p.fillRect(bounds, QColor(200, 40, 90, 150));
            p.fillPath(continuousRoundedRect(bounds.adjusted(20, 20, -20, -20), 12), QColor(20, 200, 90, 220));
        };
        SwitcherPictureCache pictures(4, qint64(16) << 20);
        const QImage whole = paintedOnto(c.scale, [&](QPainter& p) { pictures.draw(p, bounds, {QStringLiteral("layer"), {}}, layer); });
        const QImage around = paintedOnto(c.scale, [&](QPainter& p) {
            pictures.draw(p, bounds, {QStringLiteral("layer"), {}}, layer, std::nullopt, c.covered);
        });
        const QImage canvas = paintedOnto(c.scale, [](QPainter&) {});
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                ASSERT_EQ(around.pixel(x, y), (c.covered.contains(x, y) ? canvas : whole).pixel(x, y)) << x << "," << y;
    }
}

TEST_F(SwitcherThumbnailImageViewTest, SelectionFrameHasAGlowOnlyWhenAsked)
{
    for (bool glow : {true, false}) {
        SCOPED_TRACE(glow);
        const SwitcherSelectionFrame frame{QSizeF(100, 80), QColor(0, 0, 255, 60), QColor(0, 0, 255), QColor(255, 0, 0, 200), glow};
        QImage canvas(160, 160, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        frame.paint(painter, QPointF(30, 30));
        painter.end();
        // Below the frame, where only the glow (offset 6 down, radius 14) reaches.
        EXPECT_EQ(canvas.pixelColor(80, 30 + 80 + 8).alpha() > 0, glow);
        EXPECT_EQ(frame.effectiveGlowColor().alpha() > 0, glow);
        // The 2-point outline on the edge: a pixel inside the edge is the stroke colour.
        const QColor edge = canvas.pixelColor(80, 30);
        EXPECT_GT(edge.blue(), 200);
    }
}

} // namespace
} // namespace velmor
