/*
 * Checks the ring popup, the classic layout popup and the split preview by drawing them into
 * images and reading single pixels. The views observe a shared selection object: a test changes
 * the selection, advances the simulated clock until the animation is over, draws and samples. Two
 * tests compare a view that keeps pictures between redraws with a newly made one, which must look
 * identical after each change of selection, setting or appearance. Geometry and animation state
 * are also read directly where a pixel would not tell enough. Here y grows downwards, so an angle
 * of 90° points down and 270° up.
 */
#include "split/RadialSplitShapes.h"
#include "split/SplitPreviewContainerView.h"
#include "split/SwitcherRadialSplitPopup.h"
#include "split/SwitcherSplitLayoutPopup.h"
#include "support/SimEnvironment.h"

#include "platform/defaults/Defaults.h"
#include "switcher-views/SwitcherTheme.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/TintAwareVisualEffectView.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmor::test {
namespace {

constexpr double kPixelScale = 2;

// Compares alpha as well as the colours, so a faint tint does not pass for the solid colour. The
// tolerance is per channel and leaves room for antialiasing and blending.
bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A pixel at a point of the view (points; the pictures are drawn at 2 pixels per point).
QColor at(const QImage& image, QPointF point)
{
    return image.pixelColor(int(point.x() * kPixelScale), int(point.y() * kPixelScale));
}

// Starts from a transparent image, so alpha 0 means that nothing was drawn there. The device pixel
// ratio lets the paint function work in points while the image holds twice as many pixels each
// way: 168 points become 336 pixels.
template <class Paint>
QImage picture(QSizeF size, Paint paint)
{
    QImage image((size * kPixelScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

class SplitPopupViewsTest : public SimTest {
protected:
    // Done in the constructor and not in SetUp, because a derived fixture's members, such as the
    // ring, are built after this body and should already find the application and the dark
    // appearance.
    SplitPopupViewsTest()
    {
        ensureQtApplication();
        sim.setAppearance(screens::Appearance::dark, QColor(0xFF, 0x3B, 0x30)); // a red accent, unlike any blob
        env.settle();
    }
};

// --- the ring ---

class RadialRingTest : public SplitPopupViewsTest {
protected:
    // Declared before the ring, which is constructed from it; the tests act on the ring only by
    // changing this object.
    std::shared_ptr<RadialSplitSelection> selection = std::make_shared<RadialSplitSelection>();
    SwitcherRadialSplitPopup ring{selection};

    QImage draw()
    {
        return picture(QSizeF(168, 168), [this](QPainter& p) { ring.paintRing(p); });
    }
    // Angle and radius are taken from the middle of the ring at (84, 84). The radius of 68 used
    // below lies inside the band of 32 to 76 but outside the icons, whose centres are 54 points
    // out, so it sees only the wedge or the bare band.
    static QPointF point(double angle, double radius) { return radialPoint(QRectF(0, 0, 168, 168), angle, radius); }
    static QColor accent() { return QColor(0xFF, 0x3B, 0x30); }
};

TEST_F(RadialRingTest, TheWedgeFillsOnlyTheChosenSizesSectorWithTheAccentColour)
{
    for (const RadialSplitSize chosen : allRadialSplitSizes()) {
        SCOPED_TRACE(rawValue(chosen).toStdString());
        selection->setSize(chosen);
        // Gives the wedge time to finish turning; in the middle of a turn it would cover parts of
        // two sectors.
        env.advance(0.5);
        const QImage image = draw();
        for (const RadialSplitSize s : allRadialSplitSizes())
            EXPECT_EQ(near(at(image, point(sectorAngle(s), 68)), accent()), s == chosen) << rawValue(s).toStdString();
    }
}

TEST_F(RadialRingTest, TheStatesOfTheRing)
{
    // No size: four secondary icons, no wedge, whatever the axis says.
    const QImage plain = draw();
    for (const RadialSplitSize s : allRadialSplitSizes()) EXPECT_FALSE(near(at(plain, point(sectorAngle(s), 68)), accent()));
    selection->setAxis(RadialSplitAxis::height);
    // An axis without a size must leave the picture the same to the last pixel.
    EXPECT_EQ(draw(), plain);
    selection->setAxis(std::nullopt);

    // quarter: the wedge spans 48° … 132° below the centre, its icon white at (84, 138).
    selection->setSize(RadialSplitSize::quarter);
    // No time has to pass: coming from no size, the wedge is in place at once. The samples lie one
    // degree inside and two degrees outside its edges, 90° ± 42°.
    QImage image = draw();
    for (const double angle : {49.0, 90.0, 131.0}) EXPECT_TRUE(near(at(image, point(angle, 68)), accent())) << angle;
    for (const double angle : {46.0, 134.0}) EXPECT_FALSE(near(at(image, point(angle, 68)), accent())) << angle;
    // A point 0.8 inside the left edge of the icon, whose half width is 6.5. It is white only when
    // the icon is drawn in its chosen state, which the plain picture confirms by contrast.
    const QPointF iconLeftEdge(84 - 6.5 + 0.8, 138);
    EXPECT_TRUE(near(at(image, iconLeftEdge), Qt::white, 40));
    EXPECT_FALSE(near(at(plain, iconLeftEdge), Qt::white, 40)); // secondary while not chosen

    // halfWidth with the height axis: a white vertical bar from (138, 76) to (138, 92) in place of the icon.
    selection->setSize(RadialSplitSize::halfWidth);
    selection->setAxis(RadialSplitAxis::height);
    env.advance(0.5);
    image = draw();
    for (const double y : {77.0, 84.0, 91.0}) EXPECT_TRUE(near(at(image, QPointF(138, y)), Qt::white, 40)) << y;
    EXPECT_TRUE(near(at(image, QPointF(138, 94)), accent())); // the bar ends at 92
    EXPECT_TRUE(near(at(image, QPointF(138 - 5.5 + 0.8, 84)), accent())); // the icon's edge is gone
    selection->setAxis(RadialSplitAxis::width);
    // A change of axis is not animated, so the next drawing already shows the bar lying
    // horizontally: white at its left end and accent colour where the upright bar had been.
    image = draw();
    EXPECT_TRUE(near(at(image, QPointF(131, 84)), Qt::white, 40));
    EXPECT_TRUE(near(at(image, QPointF(138, 78)), accent()));
}

TEST_F(RadialRingTest, ASizeChangeTurnsTheWedgeTheShortWayOnTheDispatchClock)
{
    selection->setSize(RadialSplitSize::halfHeight); // from no size: in place at once
    EXPECT_EQ(ring.wedgeAngle(), 270);
    EXPECT_FALSE(ring.isWedgeTurning());

    selection->setSize(RadialSplitSize::halfWidth); // 270° → 360°, not back through 180°
    // The angle is still the old one directly after the change, because the turn is driven by the
    // clock and no time has passed.
    EXPECT_EQ(ring.wedgeAngle(), 270);
    env.advance(0.05);
    ASSERT_TRUE(ring.wedgeAngle());
    EXPECT_GT(*ring.wedgeAngle(), 270);
    EXPECT_TRUE(ring.isWedgeTurning());

    // Retargeted in mid-turn: on from where it is.
    const double turned = *ring.wedgeAngle();
    // A new target must not make the wedge jump: the new turn starts at the angle already reached.
    selection->setSize(RadialSplitSize::quarter);
    EXPECT_DOUBLE_EQ(*ring.wedgeAngle(), turned);
    env.advance(0.3);
    // Once the turn is over, the angle reads exactly as the sector's own, 90, without an extra
    // full circle.
    EXPECT_EQ(ring.wedgeAngle(), 90);
    EXPECT_FALSE(ring.isWedgeTurning());

    selection->setSize(std::nullopt);
    // Losing the size takes the wedge away at once, with no turn to wait for.
    EXPECT_FALSE(ring.wedgeAngle());
}

// The ring keeps its band, icons and centre outline as pictures: after any change, a redraw shows
// exactly what a fresh ring with the same state draws, and the theme and the appearance still show
// at the next frame.
TEST_F(RadialRingTest, ARedrawShowsWhatAFreshRingShowsAfterAnyChange)
{
    // Copies the size and axis into a new selection, so the fresh ring has no history. Its wedge
    // stands in place from the start, which is why the ring under test needs its 0.5 seconds
    // before the two can be equal.
    const auto freshPicture = [this] {
        SwitcherRadialSplitPopup fresh{std::make_shared<RadialSplitSelection>(selection->size(), selection->axis())};
        return picture(QSizeF(168, 168), [&](QPainter& p) { fresh.paintRing(p); });
    };
    const QPointF inBand = point(250, 68); // in the `halfHeight` sector, never chosen here, away from its icon
    // Lets the ring make its stored pictures first; without this drawing the changes below would
    // have nothing outdated to replace.
    draw();
    const std::function<void()> changes[] = {
        [this] { selection->setSize(RadialSplitSize::quarter); },
        [this] { selection->setSize(RadialSplitSize::full); },
        [this] { selection->setAxis(RadialSplitAxis::width); },
        [] { defaults::set(kPanelBackgroundKey, platform::Value("midnight")); },
        [this] {
            sim.setAppearance(screens::Appearance::light, QColor(0xFF, 0x3B, 0x30));
            env.settle();
        },
        [] { defaults::set(kPanelBackgroundKey, platform::Value("none")); },
    };
    QColor before = at(draw(), inBand);
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        env.advance(0.5);
        const QImage image = draw();
        EXPECT_EQ(image, freshPicture());
        // The first three changes touch only the selection and leave the sampled sector alone.
        // From index 3 on the theme or the appearance changes, and there the band itself must look
        // different. The position in the list matters, so new entries have to respect it.
        if (i >= 3) {
            EXPECT_NE(at(image, inBand), before); // the theme and the appearance show at once
        }
        before = at(image, inBand);
    }
}

TEST(RadialSplitShapesTest, TheWedgeLeavesThreeDegreesEachSideOfTheDividers)
{
    const QRectF r(0, 0, 168, 168);
    // Centre angle 90°, outer radius 76, inner radius 32. A quarter circle would reach from 45° to
    // 135°, and three degrees off each end leave 48° to 132°: 48.5° is inside and 47° is not.
    const QPainterPath wedge = RadialWedgeShape{90, 76, 32}.path(r);
    EXPECT_TRUE(wedge.contains(radialPoint(r, 48.5, 50)));
    EXPECT_TRUE(wedge.contains(radialPoint(r, 131.5, 50)));
    EXPECT_FALSE(wedge.contains(radialPoint(r, 47, 50)));
    EXPECT_FALSE(wedge.contains(radialPoint(r, 90, 30))); // the centre area
    EXPECT_FALSE(wedge.contains(radialPoint(r, 90, 77)));
    const QPainterPath band = AnnulusShape{76, 32}.path(r);
    EXPECT_FALSE(band.contains(QPointF(84, 84)));
    EXPECT_TRUE(band.contains(radialPoint(r, 200, 50)));
    // The line is centred 54 points to the right of the middle, at x = 84 + 54 = 138, and spans 84
    // ± 8. A vertical line without thickness has a bounding width of 0.
    EXPECT_EQ((RadialAxisLine{0, 54, false, 16}.path(r).boundingRect()), QRectF(138, 76, 0, 16));
}

// --- the classic popup ---

class ClassicPopupTest : public SplitPopupViewsTest {
protected:
    // Turns the panel background off, so the popup stays transparent wherever no tile, outline or
    // caption is drawn. The checks on alpha below depend on that.
    ClassicPopupTest() { defaults::set(QStringLiteral("switcher.panelBackground"), platform::Value("none")); }

    std::shared_ptr<SplitLayoutSelection> selection = std::make_shared<SplitLayoutSelection>(SplitLayoutKind::left);
    QSizeF size{246, 227};

    // Each popup made here shares the fixture's selection, so a fresh one shows the same choice as
    // one already open. The scheme is passed in and does not follow the simulated appearance.
    std::unique_ptr<SwitcherSplitLayoutPopup> popup(screens::Appearance scheme = screens::Appearance::dark)
    {
        return std::make_unique<SwitcherSplitLayoutPopup>(true, false, scheme, size, selection,
                                                          SwitcherSplitLayoutPopup::SelectionAnimation{});
    }
    QImage draw(SwitcherSplitLayoutPopup& view)
    {
        return picture(size, [&](QPainter& p) { view.paintPopup(p); });
    }
    // The kinds whose tile centre shows a fill.
    std::vector<SplitLayoutKind> lit(const QImage& image)
    {
        std::vector<SplitLayoutKind> kinds;
        for (const SplitLayoutKind k : allSplitLayoutKinds())
            if (at(image, SwitcherSplitLayoutPopup::tileRect(k, size).center()).alpha() > 0) kinds.push_back(k);
        return kinds;
    }
};

TEST_F(ClassicPopupTest, TwoRowsOfTwoGroupsShareTheWidthAndHeight)
{
    for (int g = 0; g < 4; ++g) {
        const QRectF r = SwitcherSplitLayoutPopup::groupRect(g, size);
        // A margin of 12 on both sides and a gap of 8 leave 246 − 24 − 8 = 214 points, 107 for
        // each group; in height it is 195, or 97.5 each.
        EXPECT_DOUBLE_EQ(r.width(), (246 - 24 - 8) / 2.0);
        EXPECT_DOUBLE_EQ(r.height(), (227 - 24 - 8) / 2.0);
    }
    EXPECT_EQ(SwitcherSplitLayoutPopup::groupRect(3, size).topLeft(), QPointF(12 + 107 + 8, 12 + 97.5 + 8));
    const QRectF whole = SwitcherSplitLayoutPopup::groupRect(3, size).adjusted(5, 5, -5, -5);
    // The maximize tile fills its whole group less an inset of 5 points, the same distance that
    // separates neighbouring tiles.
    EXPECT_EQ(SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::maximize, size), whole);
    const QRectF topRight = SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::topRight, size);
    const QRectF topLeft = SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::topLeft, size);
    EXPECT_DOUBLE_EQ(topRight.left() - topLeft.right(), 5);
    EXPECT_DOUBLE_EQ(topRight.top(), topLeft.top());
    EXPECT_LT(topRight.bottom(), SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::bottomRight, size).top());
}

