/*
 * Checks a switcher card at two levels. The content is first asked on its own for its lights,
 * opacities, shadow colours and frames; then a card view paints such a content, and the tests read
 * pixels, repaint counters and paint events. Tests start from card() and change the few fields
 * they are about. The view tests need the application and the display that SetUp makes, and they
 * move time by hand with env.advance(), which runs the title's frame clock; Qt's own paint events
 * are delivered by the processEvents() that follows.
 */
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherCardContent.h"
#include "switcher-views/SwitcherCardGlobalFramesKey.h"
#include "switcher-views/SwitcherCardView.h"
#include "switcher-views/SwitcherPictureCache.h"
#include "switcher-views/SwitcherShadowCache.h"

#include "support/SimEnvironment.h"
#include "ui-kit/DynamicColor.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using Light = SwitcherCardContent::Light;

// 448 × 330 is twice the 224 × 165 of the thumbnail frame, so the picture has its proportions, and
// one solid colour lets a single pixel tell which picture was drawn.
QImage picture(QColor color)
{
    QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The scheme goes into both the theme and colorScheme, so that a card is dark or light throughout;
// the theme has to come before titleColor, which is read from it.
SwitcherCardContent card(screens::Appearance scheme = screens::Appearance::dark)
{
    SwitcherCardContent c;
    c.title = QStringLiteral("Notes");
    c.theme = SwitcherTheme::forScheme(scheme);
    c.titleColor = c.theme.text;
    c.colorScheme = scheme;
    c.image = picture(Qt::red);
    return c;
}

TEST(SwitcherCardContentTest, LightsFollowTheWindowsDesktopMinimizedAndFullScreenStates)
{
    struct Case {
        const char* what;
        bool minimized, fullscreen;
        std::optional<int64_t> desktop;
        screens::Appearance scheme;
        Light::Mark red;
        QString redText;
        bool yellowGreyed;
        Light::Mark yellow;
        QColor barColor;
        QString greenSymbol;
    };
    const QColor none;
    const QString outward = QStringLiteral("arrow.up.left.and.arrow.down.right");
    const QString inward = QStringLiteral("arrow.down.right.and.arrow.up.left");
    // A desktop index puts its number on the red light and greys the yellow one; full screen greys
    // the yellow one too, without a number. A minimized window gets the bar in either case, black
    // on the normal yellow and a faded label colour on the grey.
    const Case cases[] = {
        {"plain window on this desktop", false, false, std::nullopt, screens::Appearance::dark, Light::Mark::none, {}, false,
         Light::Mark::none, none, outward},
        {"minimized on desktop 3, dark", true, false, 3, screens::Appearance::dark, Light::Mark::number, "3", true,
         Light::Mark::bar, withOpacity(DynamicColor::label().dark(), 0.55), outward},
        {"minimized on desktop 12, light", true, false, 12, screens::Appearance::light, Light::Mark::number, "12", true,
         Light::Mark::bar, withOpacity(DynamicColor::label().light(), 0.50), outward},
        {"minimized here", true, false, std::nullopt, screens::Appearance::dark, Light::Mark::none, {}, false,
         Light::Mark::bar, QColor(Qt::black), outward},
        {"full screen here", false, true, std::nullopt, screens::Appearance::dark, Light::Mark::none, {}, true,
         Light::Mark::none, none, inward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitcherCardContent content = card(c.scheme);
        content.isMinimized = c.minimized;
        content.isFullscreen = c.fullscreen;
        content.desktopIndex = c.desktop;
        const auto lights = content.lights();
        EXPECT_EQ(lights[0].mark, c.red);
        EXPECT_EQ(lights[0].text, c.red == Light::Mark::number ? c.redText : QString());
        EXPECT_FALSE(lights[0].greyed);
        EXPECT_EQ(lights[0].fill, QColor::fromRgbF(1.0f, 0.37f, 0.37f));
        EXPECT_EQ(lights[1].greyed, c.yellowGreyed);
        EXPECT_EQ(lights[1].mark, c.yellow);
        if (c.yellow == Light::Mark::bar) {
            EXPECT_EQ(lights[1].markColor, c.barColor);
        }
        EXPECT_EQ(lights[1].outlineWidth, c.yellowGreyed ? 1.0 : 0.8);
        if (!c.yellowGreyed) {
            EXPECT_EQ(lights[1].fill, QColor::fromRgbF(1.0f, 0.74f, 0.18f));
        }
        EXPECT_EQ(lights[2].mark, Light::Mark::symbol);
        EXPECT_EQ(lights[2].text, c.greenSymbol);
        EXPECT_EQ(lights[2].fill, QColor::fromRgbF(0.16f, 0.78f, 0.25f));
    }
    // The grey yellow light's fill and outline by scheme.
    SwitcherCardContent dark = card(screens::Appearance::dark), light = card(screens::Appearance::light);
    dark.isFullscreen = light.isFullscreen = true;
    EXPECT_NEAR(dark.lights()[1].fill.alphaF(), 0.30, 0.01);
    EXPECT_NEAR(light.lights()[1].fill.alphaF(), 0.55, 0.01);
    EXPECT_EQ(dark.lights()[1].outline, withOpacity(DynamicColor::label().dark(), 0.28));
    EXPECT_EQ(light.lights()[1].outline, withOpacity(DynamicColor::label().light(), 0.22));
}

// The size is 9 times 14 / width, with the factor held between 0.6 and 1: a number 14 wide just
// fits and keeps 9, one 18 wide gets 9 × 14 / 18 = 7, and one 40 wide would get 3.15 but stops at
// 5.4.
TEST(SwitcherCardContentTest, DesktopNumberShrinksToFitTheLightDownToSixTenths)
{
    EXPECT_DOUBLE_EQ(SwitcherCardContent::desktopNumberFontSize(6), 9);
    EXPECT_DOUBLE_EQ(SwitcherCardContent::desktopNumberFontSize(14), 9);
    EXPECT_DOUBLE_EQ(SwitcherCardContent::desktopNumberFontSize(18), 9 * 14.0 / 18);
    EXPECT_DOUBLE_EQ(SwitcherCardContent::desktopNumberFontSize(40), 9 * 0.6);
}

TEST(SwitcherCardContentTest, OpacitiesShadowsAndInsets)
{
    SwitcherCardContent c = card();
    EXPECT_EQ(c.cardOpacity(), 1);
    EXPECT_EQ(c.titleOpacity(), 1);
    c.isAppHidden = true;
    c.isMinimized = true;
    EXPECT_EQ(c.cardOpacity(), 0.68);
    EXPECT_EQ(c.titleOpacity(), 0.72);

    // The thumbnail's shadow needs a plate and depends on the scheme; the icon's is the same in
    // both schemes and is gone in the reduced row alone.
    struct Case {
        const char* what;
        bool plate, reduced;
        screens::Appearance scheme;
        double thumbShadow, iconShadow;
    };
    const Case cases[] = {
        {"dark with plate", true, false, screens::Appearance::dark, 0.10, 0.24},
        {"light with plate", true, false, screens::Appearance::light, 0.05, 0.24},
        {"reduced", true, true, screens::Appearance::dark, 0, 0},
        {"no plate: the icon keeps its shadow", false, false, screens::Appearance::dark, 0, 0.24},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SwitcherCardContent s = card(k.scheme);
        s.showsCardPlate = k.plate;
        s.cardShadowReduced = k.reduced;
        EXPECT_NEAR(s.thumbnailShadowColor().alphaF(), k.thumbShadow, 0.005);
        EXPECT_NEAR(s.iconShadowColor().alphaF(), k.iconShadow, 0.005);
    }

    // All frames follow from the thumbnail at (10, 16.5), 224 × 165. The title starts 10 below its
    // bottom edge; the icon's 30-point square lies 8 inside its left and bottom edges (181.5 − 38
    // = 143.5); the lights start 8 inside its top left corner, and the third is 2 × 19 = 38
    // further right.
    SwitcherCardContent row = card();
    EXPECT_EQ(row.thumbnailFrame(), QRectF(10, 16.5, 224, 165));
    EXPECT_EQ(row.titleFrame(), QRectF(10, 16.5 + 165 + 10, 224, 24));
    EXPECT_EQ(row.iconFrame(), QRectF(18, 16.5 + 165 - 38, 30, 30));
    EXPECT_EQ(row.lightFrame(2), QRectF(18 + 38, 24.5, 14, 14));
    // Without a title row the thumbnail's top follows floatCardTopInset and the title gets an
    // empty frame, so nothing may rely on its position.
    row.showsTitleRow = false;
    row.floatCardTopInset = 12;
    EXPECT_EQ(row.thumbnailFrame().top(), 12);
    EXPECT_TRUE(row.titleFrame().isEmpty());
}

TEST(SwitcherCardContentTest, FramesKeyMergesWithTheLaterValueWinning)
{
    SwitcherCardGlobalFramesKey::Value value = SwitcherCardGlobalFramesKey::defaultValue();
    EXPECT_TRUE(value.empty());
    SwitcherCardGlobalFramesKey::reduce(value, {{3, QRectF(0, 0, 10, 10)}, {4, QRectF(1, 1, 1, 1)}});
    SwitcherCardGlobalFramesKey::reduce(value, {{3, QRectF(5, 5, 20, 20)}});
    EXPECT_EQ(value.size(), 2u);
    EXPECT_EQ(value.at(3), QRectF(5, 5, 20, 20));
}

// Counts a card view's paints: those of its title row alone, and all that touch the row.
struct TitleRowPaints final : QObject {
    QRect row;
    int paints = 0;   // of the row alone
    int touching = 0; // of the row with or without the rest of the card
    // It returns false for every event, so the view still receives and paints what is counted
    // here.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        const QRect painted = static_cast<QPaintEvent*>(event)->rect();
        // A paint of the whole card is not contained in the row but intersects it, so it raises
        // touching alone; a paint of the row raises both.
        if (row.contains(painted)) ++paints;
        if (row.intersects(painted)) ++touching;
        return false;
    }
};

class SwitcherCardViewTest : public test::SimTest {
protected:
    void SetUp() override
    {
        // The application comes first because a widget cannot be created without one; settle()
        // then lets what the new display set off finish before a test counts anything.
        test::ensureQtApplication();
        sim.addDisplay();
        env.settle();
    }
    static QImage render(const SwitcherCardContent& c) { return SwitcherCardView(c).picture(1); }
};

TEST_F(SwitcherCardViewTest, AGhostTakesItsSlotAndDrawsNothing)
{
    SwitcherCardContent ghost = card();
    ghost.isGhost = true;
    ghost.appIcon = picture(Qt::blue);
    SwitcherCardView view(ghost);
    EXPECT_EQ(view.size(), QSize(244, 225));
    const QImage shown = view.picture(1);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(qAlpha(shown.pixel(x, y)), 0) << x << "," << y;
}

TEST_F(SwitcherCardViewTest, HiddenAppDrawsTheWholeCardFainterAndIconsAndLightsAreOptional)
{
    SwitcherCardContent plain = card();
    plain.appIcon = picture(Qt::blue);
    // The icon's frame spans 18 to 48 across and 143.5 to 173.5 down, the first light's 18 to 32
    // and 24.5 to 38.5. Both lie over the thumbnail, so the red picture shows at these points once
    // icon and light are gone.
    const QPoint thumbCentre(122, 100), iconCentre(33, 166), lightCentre(25, 31);
    const QImage normal = render(plain);
    EXPECT_EQ(normal.pixelColor(thumbCentre), QColor(Qt::red));
    EXPECT_EQ(normal.pixelColor(iconCentre), QColor(Qt::blue));
    EXPECT_GT(normal.pixelColor(lightCentre).red(), 200); // the red light

    SwitcherCardContent hidden = plain;
    hidden.isAppHidden = true;
    EXPECT_NEAR(render(hidden).pixelColor(thumbCentre).alphaF(), 0.68, 0.01);
    // The card fades as one layer. If icon and thumbnail were each drawn at 0.68, the icon's pixel
    // would add up to 1 − 0.32 × 0.32 = 0.90 instead.
    EXPECT_NEAR(render(hidden).pixelColor(iconCentre).alphaF(), 0.68, 0.01);

    SwitcherCardContent bare = plain;
    bare.appIcon.reset();
    bare.showStatusIcons = false;
    const QImage without = render(bare);
    EXPECT_EQ(without.pixelColor(iconCentre), QColor(Qt::red));
    EXPECT_EQ(without.pixelColor(lightCentre), QColor(Qt::red));
}

// A card over an opaque picture leaves out the plate that the picture hides. It must look exactly as
// the card over the same picture with one pixel, in a cut corner where nothing of it shows, short of
// opaque, whose plate is drawn whole: on a window's store with or without alpha, with the picture on
// whole pixels or between them.
TEST_F(SwitcherCardViewTest, ACardOverAnOpaquePictureLooksAsOneWhosePlateIsDrawnWhole)
{
    struct Case {
        double scale;
        QPointF origin; // points
        QImage::Format store;
    };
    // The thumbnail starts at (10, 16.5) in the card, so the origin decides where it falls: (0,
    // 0.5) at scale 1 gives (10, 17), whole pixels, and (3.25, 7) gives (13.25, 23.5), between
    // them. At scale 2 the origin (4, 4) gives pixel (28, 41).
    for (const Case c : {Case{1, {0, 0.5}, QImage::Format_RGB32}, Case{1, {3.25, 7}, QImage::Format_ARGB32_Premultiplied},
                         Case{1, {5, 5}, QImage::Format_ARGB32_Premultiplied}, Case{2, {0.5, 1.5}, QImage::Format_RGB32},
                         Case{2, {4, 4}, QImage::Format_ARGB32_Premultiplied}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x() << "," << c.origin.y());
        QImage opaque(int(224 * c.scale), int(165 * c.scale), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < opaque.height(); ++y)
            for (int x = 0; x < opaque.width(); ++x) opaque.setPixelColor(x, y, QColor((x * 3) % 256, (y * 7) % 256, 128));
        opaque.setDevicePixelRatio(c.scale);
        QImage almost = opaque.copy();
        // Alpha 254 in one pixel is enough to make the picture count as not opaque; setPixel
        // stores the value as given, so it must be premultiplied for this format.
        almost.setPixel(0, 0, qPremultiply(qRgba(10, 20, 30, 254)));
        const double now = dispatch::uptime();
        // Draws the card once on a fresh store and returns it. coversPlate is the answer
        // opaquePixels() must give for the picture, so that the comparison below is really between
        // the two ways of drawing.
        const auto drawn = [&](const QImage& image, bool coversPlate) {
            SwitcherCardContent content = card();
            content.image = image;
            content.appIcon = picture(Qt::blue);
            const SwitcherThumbnailImageView thumbnail = content.thumbnailView(image);
            const auto state = thumbnail.makeState();
            QImage store(int(260 * c.scale), int(245 * c.scale), c.store);
            store.setDevicePixelRatio(c.scale);
            store.fill(QColor(40, 60, 90, c.store == QImage::Format_RGB32 ? 255 : 120));
            QPainter painter(&store);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.save();
            // opaquePixels() is asked with the painter moved to the card, as the frame it gets is
            // in the card's points; paint() is handed the origin itself, so the move has to be
            // undone before it.
            painter.translate(c.origin);
            EXPECT_EQ(thumbnail.opaquePixels(painter, content.thumbnailFrame(), *state, now).has_value(), coversPlate);
            painter.restore();
            content.paint(painter, c.origin, thumbnail, *state, {content.marqueeTitle().measuredWidth(), now}, now);
            return store;
        };
        EXPECT_EQ(drawn(opaque, true), drawn(almost, false));
    }
}

TEST_F(SwitcherCardViewTest, SnapshotHasATransparentMarginOfThirtyPointsAtItsScale)
{
    const SwitcherCardContent c = card();
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::optional<QImage> shot = c.snapshotImage(scale);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->size(), QSize(static_cast<int>((244 + 60) * scale), static_cast<int>((225 + 60) * scale)));
        EXPECT_EQ(qAlpha(shot->pixel(static_cast<int>(5 * scale), static_cast<int>(150 * scale))), 0);
        EXPECT_EQ(shot->pixelColor(static_cast<int>((30 + 122) * scale), static_cast<int>((30 + 100) * scale)), QColor(Qt::red));
    }
}

