/*
 * Checks the frosted glass background as a value that makes a view and later updates it. A test
 * sets fields on FrostedGlassBackground, calls makeView, and reads the resulting glass and its
 * tint view. After that, updateView carries changed fields into the same glass, while system
 * appearance changes reach it without any call on the value. The corner test alone compares
 * rendered pixels; the others read the state of the views.
 */
#include "ui-kit/FrostedGlassBackground.h"

#include "support/SimEnvironment.h"
#include "ui-kit/EmptyView.h"
#include "ui-kit/KitRendering.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using screens::Appearance;

// Content with a size of its own that fills what it is given in one colour.
struct Swatch {
    QColor color = Qt::red;
    // The size test relies on these numbers for the dimensions that a proposal leaves open.
    QSizeF ideal{120, 48};
    void paint(QPainter& painter, QSizeF size) const { painter.fillRect(QRectF(QPointF(0, 0), size), color); }
    QSizeF idealSize() const { return ideal; }
    bool operator==(const Swatch&) const = default;
};

// Gives null when the tint view is of another class.
GlassTintView* tintOf(const TintAwareVisualEffectView& glass) { return qobject_cast<GlassTintView*>(glass.tintView.data()); }

class FrostedGlassTest : public test::SimTest {
protected:
    void appearance(Appearance a)
    {
        sim.setAppearance(a);
        // The change has to be delivered before the caller looks at the glass, so each switch
        // settles before returning.
        env.settle();
    }
};

TEST_F(FrostedGlassTest, TheDefaultVeilFollowsTheSystemAppearanceByItself)
{
    appearance(Appearance::dark);
    // The value is a temporary that is gone after this statement, so the glass must follow later
    // switches with what it holds itself. The caller owns the returned view.
    std::unique_ptr<TintAwareVisualEffectView> glass(FrostedGlassBackground<EmptyView>{}.makeView());
    EXPECT_EQ(glass->material, screens::VisualEffectMaterial::hudWindow);
    EXPECT_EQ(glass->blendingMode, screens::VisualEffectBlendingMode::behindWindow);
    EXPECT_EQ(glass->state, screens::VisualEffectState::active);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.25f));

    appearance(Appearance::light);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor::fromRgbF(1, 1, 1, 0.8f));
}

TEST_F(FrostedGlassTest, AForcedAppearanceHoldsTheVeilWhateverTheSystemDoes)
{
    appearance(Appearance::light);
    FrostedGlassBackground<EmptyView> value;
    value.appearanceName = Appearance::dark;
    std::unique_ptr<TintAwareVisualEffectView> glass(value.makeView());
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.25f));
    // Two real switches, ending in light: had the forced appearance been dropped, the veil would
    // now be the white one.
    appearance(Appearance::dark);
    appearance(Appearance::light);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.25f));
    EXPECT_EQ(glass->effectiveAppearance(), Appearance::dark);
}

TEST_F(FrostedGlassTest, ADynamicTintResolvesForTheGlassAppearanceAndChangesWithIt)
{
    const DynamicColor tint(QColor(10, 20, 200, 100), QColor(200, 120, 10, 60));
    appearance(Appearance::dark);
    FrostedGlassBackground<EmptyView> value;
    value.tint = tint;
    std::unique_ptr<TintAwareVisualEffectView> glass(value.makeView());
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), tint.dark());
    appearance(Appearance::light);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), tint.light());
    // The value holds no appearance of its own here, so the colour is resolved from the glass
    // passed in.
    EXPECT_EQ(value.resolvedTintColor(*glass), tint.light());
}

// The tint the glass was given last is the one an appearance change resolves again, not the one it
// was created with.
TEST_F(FrostedGlassTest, AnAppearanceChangeResolvesTheTintOfTheLatestUpdate)
{
    appearance(Appearance::light);
    FrostedGlassBackground<EmptyView> value;
    // The light colour comes first and the dark one second.
    value.tint = DynamicColor(QColor(255, 0, 0, 90), QColor(128, 0, 0, 90));
    std::unique_ptr<TintAwareVisualEffectView> glass(value.makeView());

    // Blue replaces red in both appearances, so any red after the switch to dark would be the tint
    // left over from makeView.
    value.tint = DynamicColor(QColor(0, 0, 255, 90), QColor(0, 0, 128, 90));
    value.updateView(*glass);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor(0, 0, 255, 90));

    appearance(Appearance::dark);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor(0, 0, 128, 90));

    // Back to the default veil: the system switching follows that too.
    value.tint.reset();
    // This update happens while the system is dark, so the white veil checked below also needs the
    // later switch to be followed.
    value.updateView(*glass);
    appearance(Appearance::light);
    EXPECT_EQ(tintOf(*glass)->backgroundColor(), QColor::fromRgbF(1, 1, 1, 0.8f));
}

