/*
 * Checks the dialog button look at two levels. The plain tests build a DialogButtonBody from a
 * style and compare its colours, size and opacity as values. The fixture tests render a real
 * DialogButton to an image and probe single pixels, so they also cover how style, widget state and
 * system accent come together when drawing. The value tests pass the accent in by hand, while the
 * pixel tests set it on the simulated system and settle before they draw.
 */
#include "ui-kit/DialogButton.h"

#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include "support/SimEnvironment.h"
#include "ui-kit/KitRendering.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using screens::Appearance;

// Goes straight into fillColor, so the value tests need no accent from the simulated system.
const QColor kAccent(0, 122, 255);

DialogButtonBody bodyOf(DialogButtonRole role, bool enabled = true, bool pressed = false)
{
    // The size test measures this same string, so a change of text here has to be made there too.
    return DialogButtonStyle{role}.makeBody({QStringLiteral("确定"), pressed}, enabled);
}

TEST(DialogButtonStyle, PrimaryIsWhiteOnTheAccentAndSecondaryIsLabelOnATintWithAHairline)
{
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(screens::rawValue(appearance).toStdString());
        const QColor label = DynamicColor::label().resolved(appearance);

        const DialogButtonBody primary = bodyOf(DialogButtonRole::primary);
        EXPECT_EQ(primary.textColor(appearance), QColor(Qt::white));
        EXPECT_EQ(primary.fillColor(appearance, kAccent), kAccent);
        // With alpha 0 the border's colour has no effect, so only the alpha is compared.
        EXPECT_EQ(primary.borderColor(appearance).alpha(), 0);

        const DialogButtonBody secondary = bodyOf(DialogButtonRole::secondary);
        EXPECT_EQ(secondary.textColor(appearance), label);
        const QColor fill = secondary.fillColor(appearance, kAccent);
        // rgb() reports the colour as opaque, so this compares hue only and leaves the alpha to
        // the next check.
        EXPECT_EQ(fill.rgb(), label.rgb());
        // The tint scales the label's own alpha instead of replacing it: a label at 0.85 would
        // give 0.85 * 0.06 = 0.051. The tolerance absorbs the rounding of QColor's integer
        // channels.
        EXPECT_NEAR(fill.alphaF(), label.alphaF() * 0.06, 1e-3);
        const QColor border = secondary.borderColor(appearance);
        EXPECT_EQ(border.rgb(), label.rgb());
        EXPECT_NEAR(border.alphaF(), label.alphaF() * 0.12, 1e-3);
    }
}

TEST(DialogButtonStyle, BothRolesHaveOneSizeFromThePaddedLabelInTheKitFont)
{
    // Font metrics need a Qt application object, and this plain TEST has no fixture to create one.
    test::ensureQtApplication();
    EXPECT_EQ(DialogButtonBody::font(), appFont(13, QFont::Medium));
    const QFontMetricsF metrics(DialogButtonBody::font());
    const DialogButtonBody primary = bodyOf(DialogButtonRole::primary);
    EXPECT_EQ(primary.size(), bodyOf(DialogButtonRole::secondary).size());
    // Text is rounded up to whole units before the padding is added: an advance of 26.3 gives 27 +
    // 32 = 59.
    EXPECT_EQ(primary.size(), QSizeF(std::ceil(metrics.horizontalAdvance(QStringLiteral("确定"))) + 32,
                                     std::ceil(metrics.height()) + 12));
    EXPECT_EQ(DialogButtonBody::kCornerRadius, 6);
}

TEST(DialogButtonStyle, DisabledAndPressedOpacitiesMultiply)
{
    struct Case {
        bool enabled, pressed;
        double opacity;
    };
    // The last row is the product of the two before it: 0.5 disabled times 0.8 pressed is 0.4.
    const Case cases[] = {{true, false, 1.0}, {true, true, 0.8}, {false, false, 0.5}, {false, true, 0.4}};
    for (const Case& c : cases) {
        for (DialogButtonRole role : {DialogButtonRole::primary, DialogButtonRole::secondary}) {
            SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " pressed " << c.pressed);
            EXPECT_DOUBLE_EQ(bodyOf(role, c.enabled, c.pressed).opacity(), c.opacity);
        }
    }
}

class DialogButtonTest : public test::SimTest {};