TEST_F(ClassicPopupTest, ExactlyTheSelectedTileIsHighlighted)
{
    selection->setKind(SplitLayoutKind::maximize);
    auto view = popup();
    EXPECT_EQ(lit(draw(*view)), std::vector{SplitLayoutKind::maximize});
    selection->setKind(SplitLayoutKind::topRight);
    // The popup is already open, so the highlight moves over time; drawn earlier, the old tile
    // could still be lit.
    env.advance(0.3);
    const QImage image = draw(*view);
    EXPECT_EQ(lit(image), std::vector{SplitLayoutKind::topRight});
    // Theme colours without a setting: the selected fill over the clear popup.
    EXPECT_TRUE(near(at(image, SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::topRight, size).center()),
                     SwitcherTheme::dark().selectedFill, 3));
}

TEST_F(ClassicPopupTest, TheSelectionColourSettingWithItsOpacitiesOrTheTheme)
{
    using Scheme = screens::Appearance;
    const auto red = [](double a) { return QColor::fromRgbF(1, 0, 0, float(a)); };
    struct Case {
        const char* what;
        Scheme scheme;
        std::optional<QString> stored;
        QColor fill, stroke;
    };
    // The setting gives the colour and the scheme gives the opacities: 0.22 and 0.85 in dark, 0.16
    // and 0.9 in light. The leading # may be missing. In an eight-digit colour the alpha comes
    // last, and it multiplies: 0x80 is 128 of 255, so the fill becomes 0.22 × 0.502, about 0.11. A
    // text that is no colour counts as no setting.
    const Case cases[] = {
        {"absent, dark", Scheme::dark, std::nullopt, SwitcherTheme::dark().selectedFill, SwitcherTheme::dark().selectedStroke},
        {"absent, light", Scheme::light, std::nullopt, SwitcherTheme::light().selectedFill, SwitcherTheme::light().selectedStroke},
        {"red, dark", Scheme::dark, QStringLiteral("#FF0000"), red(0.22), red(0.85)},
        {"red, light", Scheme::light, QStringLiteral("FF0000"), red(0.16), red(0.9)},
        {"half-transparent red multiplies", Scheme::dark, QStringLiteral("#FF000080"), red(0.22 * 128 / 255.0),
         red(0.85 * 128 / 255.0)},
        {"not a colour: the theme", Scheme::dark, QStringLiteral("reddish"), SwitcherTheme::dark().selectedFill,
         SwitcherTheme::dark().selectedStroke},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SwitcherSplitLayoutPopup::Colors colors = SwitcherSplitLayoutPopup::colors(c.scheme, c.stored, std::nullopt);
        EXPECT_TRUE(near(colors.selectionFill, c.fill, 1));
        EXPECT_TRUE(near(colors.selectionStroke, c.stroke, 1));
    }
    EXPECT_EQ(SwitcherSplitLayoutPopup::colors(Scheme::light, std::nullopt, QStringLiteral("#00FF00")).title, QColor(0, 255, 0));
    EXPECT_EQ(SwitcherSplitLayoutPopup::colors(Scheme::light, std::nullopt, QStringLiteral("x")).title, SwitcherTheme::light().text);
    EXPECT_TRUE(near(SwitcherSplitLayoutPopup::unselectedStroke(Scheme::dark), withOpacity(DynamicColor::secondaryLabel().dark(), 0.6), 1));
    EXPECT_TRUE(near(SwitcherSplitLayoutPopup::unselectedStroke(Scheme::light), withOpacity(DynamicColor::secondaryLabel().light(), 0.5), 1));

    // Read at every redraw: a setting changed while the popup is open shows at the next one.
    auto view = popup();
    const QPointF centre = SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::left, size).center();
    // Between the two drawings neither the selection nor the clock moves, so only the new setting
    // can account for the changed colour.
    EXPECT_FALSE(near(at(draw(*view), centre), red(0.22), 3));
    defaults::set(QStringLiteral("switcher.selectionColor"), platform::Value("#FF0000"));
    EXPECT_TRUE(near(at(draw(*view), centre), red(0.22), 3));
}

