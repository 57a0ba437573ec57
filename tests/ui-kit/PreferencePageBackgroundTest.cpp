/*
 * Checks the backdrop of the preference pages: the glass or blob form it picks, the aurora blobs,
 * and the feather along its edges. The stored theme text decides the form, and the appearance then
 * decides the tint of the glass or the opacity of the blobs. The fixture sets both, and the tests
 * keep one view alive through several changes to see that it follows them. Geometry is checked
 * through static functions that need no widget, and painting by sampled pixels.
 */
#include "ui-kit/PreferencePageBackground.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/GlassTintView.h"
#include "ui-kit/KitRendering.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PreferenceEdgeFeather.h"
#include "ui-kit/TintAwareVisualEffectView.h"
#include "ui-kit/ViewAppearance.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using screens::Appearance;

class PageBackdropTest : public test::SimTest {
protected:
    void store(const QString& raw) { defaults::set(kPanelBackgroundKey, platform::Value(raw)); }
    void appearance(Appearance a)
    {
        // The simulated system changes first and settle() then lets the change arrive, so a test
        // can read the views straight after.
        sim.setAppearance(a);
        env.settle();
    }
    static QColor tintOf(const PreferencePageBackground& page)
    {
        // Call this only while the page is in its glass form; under blobs glass() is null and
        // would be dereferenced.
        return qobject_cast<GlassTintView*>(page.glass()->tintView.data())->backgroundColor();
    }
};

TEST(AuroraBlobs, TheLayerIn1000By600PlacesSizesAndFadesTheThreeBlobs)
{
    const std::vector<QColor> colors = PanelThemes::gradientColors(PanelTheme::aurora);
    for (const auto& [scheme, opacity] : {std::pair{Appearance::dark, 0.24}, std::pair{Appearance::light, 0.46}}) {
        const std::vector<AuroraBlobs::Blob> blobs =
            AuroraBlobs::blobLayer(colors, QSizeF(1000, 600), 880, AuroraBlobs::Anchors{}, scheme);
        ASSERT_EQ(blobs.size(), 3u);
        // Centres scale with the layer: 820 is 0.82 of 1000 and 432 is 0.72 of 600. The third, at
        // 1.05 of the height, lies below the layer's bottom edge.
        const QPointF centres[] = {{820, 0}, {50, 432}, {780, 630}};
        // Sides scale with the blob side of 880 and not with the layer: factors of 1.02, 0.98 and
        // 1 give these three.
        const double sides[] = {897.6, 862.4, 880};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(blobs[i].center.x(), centres[i].x(), 1e-9);
            EXPECT_NEAR(blobs[i].center.y(), centres[i].y(), 1e-9);
            EXPECT_NEAR(blobs[i].side, sides[i], 1e-9);
            // All three share one radius, 0.51 × 880, which is half the largest side.
            EXPECT_NEAR(blobs[i].gradientRadius, 448.8, 1e-9);
            EXPECT_EQ(blobs[i].color.rgb(), colors[i].rgb());
            EXPECT_NEAR(blobs[i].color.alphaF(), opacity, 1e-4);
        }
    }
    // Fewer colours, fewer blobs.
    EXPECT_EQ(AuroraBlobs::blobLayer({colors[0]}, QSizeF(100, 100), 880, {}, Appearance::dark).size(), 1u);
}