// The first pixel, scanning the label's middle line, that is drawn in the text colour.
std::optional<QPoint> textPixel(const QImage& image, const QColor& text)
{
    const int y = image.height() / 2;
    // Only the middle half of the width is scanned, columns 15 to 44 of a 60 pixel image, which
    // keeps the border and outer padding out.
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
        // The tolerance of 8 accepts a pixel almost fully covered by a glyph and passes over the
        // blended ones at its edges.
        if (test::channelDistance(image.pixelColor(x, y), text) <= 8) return QPoint(x, y);
    }
    return std::nullopt;
}

TEST_F(DialogButtonTest, PressingDimsTextAndFillAlikeAndReleasingRestoresThem)
{
    sim.setAppearance(Appearance::light, QColor(200, 40, 40));
    env.settle();
    DialogButton button(QStringLiteral("确定"), DialogButtonStyle{DialogButtonRole::primary});
    const QSize size = button.sizeHint();
    // Left of the text inside the padding, and at half height so that the rounded corners don't
    // reach it.
    const QPoint padding(4, size.height() / 2);

    const QImage normal = test::renderView(button, size);
    EXPECT_LE(test::channelDistance(normal.pixelColor(padding), QColor(200, 40, 40)), 1);
    const std::optional<QPoint> text = textPixel(normal, Qt::white);
    // Stops the test here, because the position is dereferenced further down.
    ASSERT_TRUE(text);

    button.setDown(true);
    EXPECT_TRUE(button.body().isPressed);
    const QImage pressed = test::renderView(button, size);
    // 204 is 80 % of 255, the pressed opacity as an alpha.
    EXPECT_LE(test::channelDistance(pressed.pixelColor(padding), QColor(200, 40, 40, 204)), 1);
    // Drawn as one layer: the text stays white at 80 %, the fill does not show through it.
    QColor dimmedText = normal.pixelColor(*text);
    // Starts from the pixel as drawn, not from pure white, since textPixel may return one that is
    // up to 8 off.
    dimmedText.setAlpha(204);
    EXPECT_LE(test::channelDistance(pressed.pixelColor(*text), dimmedText), 2);

    button.setDown(false);
    EXPECT_EQ(test::renderView(button, size), normal);
}

TEST_F(DialogButtonTest, ADisabledButtonOfEitherRoleIsDrawnAtHalfOpacity)
{
    for (DialogButtonRole role : {DialogButtonRole::primary, DialogButtonRole::secondary}) {
        DialogButton button(QStringLiteral("取消"), DialogButtonStyle{role});
        const QSize size = button.sizeHint();
        const QColor enabled = test::renderView(button, size).pixelColor(4, size.height() / 2);
        button.setEnabled(false);
        EXPECT_FALSE(button.body().isEnabled);
        const QColor disabled = test::renderView(button, size).pixelColor(4, size.height() / 2);
        // Measured against the enabled alpha because the secondary fill is itself translucent: 13
        // would halve to 6.5, and an integer channel can only hold 6 or 7.
        EXPECT_NEAR(disabled.alpha(), enabled.alpha() * 0.5, 1.5);
        EXPECT_LE(test::channelDistance(QColor(disabled.rgb()), QColor(enabled.rgb())), 2);
    }
}

TEST_F(DialogButtonTest, FollowsTheAccentColourAndTheAppearanceItDrawsIn)
{
    DialogButton primary(QStringLiteral("确定"), DialogButtonStyle{DialogButtonRole::primary});
    DialogButton secondary(QStringLiteral("取消"), DialogButtonStyle{DialogButtonRole::secondary});
    EXPECT_EQ(primary.sizeHint().height(), secondary.sizeHint().height());
    const QPoint padding(4, primary.sizeHint().height() / 2);

    // Both buttons exist already, so the new colours can show up only if they are looked up after
    // construction.
    sim.setAppearance(Appearance::dark, QColor(30, 160, 60));
    env.settle();
    EXPECT_LE(test::channelDistance(test::renderView(primary, primary.sizeHint()).pixelColor(padding), QColor(30, 160, 60)), 1);

    const std::optional<QPoint> darkText =
        textPixel(test::renderView(secondary, secondary.sizeHint()), DynamicColor::label().resolved(Appearance::dark));
    EXPECT_TRUE(darkText);
    // A forced appearance wins over the system's.
    setForcedAppearance(secondary, Appearance::light);
    // The system is still dark here, so text in the light label colour can come only from the
    // forced appearance.
    const std::optional<QPoint> lightText =
        textPixel(test::renderView(secondary, secondary.sizeHint()), DynamicColor::label().resolved(Appearance::light));
    EXPECT_TRUE(lightText);
}

} // namespace
} // namespace velmor