TEST_F(SwitcherCardViewTest, ANewLiveFrameRepaintsItsCardAndOnlyAMovingTitleRunsAFrameClock)
{
    LiveThumbnailFrameStore store;
    SwitcherCardContent selected = card();
    selected.fadeCoordinator = store.box(7);
    selected.fadeCoordinator->sourceFadeClaimed = true;
    selected.title = QStringLiteral("A title far too long for its row");
    selected.titleScrolling = true;
    SwitcherCardContent other = card();
    other.fadeCoordinator = store.box(8);
    other.fadeCoordinator->sourceFadeClaimed = true;

    SwitcherCardView a(selected), b(other);
    // Fixed widths in place of font measurements: 400 is wider than the 224-point row and 50 is
    // not, whatever fonts the machine has.
    const auto widths = [](const SwitcherMarqueeTitle& t) { return t.text.size() > 10 ? 400.0 : 50.0; };
    a.measureTitle = widths;
    b.measureTitle = widths;
    // Set again after measureTitle was replaced, so that the views decide about moving with the
    // fixed widths.
    a.setContent(selected);
    b.setContent(other);
    EXPECT_TRUE(a.isTitleMoving());
    EXPECT_FALSE(b.isTitleMoving());
    EXPECT_EQ(dispatch::liveCounts().displayLinks, 1);

    const int aBefore = a.cardRepaints, bBefore = b.cardRepaints;
    const QImage live = picture(Qt::green);
    // The frame reaches the view through its box during the call itself: no time passes and no
    // events run before the counters are read.
    store.box(8)->setImage(live);
    EXPECT_EQ(b.cardRepaints, bBefore + 1);
    EXPECT_EQ(a.cardRepaints, aBefore);
    // Equal cache keys mean that the view shows the very image it was given and not a converted
    // copy.
    EXPECT_EQ(b.shownImage()->cacheKey(), live.cacheKey());

    const int titleBefore = a.titleRepaints;
    env.advance(0.5);
    EXPECT_GE(a.titleRepaints - titleBefore, 29);
    EXPECT_EQ(b.titleRepaints, 0);
    EXPECT_EQ(a.cardRepaints, aBefore);

    // Deselected: the clock stops. Selected again: the cycle starts over with the start hold.
    selected.titleScrolling = false;
    a.setContent(selected);
    EXPECT_FALSE(a.isTitleMoving());
    env.advance(3);
    selected.titleScrolling = true;
    a.setContent(selected);
    EXPECT_DOUBLE_EQ(a.titleState().startUptime, dispatch::uptime());
    // A new text alone does not restart it.
    env.advance(1);
    selected.title = QStringLiteral("Another title far too long for its row");
    a.setContent(selected);
    EXPECT_DOUBLE_EQ(a.titleState().startUptime, dispatch::uptime() - 1);

    // The store cleared: the card falls back to its thumbnail.
    store.removeAll();
    EXPECT_EQ(b.shownImage()->cacheKey(), other.image->cacheKey());
}