// The classic popup keeps its background and its tiles as pictures: every redraw still shows what a
// fresh popup draws, with the settings of the moment.
TEST_F(ClassicPopupTest, ARedrawShowsWhatAFreshPopupShowsAfterAnyChange)
{
    auto view = popup();
    // The middle of the group's edge, 12 + 107 / 2 = 65.5, and the row of pixels just above y =
    // 12. The outline straddles that line, so it reaches this row.
    const QPointF outline(65.5, 11.75); // on the first group's top edge (y = 12)
    draw(*view);
    const std::function<void()> changes[] = {
        [this] { selection->setKind(SplitLayoutKind::bottomRight); },
        [] { defaults::set(QStringLiteral("switcher.selectionColor"), platform::Value("#00FF00")); },
        [] { defaults::set(kPanelBackgroundKey, platform::Value("aurora")); },
        [] { defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true)); },
        [] { defaults::set(QStringLiteral("switcher.titleColor"), platform::Value("#FF00FF")); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        // A fresh popup shows its highlight in the final place, so the open one has to finish
        // moving before the images can be equal.
        env.advance(0.3);
        const QImage image = draw(*view);
        EXPECT_EQ(image, draw(*popup()));
        if (i == 1) {
            EXPECT_TRUE(near(at(image, outline), QColor::fromRgbF(0, 1, 0, 0.85f), 30)); // the group outline too
        }
    }
}

