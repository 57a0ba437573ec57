// Card pictures: the capture size, the crop of transparent borders, the two-step downscale, the
// placement per fit mode, the bound on slivers of windows, and fitting a card picture again.

#include "thumbnails/ImageFit.h"

#include "platform/defaults/Defaults.h"
#include "platform/graphics/StretchStage.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor {

// Checks the sizing and drawing of card pictures against numbers worked out by hand, then against
// the pixels of rendered captures. The path under test goes from a window size and fit mode to a
// capture size, then through trimming and downscaling to a drawing rectangle on the canvas. The
// lower-level functions take the fit mode as an argument, while the card functions take it from
// the switcher.imageFit setting, so tests call setFit before those. PrintTo makes a failed size
// comparison readable; it stands outside the test namespace because GoogleTest finds it by
// argument-dependent lookup.
void PrintTo(const PixelSize& s, std::ostream* os) { *os << s.width << "×" << s.height; }

namespace test {
namespace {

AXWindowInfo card(std::optional<double> width, std::optional<double> height)
{
    AXWindowInfo c;
    c.windowID = 101;
    c.owner.pid = 501;
    platform::ValueDict bounds{{windowserver::kCGWindowBoundsX, platform::Value(0.0)},
                               {windowserver::kCGWindowBoundsY, platform::Value(0.0)}};
    // A side that is not given is left out of the bounds altogether, so the code under test meets
    // a missing key and not a zero.
    if (width) bounds[windowserver::kCGWindowBoundsWidth] = platform::Value(*width);
    if (height) bounds[windowserver::kCGWindowBoundsHeight] = platform::Value(*height);
    c.cgWindowInfo = platform::ValueDict{{windowserver::kCGWindowBounds, platform::Value(bounds)}};
    return c;
}

// A capture: point size = pixel size.
QImage capture(QSize pixels, int margin = 0, uint32_t wid = 101)
{
    // The margin is taken from inside the given size: 120 × 80 with a margin of 10 shows 100 × 60
    // pixels of content.
    return sim::WindowRenderer::render(wid, pixels, {.transparentMargin = margin});
}

QImage filled(QSize size, QImage::Format format, QColor colour)
{
    QImage image(size, format);
    // A new QImage of a given size holds uninitialised pixels, so it has to be filled before
    // anything reads it.
    image.fill(colour);
    return image;
}

// This and clear are not opposites: a half-transparent pixel fails both, so a blurred edge does
// not pass for content or for margin.
bool opaque(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 255; }
bool clear(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 0; }

class ImageFitTest : public SimTest {
protected:
    // Writes the stored mode that fitThumbnail and fitCachedThumbnail go by; fitImage and
    // fittedPixelSize are handed theirs.
    static void setFit(const QString& mode) { defaults::set(QStringLiteral("switcher.imageFit"), platform::Value(mode)); }
};

TEST_F(ImageFitTest, CaptureSizesFollowTheCanvasAndTheQuality)
{
    struct Case {
        const char* name;
        QString mode;
        double sourceWidth, sourceHeight, canvasHeight, scale;
        PixelSize expected;
    };
    // At scale 2 the canvas is 448 × 280 pixels. Filling takes the larger ratio, 448 / 1200, which
    // gives a height of 298.67, cut to 298; fitting inside takes the smaller, 280 / 800, which
    // gives 420 × 280.
    const Case cases[] = {
        {"fill", "fill", 1200, 800, 140, 2, {448, 298}},
        {"contain", "contain", 1200, 800, 140, 2, {420, 280}},
        {"cover", "cover", 1200, 800, 140, 2, {448, 298}},
        {"none fits inside", "none", 1200, 800, 140, 2, {420, 280}},
        {"unknown fits inside", "zoom", 1200, 800, 140, 2, {420, 280}},
        {"a source below one point counts as one", "contain", 0.2, 0.5, 140, 2, {280, 280}},
        {"one point", "fill", 1, 1, 140, 1, {224, 224}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fittedPixelSize(c.mode, c.sourceWidth, c.sourceHeight, thumbnailCanvasWidth, c.canvasHeight, c.scale),
                  c.expected);
    }

    // The capture's scale: given, else from the quality setting.
    struct Quality {
        std::optional<QString> stored;
        double scale;
    };
    // Of the stored values tried here, 低 alone lowers the scale, and an absent setting counts like
    // 中 and 高.
    for (const Quality& q : {Quality{std::nullopt, 2.0}, Quality{"中", 2.0}, Quality{"高", 2.0}, Quality{"低", 1.5}}) {
        SCOPED_TRACE(q.stored.value_or("absent").toStdString());
        if (q.stored) defaults::set(QStringLiteral("screenshotQuality"), platform::Value(*q.stored));
        else defaults::remove(QStringLiteral("screenshotQuality"));
        EXPECT_EQ(capturePixelScale(std::nullopt), q.scale);
        // A scale passed by the caller wins over whatever quality is stored.
        EXPECT_EQ(capturePixelScale(3.0), 3.0);
        EXPECT_EQ(capturePixelSize(std::nullopt, 1200, 800, 140),
                  fittedPixelSize("fill", 1200, 800, 224, 140, q.scale));
    }
    // Without a usable window size: the canvas at the scale, truncated.
    for (const auto& [w, h] : {std::pair{0.0, 800.0}, {1200.0, -1.0}, {std::nan(""), 800.0}}) {
        // 224 × 1.5 is 336, and 165 × 1.5 is 247.5, cut to 247. NaN needs its own case because
        // comparing it with zero is false, so a plain test for a side of zero or less would let it
        // through.
        EXPECT_EQ(capturePixelSize(1.5, w, h, 165), (PixelSize{336, 247}));
    }
}

// Filling the canvas width with a window 2 points wide and 1000 high would take 448 × 224000
// pixels, about 100 million. The bound is 16 × 125440, about 2 million, and both sides shrink
// together to meet it.
TEST_F(ImageFitTest, ASliverOfAWindowIsBoundedToSixteenCanvasesKeepingItsAspect)
{
    const double canvasPixels = 448.0 * 280.0;
    for (const QString& mode : {QStringLiteral("fill"), QStringLiteral("cover")}) {
        SCOPED_TRACE(mode.toStdString());
        const PixelSize sliver = fittedPixelSize(mode, 2, 1000, 224, 140, 2);
        EXPECT_LE(double(sliver.width) * sliver.height, 16 * canvasPixels);
        // The lower limit makes sure the size is reduced to just under the bound and not to
        // something needlessly small.
        EXPECT_GT(double(sliver.width) * sliver.height, 15 * canvasPixels);
        // The width comes out at roughly 63 pixels, where one pixel more or less moves the ratio
        // by about 8, hence the tolerance of 10.
        EXPECT_NEAR(double(sliver.height) / sliver.width, 500.0, 10.0);
        // The same bound holds the other way round, where filling the height would ask for 140000
        // × 280 pixels.
        const PixelSize wide = fittedPixelSize(mode, 1000, 2, 224, 140, 2);
        EXPECT_LE(double(wide.width) * wide.height, 16 * canvasPixels);
    }
    // Ordinary windows never come near it.
    EXPECT_EQ(fittedPixelSize("fill", 1200, 800, 224, 140, 2), (PixelSize{448, 298}));
    // A tall window still gets its full size: 448 × 2986 is about 1.3 million pixels, below the
    // bound of 2 million.
    EXPECT_EQ(fittedPixelSize("fill", 300, 2000, 224, 140, 2), (PixelSize{448, 2986}));
    // The capture request inherits the bound, and the fit of that capture stays small.
    defaults::remove(QStringLiteral("switcher.imageFit"));
    const PixelSize request = capturePixelSize(2.0, 2, 1000, 140);
    EXPECT_LE(double(request.width) * request.height, 16 * canvasPixels);
    // The picture is really rendered at the requested size, so without the bound this line would
    // allocate about 100 million pixels.
    const QImage fitted = fitThumbnail(capture(QSize(request.width, request.height)), card(2, 1000), 140, 2);
    EXPECT_EQ(fitted.size(), QSize(448, 280));
}

TEST_F(ImageFitTest, ContentBoxRejectsInconsistentBuffers)
{
    // The cases read the same bytes with different layouts. With two-byte pixels and the channel
    // at offset 1, the first row reads 0, 255, 0, 255, so the box runs from column 1 to column 3.
    // The edges are inclusive: a box one row high has the same top and bottom.
    alignas(4) const uchar bytes[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        const uchar* bytes;
        int width, height;
        qsizetype bytesPerRow;
        int bytesPerPixel, channelOffset;
        ContentBox expected;
    };
    const Case cases[] = {
        {"two rows of two", bytes, 2, 2, 8, 4, 3, {true, 0, 0, 1, 0}},
        {"two-byte pixels", bytes, 4, 2, 8, 2, 1, {true, 1, 0, 3, 0}},
        {"no bytes", nullptr, 2, 2, 8, 4, 3, {}},
        {"no width", bytes, 0, 2, 8, 4, 3, {}},
        {"no row length", bytes, 2, 2, 0, 4, 3, {}},
        {"offset outside the pixel", bytes, 2, 2, 8, 3, 3, {}},
        {"rows shorter than their pixels", bytes, 2, 2, 7, 4, 3, {}},
        {"nothing above the threshold", bytes + 8, 2, 1, 8, 4, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inconsistent layouts have to give the empty box before any pixel is read. A row of 7
        // bytes, for example, cannot hold two pixels of 4 bytes, and reading on would leave the
        // row.
        EXPECT_EQ(contentBoundingBox(c.bytes, c.width, c.height, c.bytesPerRow, c.bytesPerPixel, c.channelOffset, 16),
                  c.expected);
    }
}

TEST_F(ImageFitTest, TrimmingCropsTransparentBordersUnlessTheyAreHalfThePicture)
{
    struct Case {
        const char* name;
        QImage image;
        std::optional<QSize> trimmed; // none: nothing shows
    };
    // The content is 49 of 100 columns wide and 40 of 60 rows high. One side under half is enough
    // to leave the picture whole, although the other side is well over half.
    QImage thinContent = filled(QSize(100, 60), QImage::Format_ARGB32_Premultiplied, Qt::transparent);
    for (int y = 10; y < 50; ++y)
        for (int x = 30; x < 79; ++x) thinContent.setPixel(x, y, qRgba(0, 0, 0, 255)); // 49 of 100 wide
    QImage faint = filled(QSize(40, 40), QImage::Format_ARGB32_Premultiplied, QColor(0, 0, 0, 16));
    // The opaque black pictures show that alpha decides and not brightness, including in formats
    // without an alpha channel, where every pixel counts as content.
    const Case cases[] = {
        {"content touches every edge", capture(QSize(120, 80)), QSize(120, 80)},
        {"a 10-pixel border", capture(QSize(120, 80), 10), QSize(100, 60)},
        {"content under half of a side", thinContent, QSize(100, 60)},
        {"fully transparent", filled(QSize(50, 50), QImage::Format_ARGB32_Premultiplied, Qt::transparent), std::nullopt},
        {"alpha 16 is transparent", faint, std::nullopt},
        {"opaque black, 64-bit", filled(QSize(30, 20), QImage::Format_RGBX64, Qt::black), QSize(30, 20)},
        {"opaque black, 32-bit without alpha", filled(QSize(30, 20), QImage::Format_RGB32, Qt::black), QSize(30, 20)},
        {"16 bits per pixel are never trimmed", filled(QSize(30, 20), QImage::Format_RGB16, Qt::black), QSize(30, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> t = trimTransparentBorders(c.image);
        // No result and an untouched picture mean different things: the first says nothing shows,
        // the second that there was nothing to crop or that cropping was refused.
        ASSERT_EQ(t.has_value(), c.trimmed.has_value());
        if (t) {
            EXPECT_EQ(t->size(), *c.trimmed);
        }
    }
    // The crop is the content itself.
    const QImage framed = capture(QSize(120, 80), 10);
    // Size alone would not notice a crop at the wrong offset, so the pixels are compared too.
    EXPECT_EQ(*trimTransparentBorders(framed), framed.copy(10, 10, 100, 60));
}

TEST_F(ImageFitTest, DownscaleGoesThroughTheNearestWholeMultipleOfTheTarget)
{
    // Neither side is a whole multiple of the target, so the first step shrinks the width from
    // 1010 to 1000 and slightly grows the height from 590 to 600.
    const QImage source = capture(QSize(1010, 590));
    // min(1010 / 200, 590 / 120) = 4.92 → 5: first 1000 × 600, then 200 × 120.
    const std::optional<QImage> two = downscaleInTwoSteps(source, 200, 120);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), QSize(200, 120));
    EXPECT_EQ(*two, *resizedImage(*resizedImage(source, 1000, 600), 200, 120));
    // Smaller than the target: k is at least 1, straight to the target.
    EXPECT_EQ(downscaleInTwoSteps(capture(QSize(60, 40)), 200, 120)->size(), QSize(200, 120));
    // Already the size: the very same picture.
    EXPECT_EQ(resizedImage(source, 1010, 590)->cacheKey(), source.cacheKey());
}

// The fit runs the trim, both downscale steps and the drawing as one resampling: it gives what the
// steps give one after the other, up to the rounding of the pictures in between.
TEST_F(ImageFitTest, OneResamplingGivesWhatTheStepsGiveOneAfterTheOther)
{
    struct Case {
        const char* name;
        QImage shot;
        QString mode;
        double sourceWidth, sourceHeight, canvasHeight, scale;
    };
    // In the second case the target is about 528 × 330 pixels and the capture is 1.7 times that.
    // The multiple rounds to 2, so the stepwise way first grows the picture to about 1056 × 660
    // and then halves it.
    const Case cases[] = {
        {"grown onto the card", capture(QSize(224, 140)), "fill", 1440, 900, 165, 2},
        {"through a whole multiple", capture(QSize(896, 560)), "fill", 1440, 900, 165, 2},
        {"shrunk by three at 1×", capture(QSize(896, 560)), "contain", 1440, 900, 165, 1},
        {"a border trimmed first", capture(QSize(600, 400), 30), "cover", 1200, 800, 140, 2},
        {"the window's own size, cut off", capture(QSize(300, 200)), "none", 600, 400, 140, 2},
        {"never grown", capture(QSize(100, 60)), "scale-down", 100, 60, 140, 2},
        {"a fractional scale", capture(QSize(500, 330)), "zoom", 1000, 660, 165, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trimming has to come first, because the whole multiple and the drawing are worked out
        // from the cropped picture and not from the capture with its border.
        const QImage trimmed = *trimTransparentBorders(c.shot);
        const PixelSize target = fittedPixelSize(c.mode, c.sourceWidth, c.sourceHeight, 224, c.canvasHeight, c.scale);
        const QImage drawn = *downscaleInTwoSteps(trimmed, target.width, target.height);
        const std::optional<QImage> fitted =
            fitImage(c.shot, c.mode, c.sourceWidth, c.sourceHeight, 224, c.canvasHeight, c.scale);
        ASSERT_TRUE(fitted);
        // The rectangle is in canvas pixels and may reach past the canvas, in which case the
        // stretch cuts off what lies outside.
        const QRectF rect = fitDrawingRect(c.mode, c.sourceWidth, c.sourceHeight, 224, c.canvasHeight, c.scale,
                                           fitted->size(), drawn.size());
        // Each axis gets one stage: from the length of the drawn picture to the length of the
        // canvas, placed at the rectangle's offset and extent on that axis.
        const std::vector<graphics::StretchStage> across{{drawn.width(), fitted->width(), rect.x(), rect.width()}};
        const std::vector<graphics::StretchStage> down{{drawn.height(), fitted->height(), rect.y(), rect.height()}};
        const QImage steps = *graphics::stretchImage(drawn, drawn.rect(), across, down);
        int worst = 0;
        for (int y = 0; y < steps.height(); ++y)
            for (int x = 0; x < steps.width(); ++x) {
                const QRgb a = fitted->pixel(x, y), b = steps.pixel(x, y);
                // The largest difference of any channel at any pixel is kept, so one misplaced
                // edge fails the case even when the rest agrees.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(ImageFitTest, EachModePlacesThePictureOnTheCanvas)
{
    struct Case {
        QString mode;
        QRectF rect; // in canvas pixels
    };
    // Pictures are centred. "none" draws 1200 × 800 points as 2400 × 1600 pixels, starting at (448
    // - 2400) / 2 = -976. "cover" uses the whole-pixel height 298 and starts at -9, while an
    // unknown mode such as "zoom" keeps the exact 298.67 and starts at -9.33.
    const Case cases[] = {
        {"fill", QRectF(0, 0, 448, 280)},
        {"none", QRectF(-976, -660, 2400, 1600)},
        {"scale-down", QRectF(14, 0, 420, 280)},
        {"contain", QRectF(14, 0, 420, 280)},
        {"cover", QRectF(0, -9, 448, 298)},
        {"zoom", QRectF(0, -140.0 / 15, 448, 448.0 * 2 / 3)},
    };
    const QImage shot = capture(QSize(600, 400));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        const PixelSize d = fittedPixelSize(c.mode, 1200, 800, 224, 140, 2);
        // For "zoom" the picture's size and its rectangle differ: it is sized to fit inside, 420 ×
        // 280, yet drawn over the full width of 448.
        const QRectF rect = fitDrawingRect(c.mode, 1200, 800, 224, 140, 2, QSize(448, 280), QSize(d.width, d.height));
        EXPECT_NEAR(rect.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(rect.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(rect.height(), c.rect.height(), 1e-9);

        const std::optional<QImage> fitted = fitImage(shot, c.mode, 1200, 800, 224, 140, 2);
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->size(), QSize(448, 280));
        EXPECT_EQ(fitted->deviceIndependentSize(), QSizeF(224, 140));
        EXPECT_EQ(fitted->format(), QImage::Format_ARGB32_Premultiplied);
        // A picture 420 pixels wide covers columns 14 to 433, so 13 and 434 are the nearest
        // columns that must stay clear. In the other modes those columns are covered.
        const bool margins = c.rect.x() > 0;
        EXPECT_EQ(clear(*fitted, 13, 140), margins);
        EXPECT_TRUE(opaque(*fitted, 14, 140));
        EXPECT_TRUE(opaque(*fitted, 433, 140));
        EXPECT_EQ(clear(*fitted, 434, 140), margins);
    }
    // A canvas of a fractional pixel size is rounded up.
    EXPECT_EQ(fitImage(shot, "fill", 1200, 800, 224, 165, 1.5)->size(), QSize(336, 248));
}

TEST_F(ImageFitTest, ACardPictureTakesItsSizeFromTheWindowServerBounds)
{
    setFit("fill");
    // 1200 × 800 points captured at 448 × 298: stretched onto the whole 448 × 280 canvas.
    const QImage shot = capture(QSize(448, 298));
    const QImage fill = fitThumbnail(shot, card(1200, 800), 140, 2);
    EXPECT_EQ(fill.size(), QSize(448, 280));
    // Opposite corners are checked because any margin left by keeping the aspect would show there
    // first.
    EXPECT_TRUE(opaque(fill, 0, 0) && opaque(fill, 447, 279));

    setFit("contain");
    const QImage contain = fitThumbnail(shot, card(1200, 800), 140, 2);
    EXPECT_TRUE(clear(contain, 13, 100) && opaque(contain, 14, 100) && opaque(contain, 433, 100) && clear(contain, 434, 100));

    // A missing side comes from the picture itself: "none" draws the source at the screen's scale.
    setFit("none");
    const QImage small = capture(QSize(100, 60));
    // The width of 150 comes from the bounds and the height of 60 from the picture, so "none"
    // draws 300 × 120 pixels on the canvas.
    const QImage noHeight = fitThumbnail(small, card(150, std::nullopt), 140, 2);
    EXPECT_EQ(noHeight, *fitImage(small, "none", 150, 60, 224, 140, 2));
    // Each side is judged on its own: the infinite width gives way to the picture's 100, while the
    // usable height of 30 is kept.
    const QImage infinite = fitThumbnail(small, card(std::numeric_limits<double>::infinity(), 30), 140, 2);
    EXPECT_EQ(infinite, *fitImage(small, "none", 100, 30, 224, 140, 2));

    // Nothing shows: the capture comes back as it was.
    const QImage blank = filled(QSize(448, 298), QImage::Format_ARGB32_Premultiplied, Qt::transparent);
    // The equal cache key shows that the very same picture is returned, not a blank canvas of the
    // card's size.
    EXPECT_EQ(fitThumbnail(blank, card(1200, 800), 140, 2).cacheKey(), blank.cacheKey());
}

TEST_F(ImageFitTest, FittedThumbnailsPairUpToTheShorterList)
{
    const std::vector<AXWindowInfo> cards{card(1200, 800), card(800, 600), card(640, 480)};
    const std::vector<std::optional<QImage>> images{capture(QSize(448, 298)), std::nullopt};
    // Three cards and two images give two results. An absent image keeps its place as an empty
    // entry, so the results stay lined up with the cards.
    const auto fitted = fittedThumbnails(cards, images, 140, 2);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0]->size(), QSize(448, 280));
    EXPECT_FALSE(fitted[1].has_value());
}

TEST_F(ImageFitTest, ACardPictureFittedAgainStaysTheSameInEveryMode)
{
    // The three captures cover a full picture, one with a border to trim, and one small enough to
    // leave margins in "none": 180 × 120 points take 360 × 240 of the 448 × 280 pixels.
    const QImage shots[] = {capture(QSize(600, 400)), capture(QSize(600, 400), 30), capture(QSize(90, 60))};
    for (const QString& mode : {QStringLiteral("fill"), QStringLiteral("contain"), QStringLiteral("cover"),
                                QStringLiteral("none"), QStringLiteral("scale-down"), QStringLiteral("zoom")}) {
        setFit(mode);
        for (const QImage& shot : shots) {
            SCOPED_TRACE(QStringLiteral("%1, %2×%3").arg(mode).arg(shot.width()).arg(shot.height()).toStdString());
            const AXWindowInfo window = card(shot.width() * 2.0, shot.height() * 2.0);
            const QImage first = fitThumbnail(shot, window, 140, 2);
            // Session after session.
            QImage again = first;
            // A cached card picture comes without its window's bounds, so one that already matches
            // the canvas has to come back unchanged. Fitting it anew each session would trim its
            // margins or cut its edges again and let it drift.
            for (int session = 0; session < 3; ++session) again = fitCachedThumbnail(again, 140, 2);
            EXPECT_EQ(again, first);
            // Comparing two QImages does not take in the device pixel ratio, so it is checked
            // separately.
            EXPECT_EQ(again.devicePixelRatio(), 2.0);
            // The same picture read back from a PNG (point size = pixel size).
            QImage readBack = first;
            // Setting the ratio detaches this copy, so first keeps its ratio of 2 and can still
            // serve as the expected picture.
            readBack.setDevicePixelRatio(1);
            EXPECT_EQ(fitCachedThumbnail(readBack, 140, 2), first);
        }
    }
    // A picture of another canvas (the screen changed) is fitted anew from its own content.
    setFit("contain");
    const QImage small = fitThumbnail(capture(QSize(600, 400)), card(1200, 800), 140, 2);
    // The old canvas has 14 clear columns on either side of the content. They have to be trimmed
    // first, or the content would be fitted together with its margins and stay too narrow.
    const QImage taller = fitCachedThumbnail(small, 165, 2);
    EXPECT_EQ(taller.size(), QSize(448, 330));
    EXPECT_TRUE(clear(taller, 447, 10) && opaque(taller, 447, 165)); // its 210 × 140-pt content: 448 × 298 at y 16
    // Fitting it again with the window's bounds instead zooms in further.
    setFit("cover");
    const QImage once = fitThumbnail(capture(QSize(600, 400)), card(1200, 800), 140, 2);
    // The cached picture has already lost 9 rows at the top and bottom. Taken for the whole 1200 ×
    // 800 window, it is stretched from 280 to 298 rows and loses 9 on either side once more;
    // fitCachedThumbnail exists beside fitThumbnail for such pictures.
    EXPECT_NE(fitThumbnail(once, card(1200, 800), 140, 2), once);
}

TEST_F(ImageFitTest, TheScaleComesFromThePanelScreenThenTheMainScreen)
{
    // This has to run before the display is added, since it checks the fallback of 2 for when
    // there is no screen to ask.
    EXPECT_EQ(thumbnailBackingScale(std::nullopt), 2.0); // no screens at all
    sim.addDisplay({.id = 1, .scale = 1});
    env.settle();
    EXPECT_EQ(thumbnailBackingScale(std::nullopt), 1.0);
    screens::Screen panel;
    panel.backingScaleFactor = 3;
    // The panel's screen wins although the main screen reports 1, so a panel on a second display
    // gets pictures at that display's scale.
    EXPECT_EQ(thumbnailBackingScale(panel), 3.0);
}

} // namespace
} // namespace test
} // namespace velmor