// A moving title holds still at either end of its slide: through a hold its row is painted once,
// not again at every frame of its clock; while it slides, every frame paints it.
TEST_F(SwitcherCardViewTest, AMovingTitlePaintsItsRowOnlyWhenItMoved)
{
    TitleRowPaints counted;
    SwitcherCardContent c = card();
    c.title = QStringLiteral("A title far too long for its row");
    c.titleScrolling = true;
    SwitcherCardView view(c);
    view.measureTitle = [](const SwitcherMarqueeTitle& t) { return t.text.size() > 10 ? 400.0 : 50.0; };
    view.setContent(c);
    // The title frame begins and ends on half pixels (191.5 to 215.5); rounding it outwards gives
    // the pixel rows 191 to 215, so a repaint of the whole title still counts as inside.
    counted.row = c.titleFrame().toAlignedRect();
    view.installEventFilter(&counted);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.isTitleMoving());
    // Runs the clock frame by frame and returns how many paints the row alone had. Events are
    // processed after every frame because Qt merges the updates waiting for one widget into one
    // paint, which would hide the count.
    const auto frames = [&](double seconds) {
        const int before = counted.paints;
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            env.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        return counted.paints - before;
    };
    EXPECT_LE(frames(SwitcherMarqueeTitle::kHold - 0.1), 1);
    frames(0.1);
    EXPECT_GE(frames(0.5), 25);
    view.removeEventFilter(&counted);
}