TEST_F(ClassicPopupTest, CaptionsShowOnlyWithTheQuickKeysOn)
{
    auto view = popup();
    const QRectF tile = SwitcherSplitLayoutPopup::tileRect(SplitLayoutKind::bottomLeft, size);
    // Counts the drawn pixels inside the tile. The step of 0.5 visits each pixel once at two
    // pixels per point, and the 3 points left out on each side keep the tile's outline from being
    // counted. The tile is not the selected one, so a caption is the only thing that can leave
    // ink.
    const auto inked = [&](const QImage& image) {
        int count = 0;
        for (double y = tile.top() + 3; y < tile.bottom() - 3; y += 0.5)
            for (double x = tile.left() + 3; x < tile.right() - 3; x += 0.5) count += at(image, QPointF(x, y)).alpha() > 0;
        return count;
    };
    EXPECT_EQ(inked(draw(*view)), 0);
    defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
    EXPECT_GT(inked(draw(*view)), 10);
}

TEST_F(ClassicPopupTest, TheHighlightMovesOverItsAnimationAndRetargetsMidway)
{
    auto view = popup();
    selection->setKind(SplitLayoutKind::right);
    // Setting the kind starts the animation but does not advance it: at time zero the old tile
    // still has its full highlight.
    EXPECT_EQ(view->highlight(SplitLayoutKind::left), 1);
    env.advance(0.05);
    const double leaving = view->highlight(SplitLayoutKind::left), arriving = view->highlight(SplitLayoutKind::right);
    EXPECT_GT(leaving, 0);
    EXPECT_LT(leaving, 1);
    // What one tile loses the other gains, so the two always add up to one full highlight during a
    // simple move.
    EXPECT_NEAR(leaving + arriving, 1, 1e-9);

    selection->setKind(SplitLayoutKind::top); // retargeted: right fades from where it got to
    // Retargeting must not snap the half-lit tile to 0 or 1; it fades from the value it had.
    EXPECT_DOUBLE_EQ(view->highlight(SplitLayoutKind::right), arriving);
    env.advance(0.1);
    EXPECT_LT(view->highlight(SplitLayoutKind::right), arriving);
    EXPECT_TRUE(view->isHighlightMoving());
    env.advance(0.3);
    EXPECT_FALSE(view->isHighlightMoving());
    EXPECT_EQ(lit(draw(*view)), std::vector{SplitLayoutKind::top});
}