TEST_F(PageBackdropTest, AColourThemeIsTheWindowBackgroundUnderBlobsAndNoneOrUnknownIsTintedGlass)
{
    const std::pair<const char*, PreferencePageBackground::Form> cases[] = {
        {"aurora", PreferencePageBackground::Form::blobs},   {"midnight", PreferencePageBackground::Form::blobs},
        {"sunset", PreferencePageBackground::Form::blobs},   {"none", PreferencePageBackground::Form::glass},
        {"Aurora", PreferencePageBackground::Form::glass},   {"", PreferencePageBackground::Form::glass},
    };
    // Matching is exact here too: "Aurora" and empty text are unknown and give glass, whereas a
    // missing value gives sunset's blobs.
    for (const auto& [raw, form] : cases) EXPECT_EQ(PreferencePageBackground::form(QString::fromUtf8(raw)), form) << raw;

    // Nothing stored is sunset: blobs, over the opaque window colour.
    appearance(Appearance::light);
    PreferencePageBackground page;
    EXPECT_EQ(page.currentForm(), PreferencePageBackground::Form::blobs);
    ASSERT_NE(page.blobs(), nullptr);
    EXPECT_EQ(page.blobs()->blobSide(), 880);
    EXPECT_EQ(page.blobs()->blurRadius(), 90);
    EXPECT_EQ(page.blobs()->anchors(), AuroraBlobs::Anchors{});
    // The blobs keep their side of 880 on this larger page, which leaves bare window colour
    // between them.
    const QImage picture = test::renderView(page, QSize(2000, 1200));
    const QColor window = DynamicColor::windowBackground().resolved(Appearance::light);
    EXPECT_EQ(picture.pixelColor(1000, 600).alpha(), 255);
    // Far from every blob only the window colour shows; near the first blob's centre its colour does.
    EXPECT_LE(test::channelDistance(picture.pixelColor(700, 0), window), 3);
    // The first blob's centre is at 0.82 × 2000 = 1640 on the top edge. The point at 700 is 940
    // away from it, well past the radius of 448.8.
    EXPECT_GT(test::channelDistance(picture.pixelColor(1640, 2), window), 10);

    // The same page now swaps its form, and the accessor of the form it left must return null.
    store(QStringLiteral("none"));
    EXPECT_EQ(page.currentForm(), PreferencePageBackground::Form::glass);
    EXPECT_EQ(page.blobs(), nullptr);
    ASSERT_NE(page.glass(), nullptr);
    EXPECT_EQ(page.glass()->material, screens::VisualEffectMaterial::hudWindow);
    EXPECT_FALSE(page.glass()->isEmphasized);
    EXPECT_FALSE(page.glass()->cornerRadius);
    EXPECT_EQ(page.glass()->geometry(), page.rect());
    EXPECT_EQ(tintOf(page), QColor::fromRgbF(1, 1, 1, 0.45f));
    appearance(Appearance::dark);
    // The page stays in its glass form through the appearance change, and the tint goes from white
    // at 45 % to black at 15 %.
    EXPECT_EQ(tintOf(page), QColor::fromRgbF(0, 0, 0, 0.15f));

    store(QStringLiteral("midnight"));
    EXPECT_EQ(page.currentForm(), PreferencePageBackground::Form::blobs);
    EXPECT_EQ(page.glass(), nullptr);
    // No resize follows the swap, so the new blobs must take the page's size when they are made.
    EXPECT_EQ(page.blobs()->geometry(), page.rect());
}

TEST_F(PageBackdropTest, ThemeAndAppearanceChangesRedrawTheBlobsAtOnce)
{
    store(QStringLiteral("aurora"));
    appearance(Appearance::dark);
    AuroraBlobs blobs(880, 90);
    blobs.resize(1000, 600);
    ASSERT_EQ(blobs.currentBlobs().size(), 3u);
    EXPECT_NEAR(blobs.currentBlobs()[0].color.alphaF(), 0.24, 1e-4);
    // Held by value, so it stays as it was when the view later draws a new picture.
    const QImage dark = blobs.picture(1);

    appearance(Appearance::light);
    EXPECT_NEAR(blobs.currentBlobs()[0].color.alphaF(), 0.46, 1e-4);
    const QImage light = blobs.picture(1);
    // Close to the first blob's centre at (820, 0), where the higher light opacity shows most.
    EXPECT_GT(light.pixelColor(820, 5).alpha(), dark.pixelColor(820, 5).alpha());

    store(QStringLiteral("sunset"));
    EXPECT_EQ(blobs.currentBlobs()[0].color.rgb(), PanelThemes::gradientColors(PanelTheme::sunset)[0].rgb());
    EXPECT_NE(blobs.picture(1), light);
    // The same theme, appearance and size give the kept picture back.
    EXPECT_EQ(blobs.picture(1).cacheKey(), blobs.picture(1).cacheKey());
}

