/*
 * Checks the conversion between colours and hue, saturation and brightness, the arithmetic that
 * maps positions in the spectrum field and hue slider to colours, and both widgets working on one
 * draft. The arithmetic is static and takes the size as an argument, so it is tested without
 * widgets. In the bound tests a mouse event makes a control write through the binding, whose
 * setter stores the draft and then notifies both controls.
 */
#include "ui-kit/ClipboardColorSpectrumField.h"
#include "ui-kit/ClipboardHueSlider.h"
#include "ui-kit/HSBAColor.h"

#include "support/SimEnvironment.h"
#include "ui-kit/ColorText.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace velmor {

using test::hex;
using test::hexOf;

// Has to stand in the namespace of HSBAColor and outside the unnamed one: GoogleTest finds it by
// argument-dependent lookup, which would not look in there.
void PrintTo(const HSBAColor& c, std::ostream* os)
{
    *os << "{h " << c.hue << ", s " << c.saturation << ", b " << c.brightness << "}";
}

namespace {

// The tolerance is slightly more than half an 8-bit step (1/510, about 0.00196). Hue is compared
// as a plain number, so 0 and 1 count as far apart although both are red.
void expectNear(const HSBAColor& actual, const HSBAColor& expected)
{
    SCOPED_TRACE(::testing::PrintToString(actual));
    EXPECT_NEAR(actual.hue, expected.hue, 0.002);
    EXPECT_NEAR(actual.saturation, expected.saturation, 0.002);
    EXPECT_NEAR(actual.brightness, expected.brightness, 0.002);
}

TEST(HSBAColorTest, ReadsTheSRGBComponentsWithoutOpacity)
{
    struct Case {
        const char* what;
        Color color;
        HSBAColor expected;
    };
    // For the orange, green is 128/255 = 0.502, which puts the hue at about 0.502 * 60 = 30.1
    // degrees, within the tolerance of the 30.2 given. A colour with no sRGB form reads as full
    // red, not as a grey.
    const Case cases[] = {
        {"red", hex("#FF0000"), {0, 1, 1}},
        {"green", hex("#00FF00"), {1.0 / 3, 1, 1}},
        {"half-dark blue", hex("#000080"), {2.0 / 3, 1, 128 / 255.0}},
        {"orange, half transparent", hex("#FF800080"), {30.2 / 360, 1, 1}},
        {"grey: no hue", hex("#808080"), {0, 0, 128 / 255.0}},
        {"white", hex("#FFFFFF"), {0, 0, 1}},
        {"black", hex("#000000"), {0, 0, 0}},
        {"no sRGB form", Color(), {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNear(HSBAColor(c.color), c.expected);
    }
    // Exact, where the loop above allows a tolerance.
    EXPECT_EQ(HSBAColor(Color()), HSBAColor(0, 1, 1));
}

TEST(HSBAColorTest, BuildsOpaqueColoursThatReadBackTheSame)
{
    // All have some saturation and brightness; a grey or black would lose its hue on the way back.
    for (const HSBAColor& hsb : {HSBAColor(0.1, 0.8, 0.9), HSBAColor(0.55, 0.4, 0.6), HSBAColor(0.95, 1, 0.3)}) {
        const Color color = hsb.color();
        EXPECT_EQ(color.srgbComponents()->opacity, 1);
        expectNear(HSBAColor(color), hsb);
    }
    EXPECT_EQ(hexOf(HSBAColor(1, 1, 1).color()), QStringLiteral("#FF0000")); // hue 1 is red again
    // Hue -0.5 becomes 0, giving red; wrapping round would have given 0.5, cyan.
    EXPECT_EQ(hexOf(HSBAColor(-0.5, 2, 1.5).color()), QStringLiteral("#FF0000")); // clamped
}

TEST(ClipboardColorSpectrumFieldTest, PositionsAndDragsMapToSaturationAndBrightnessClamped)
{
    const QSizeF field(212, 110);
    const HSBAColor blue(2.0 / 3, 0.5, 0.25);
    // x = 0.5 * 212 = 106 and y = (1 - 0.25) * 110 = 82.5.
    EXPECT_EQ(ClipboardColorSpectrumField::indicatorCenter(blue, field), QPointF(106, 82.5));
    EXPECT_EQ(ClipboardColorSpectrumField::indicatorCenter(HSBAColor(0, 1, 1), field), QPointF(212, 0));

    struct Case {
        const char* what;
        QPointF at;
        const char* hex;
    };
    // Only the hue of the given blue is used. In the middle both values are 0.5, so blue is 0x80
    // and the other channels are half of that, 0x40.
    const Case cases[] = {
        {"top trailing corner: full saturation and brightness at the hue", {212, 0}, "#0000FF"},
        {"beyond the top trailing corner: clamped", {400, -50}, "#0000FF"},
        {"leading edge: no saturation", {0, 0}, "#FFFFFF"},
        {"bottom: black whatever the hue", {150, 110}, "#000000"},
        {"below the field: black", {-20, 500}, "#000000"},
        {"the middle", {106, 55}, "#404080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hexOf(ClipboardColorSpectrumField::dragColor(blue, c.at, field)), QString::fromLatin1(c.hex));
    }
    // A field of no size divides by one.
    EXPECT_EQ(hexOf(ClipboardColorSpectrumField::dragColor(blue, {0.25, 0.75}, QSizeF(0, 0))), QStringLiteral("#303040"));
}

TEST(ClipboardHueSliderTest, TheThumbSitsAtTheHueAndADragKeepsSaturationAndBrightness)
{
    EXPECT_DOUBLE_EQ(ClipboardHueSlider::thumbOffset(hex("#FF0000"), 212), 0);
    // The thumb travels the width less 14, here 198.
    EXPECT_NEAR(ClipboardHueSlider::thumbOffset(hex("#00FFFF"), 212), 0.5 * 198, 0.01);
    EXPECT_DOUBLE_EQ(ClipboardHueSlider::thumbOffset(hex("#808080"), 212), 0); // grey: the leading end
    EXPECT_DOUBLE_EQ(ClipboardHueSlider::thumbOffset(Color(), 212), 0);         // no sRGB form: hue 0
    // 10 - 14 would be negative, so the travel is held at 1 and half of it is 0.5.
    EXPECT_NEAR(ClipboardHueSlider::thumbOffset(hex("#00FFFF"), 10), 0.5, 0.01); // narrower than the thumb

    const Color muted = HSBAColor(0, 0.5, 0.8).color();
    // A drag divides by the full width, 106 / 212 = 0.5, not by the thumb's shorter travel.
    expectNear(HSBAColor(ClipboardHueSlider::dragColor(muted, 106, 212)), HSBAColor(0.5, 0.5, 0.8));
    expectNear(HSBAColor(ClipboardHueSlider::dragColor(muted, 500, 212)), HSBAColor(0, 0.5, 0.8)); // x > w: hue 1, red
    // A grey stays the same grey.
    EXPECT_EQ(hexOf(ClipboardHueSlider::dragColor(hex("#808080"), 80, 212)), QStringLiteral("#808080"));
    // A translucent colour becomes opaque.
    EXPECT_EQ(hexOf(ClipboardHueSlider::dragColor(hex("#FF000080"), 0, 212)), QStringLiteral("#FF0000"));
}

// The two controls bound to one draft, as the picker binds them; the field's state follows every
// change of the draft.
class BoundControlsTest : public ::testing::Test {
protected:
    test::SimEnvironment env;
    // Hue 220 degrees, and translucent so that the first drag can be seen to drop the opacity.
    Color draft = hex("#3366CC80");
    // The binding is declared before the controls because they are built from it, so its setter
    // reaches them through these pointers. They are null until SetUp(), and the draft must not be
    // set through the binding before that.
    ClipboardColorSpectrumField* fieldPtr = nullptr;
    ClipboardHueSlider* sliderPtr = nullptr;
    ColorBinding binding{[this] { return draft; },
                         [this](const Color& c) {
                             // Stored first, so a control that reads the binding while being
                             // notified gets the new colour.
                             draft = c;
                             fieldPtr->boundColorChanged();
                             sliderPtr->boundColorChanged();
                         }};
    ClipboardColorSpectrumField field{binding, HSBAColor(draft)};
    ClipboardHueSlider slider{binding};

    void SetUp() override
    {
        fieldPtr = &field;
        sliderPtr = &slider;
        field.resize(212, 110);
        slider.resize(212, 14);
    }
    static void press(QWidget& w, QPointF at)
    {
        QMouseEvent down(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &down);
    }
    // A move has no button that caused it, only the held one; the event carries them separately.
    static void drag(QWidget& w, QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &move);
    }
};

TEST_F(BoundControlsTest, TheFirstDragDropsTheOpacityAndAGreyTurnsTheFieldsBaseHueRed)
{
    press(field, {106, 0});
    EXPECT_EQ(draft.srgbComponents()->opacity, 1);
    // Halfway across at the top: saturation 0.5, brightness 1, and the draft's hue of 220 degrees
    // kept.
    expectNear(field.hsba(), HSBAColor(220 / 360.0, 0.5, 1));

    drag(field, {0, 30}); // the leading edge: a grey, whose hue reads as red
    EXPECT_NEAR(field.hsba().saturation, 0, 1e-9);
    EXPECT_EQ(field.hsba().hue, 0);
    // The same corner would give a full blue had the hue survived the grey.
    drag(field, {212, 0});
    EXPECT_EQ(hexOf(draft), QStringLiteral("#FF0000"));

    press(slider, {106, 7}); // the slider can change the red's hue again
    expectNear(HSBAColor(draft), HSBAColor(0.5, 1, 1));
    // The field was not touched; it follows through the binding's setter.
    expectNear(field.hsba(), HSBAColor(0.5, 1, 1));
}

} // namespace
} // namespace velmor