// The selected card's title as its first paint shows it is the title through the start hold: no
// later paint draws the row again before the slide, so the screen never shows it drawn twice, what a
// paint at the hold's end would draw is the same pixels, and so is a repaint of the row alone. A
// title that slides and one that fits.
TEST_F(SwitcherCardViewTest, TheFirstPaintDrawsTheTitleAsItStaysThroughTheHold)
{
    const struct {
        const char* name;
        QString title;
        bool moves;
    } cases[] = {
        {"too long for its row", QStringLiteral("velmor bench xterm 30, a window title far too long for its row"), true},
        {"fits its row", QStringLiteral("xterm"), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SwitcherCardContent c = card();
        c.title = row.title;
        c.titleScrolling = true;
        SwitcherCardView view(c);
        // measureTitle is left as it is here, so this makes sure that each text really is too long
        // or really fits with the fonts in use.
        ASSERT_EQ(view.isTitleMoving(), row.moves);
        TitleRowPaints counted;
        counted.row = c.titleFrame().toAlignedRect();
        view.installEventFilter(&counted);
        const QImage first = view.picture(1).copy(counted.row);
        view.show();
        QCoreApplication::processEvents();
        ASSERT_GE(counted.touching, 1) << "the first paint";
        const int afterFirst = counted.touching;
        for (double t = 1.0 / 60; t < SwitcherMarqueeTitle::kHold - 0.05; t += 1.0 / 60) {
            env.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(counted.touching, afterFirst);
        EXPECT_EQ(view.picture(1).copy(counted.row), first);
        // A frame of the sliding title repaints the row alone: what is beneath the text in the row
        // (the plate's shadow) is drawn as the card's own paint draws it.
        QImage rowAlone(view.size(), QImage::Format_ARGB32_Premultiplied);
        rowAlone.fill(Qt::transparent);
        // render() places the region's top left corner at the offset, so the row's own corner is
        // passed to keep it where it is in the card. DrawChildren without DrawWindowBackground
        // leaves the ground transparent.
        view.render(&rowAlone, counted.row.topLeft(), QRegion(counted.row), QWidget::DrawChildren);
        EXPECT_EQ(rowAlone.copy(counted.row), first);
        view.removeEventFilter(&counted);
    }
}

TEST_F(SwitcherCardViewTest, ShadowPicturesAreMadeOnceAndThenReused)
{
    // Both caches outlive a test, so they are emptied first; otherwise pictures left by an earlier
    // test could leave nothing to make.
    SwitcherShadowCache::clear();
    SwitcherPictureCache::shared().clear();
    SwitcherCardContent c = card();
    c.appIcon = picture(Qt::blue);
    SwitcherCardView view(c);
    view.picture(2);
    const long long made = SwitcherShadowCache::picturesMade();
    EXPECT_GT(made, 0);
    view.picture(2);
    EXPECT_EQ(SwitcherShadowCache::picturesMade(), made);
}

} // namespace
} // namespace velmor