TEST_F(PageBackdropTest, BlobsWithNoneOrAnUnknownThemeDrawNothingAndTakeNoClicks)
{
    QWidget popup;
    popup.resize(300, 200);
    auto* button = new QWidget(&popup);
    button->setGeometry(10, 10, 50, 20);
    auto* blobs = new AuroraBlobs(320, 40, &popup);
    blobs->setGeometry(popup.rect());
    blobs->raise();
    // Checked before anything is stored, while the default sunset still gives the raised view
    // blobs to draw over the button.
    EXPECT_EQ(popup.childAt(QPoint(20, 20)), button);

    for (const char* raw : {"none", "Midnight"}) {
        SCOPED_TRACE(raw);
        store(QString::fromUtf8(raw));
        EXPECT_TRUE(blobs->currentBlobs().empty());
        // With no blobs the result is a null image, not a transparent one of the view's size.
        EXPECT_TRUE(blobs->picture(2).isNull());
        const QImage picture = test::renderView(*blobs, QSize(300, 200));
        // The second point is 0.82 × 300, the centre of the first blob, where any leftover colour
        // would be strongest.
        for (QPoint p : {QPoint(0, 0), QPoint(246, 0), QPoint(150, 100)}) EXPECT_EQ(picture.pixelColor(p).alpha(), 0);
    }
}

TEST_F(PageBackdropTest, TheFeatherDrawsTwoBandsAtItsEdgesAndPassesClicks)
{
    const PreferenceEdgeFeather::Band top = PreferenceEdgeFeather::edgeBand(PreferenceEdgeFeather::Edge::top, {300, 400}, 50);
    const PreferenceEdgeFeather::Band bottom =
        PreferenceEdgeFeather::edgeBand(PreferenceEdgeFeather::Edge::bottom, {300, 400}, 50);
    EXPECT_EQ(top.frame, QRectF(0, 0, 300, 50));
    EXPECT_EQ(bottom.frame, QRectF(0, 350, 300, 50));
    // Mask stops run from top to bottom in both bands, so the opaque end is first in the top band
    // and last in the bottom one: full at the page's edge, clear towards the middle.
    EXPECT_EQ(top.mask.front().second.alpha(), 255);
    EXPECT_EQ(top.mask.back().second.alpha(), 0);
    EXPECT_EQ(bottom.mask.front().second.alpha(), 0);
    EXPECT_EQ(bottom.mask.back().second.alpha(), 255);
    // A page shorter than a band gets a band as tall as the page.
    EXPECT_EQ(PreferenceEdgeFeather::edgeBand(PreferenceEdgeFeather::Edge::bottom, {300, 30}, 50).frame, QRectF(0, 0, 300, 30));

    QWidget page;
    page.resize(300, 400);
    auto* content = new QWidget(&page);
    content->setGeometry(page.rect());
    auto* feather = new PreferenceEdgeFeather(50, &page);
    feather->setGeometry(page.rect());
    // One point in each band and one between them; the feather lies over the content at all three.
    for (QPoint p : {QPoint(150, 5), QPoint(150, 200), QPoint(150, 395)}) EXPECT_EQ(page.childAt(p), content);

    setForcedAppearance(*feather, Appearance::light);
    const QImage picture = test::renderView(*feather, QSize(300, 400));
    const int material = PreferenceEdgeFeather::ultraThinMaterial(Appearance::light).alpha();
    // At the outer edge the mask is full, so the pixel has nearly the material's own alpha; the
    // fade has barely begun there.
    EXPECT_NEAR(picture.pixelColor(150, 0).alpha(), material, 4);
    EXPECT_NEAR(picture.pixelColor(150, 399).alpha(), material, 4);
    // Just past the 50 high band, where nothing may be drawn.
    EXPECT_EQ(picture.pixelColor(150, 51).alpha(), 0);
    EXPECT_EQ(picture.pixelColor(150, 200).alpha(), 0);
    EXPECT_LT(picture.pixelColor(150, 25).alpha(), picture.pixelColor(150, 5).alpha());
}

} // namespace
} // namespace velmor