TEST_F(FrostedGlassTest, ACornerRadiusClipsContentAndTintAndNoneLeavesSquareCorners)
{
    FrostedGlassBackground<Swatch> value;
    // An opaque tint under half-transparent content gives alpha 255 wherever the glass draws, so
    // alpha alone tells a covered pixel from a clipped one.
    value.tint = DynamicColor(QColor(0, 255, 0, 255));
    value.content.color = QColor(255, 0, 0, 128);

    std::unique_ptr<TintAwareVisualEffectView> square(value.makeView());
    const QImage squarePicture = test::renderView(*square, QSize(100, 60));
    EXPECT_EQ(squarePicture.pixelColor(0, 0).alpha(), 255);
    EXPECT_EQ(squarePicture.pixelColor(99, 59).alpha(), 255);

    value.cornerRadius = 12;
    std::unique_ptr<TintAwareVisualEffectView> rounded(value.makeView());
    // At scale 2 the picture is 200 by 120 pixels and the radius of 12 spans 24 of them.
    const QImage roundedPicture = test::renderView(*rounded, QSize(100, 60), 2);
    // (3, 3) lies outside the arc too: its centre is about 29 pixels from the arc's centre at (24,
    // 24), beyond the radius of 24.
    for (QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119), QPoint(3, 3)})
        EXPECT_EQ(roundedPicture.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    // Inside, the content over the tint, exactly as without a radius.
    EXPECT_EQ(roundedPicture.pixelColor(100, 60), squarePicture.pixelColor(50, 30));
    // Column 100 is on the straight part of the top edge, between the two arcs, so the clip must
    // leave it whole.
    EXPECT_EQ(roundedPicture.pixelColor(100, 1).alpha(), 255);
}

TEST_F(FrostedGlassTest, AnUpdateReplacesTheContentInPlace)
{
    FrostedGlassBackground<Swatch> value;
    std::unique_ptr<TintAwareVisualEffectView> glass(value.makeView());
    // Both child views are remembered by address, so that the checks after the update can tell a
    // reused view from a rebuilt one.
    GlassTintView* tint = tintOf(*glass);
    auto* hosting = dynamic_cast<GlassHostingView<Swatch>*>(FrostedGlass::lastSubview(*glass));
    // The pointer is dereferenced after the update, so a wrong type has to stop the test here.
    ASSERT_TRUE(hosting);

    value.content.color = Qt::blue;
    value.material = screens::VisualEffectMaterial::popover;
    value.isEmphasized = true;
    value.updateView(*glass);
    EXPECT_EQ(tintOf(*glass), tint);
    EXPECT_EQ(FrostedGlass::lastSubview(*glass), hosting);
    EXPECT_EQ(hosting->rootView().color, QColor(Qt::blue));
    EXPECT_EQ(glass->material, screens::VisualEffectMaterial::popover);
    EXPECT_TRUE(glass->isEmphasized);
}

TEST_F(FrostedGlassTest, AProposalKeepsWhatItGivesAndTakesTheFittingSizeForTheRest)
{
    FrostedGlassBackground<Swatch> value;
    std::unique_ptr<TintAwareVisualEffectView> glass(value.makeView());
    EXPECT_EQ(value.sizeThatFits(300, std::nullopt, *glass), QSize(300, 48));
    // 20 is less than the content's ideal height of 48 and is still kept: a given dimension is not
    // raised to fit.
    EXPECT_EQ(value.sizeThatFits(std::nullopt, 20, *glass), QSize(120, 20));
    EXPECT_EQ(value.sizeThatFits(std::nullopt, std::nullopt, *glass), QSize(120, 48));
}

} // namespace
} // namespace velmor