// --- the preview's rectangle ---

TEST_F(SplitPopupViewsTest, ThePreviewsRectangleSitsInsideItsMarginAndFollowsTheAppearance)
{
    // A left half on a visible frame of (0, 25, 1440, 875): the panel is 751 × 907.
    std::unique_ptr<QWidget> content = SplitPreviewContainerView::makePanelContent(10, 16, QSizeF(751, 907));
    // A pointer into the content, which owns the widgets, so it is good only as long as the
    // content lives.
    SplitPreviewContainerView* container = SplitPreviewContainerView::containerIn(*content);
    ASSERT_TRUE(container);
    // The margin of 16 points is taken off each side: 751 − 32 = 719 and 907 − 32 = 875. The
    // effect view's rectangle is relative to the container and therefore starts at 0.
    EXPECT_EQ(container->geometry(), QRect(16, 16, 719, 875));
    EXPECT_EQ(container->effectView().geometry(), QRect(0, 0, 719, 875));
    EXPECT_EQ(container->effectView().material, screens::VisualEffectMaterial::hudWindow);
    EXPECT_EQ(container->themeHostingView().blobSide(), 1200);
    EXPECT_EQ(container->themeHostingView().blurRadius(), 90);
    // The hairline runs 2 points inside the container on each side: 719 − 4 = 715 and 875 − 4 =
    // 871.
    EXPECT_EQ(container->hairlinePath().boundingRect(), QRectF(2, 2, 715, 871));
    SplitPreviewContainerView::resizePanelContent(*content, QSizeF(500, 300));
    // The margin stays the same after a resize, 500 − 32 = 468 and 300 − 32 = 268; only the
    // rectangle changes.
    EXPECT_EQ(container->geometry(), QRect(16, 16, 468, 268));

    EXPECT_EQ(container->borderColor(), QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(container->hairlineColor(), DynamicColor::quaternaryLabel().dark());
    // Changes the scheme and the accent together, so the border and the hairline each have to pick
    // up a new value on the same open view.
    sim.setAppearance(screens::Appearance::light, QColor(0x34, 0xC7, 0x59));
    env.settle();
    EXPECT_EQ(container->borderColor(), QColor(0x34, 0xC7, 0x59));
    EXPECT_EQ(container->hairlineColor(), DynamicColor::quaternaryLabel().light());

    // Drawn: the accent border at the edge, the shadow outside it, nothing in the far corner.
    const QImage image = picture(QSizeF(500, 300), [&](QPainter& p) { content->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); });
    EXPECT_TRUE(near(at(image, QPointF(250, 17)), QColor(0x34, 0xC7, 0x59), 20));
    EXPECT_GT(at(image, QPointF(250, 12)).alpha(), 0);
    EXPECT_EQ(at(image, QPointF(0.5, 0.5)).alpha(), 0);
}

} // namespace
} // namespace velmor::test
