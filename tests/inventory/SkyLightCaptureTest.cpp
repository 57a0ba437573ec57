/*
 * Checks captured window pictures: the options sent to the window server, the resulting size and
 * the filter that made it. Captures of a simulated window are compared pixel by pixel with the
 * same picture rendered directly and passed through the expected filter. The scaling step is also
 * tested alone on that picture, and a failed capture has to give no image.
 */
#include "SkyLightTestWorld.h"

#include "platform/graphics/Lanczos.h"
#include "platform/graphics/Redraw.h"
#include "platform/sim/WindowRenderer.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using platform::Value;
using platform::ValueArray;

// Window 110: 800×500 points on a Retina display, so its capture is 1600×1000 pixels.
class SkyLightCaptureTest : public test::SkyLightTest {
protected:
    void SetUp() override
    {
        SkyLightTest::SetUp();
        sim.openWindow({.wid = 110, .pid = 501, .frame = {0, 25, 800, 500}, .spaces = {11}});
        env.settle();
    }
    // Rendered by the simulation without the layer under test, so it can serve as the expected
    // source. The size must be window 110's size in pixels, not in points.
    static QImage picture() { return sim::WindowRenderer::render(110, QSize(1600, 1000)); }
};

TEST_F(SkyLightCaptureTest, ScalesDownNeverUpWithTheStatedFilterForEachQuality)
{
    enum class How { unscaled, lanczos, highRedraw, mediumRedraw };
    struct Case {
        const char* name;
        int width, height;
        bool lightweight, exact;
        uint8_t quality;
        QSize size;
        // In these cases 0x80900 goes with quality 2 unless the capture is lightweight; the
        // lightweight one and the lower qualities use 0x80800.
        uint32_t options;
        // At quality 2 a size that keeps the aspect is made with Lanczos, and an exact size that
        // changes it with a high-quality redraw. Qualities 0 and 1 use a medium redraw.
        How how;
    };
    // One scale is taken from the larger ratio. 400×100 gives 0.25 and 0.1, so 0.25 wins and the
    // result is 400×250; 400×500 gives 0.25 and 0.5, so it is 800×500. A width of 4000 would be
    // 2.5 and is held at 1.
    const Case cases[] = {
        {"width 0: full size", 0, 0, false, false, 2, {1600, 1000}, 0x80900, How::unscaled},
        {"the larger ratio wins", 400, 100, false, false, 2, {400, 250}, 0x80900, How::lanczos},
        {"height asks for more", 400, 500, false, false, 2, {800, 500}, 0x80900, How::lanczos},
        {"never enlarged", 4000, 0, false, false, 2, {1600, 1000}, 0x80900, How::unscaled},
        {"exact size", 300, 300, false, true, 2, {300, 300}, 0x80900, How::highRedraw},
        {"exact without height keeps the aspect", 400, 0, false, true, 2, {400, 250}, 0x80900, How::lanczos},
        {"lightweight at the highest quality", 400, 0, true, false, 2, {400, 250}, 0x80800, How::lanczos},
        {"quality 1", 400, 0, false, false, 1, {400, 250}, 0x80800, How::mediumRedraw},
        {"quality 0, exact", 200, 200, false, true, 0, {200, 200}, 0x80800, How::mediumRedraw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that exactly one capture call is expected below.
        sim.recorder().clear();
        const std::optional<QImage> image =
            SkyLight::captureWindowImage(110, c.width, c.height, c.lightweight, c.exact, c.quality);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);

        const auto captures = sim.recorder().calls("windowserver", "hwCaptureWindowList");
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_EQ(captures[0].arg("options"), Value(c.options));
        EXPECT_EQ(captures[0].arg("wids"), Value(ValueArray{Value(110u)}));
        EXPECT_EQ(captures[0].queue, QStringLiteral("com.vorn.skyLight.cgs"));

        // One scale serves both axes because the Lanczos cases here keep the aspect: 400 / 1600
        // and 250 / 1000 are both 0.25.
        const double scale = double(c.size.width()) / 1600;
        QImage expected;
        switch (c.how) {
        case How::unscaled: expected = picture(); break;
        case How::lanczos: expected = graphics::lanczosResample(picture(), c.size, scale, scale); break;
        case How::highRedraw: expected = *graphics::redraw(picture(), c.size, graphics::Interpolation::high); break;
        case How::mediumRedraw: expected = *graphics::redraw(picture(), c.size, graphics::Interpolation::medium); break;
        }
        EXPECT_TRUE(*image == expected) << "the picture was not made the stated way";
    }
}

// A side the one scale lands within a pixel of is the side asked for, resampled over the source's
// whole side: a capture asked for at its card's size has that size, so its fit resamples nothing
// again. The floor of a scale worked out from a side can fall just short of that side (201 of 1600).
TEST_F(SkyLightCaptureTest, ASideWithinAPixelOfTheAskedOneIsExactlyThatSide)
{
    struct Case {
        const char* name;
        int width, height;
        QSize size;
        // The scales part where an asked height takes over: 401 of 1600 gives 250.625 rows, within
        // a pixel of 250, so y uses 250 / 1000. With height 0 no side is asked for, so 125.625 is
        // floored to 125 and y keeps 201 / 1600.
        double scaleX, scaleY;
    };
    const Case cases[] = {
        {"the scale's own side falls short of it", 201, 0, {201, 125}, 201.0 / 1600, 201.0 / 1600},
        {"the other side within a pixel", 401, 250, {401, 250}, 401.0 / 1600, 250.0 / 1000},
        {"the card's size", 224, 140, {224, 140}, 224.0 / 1600, 140.0 / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> image = SkyLight::scaledWindowImage(picture(), c.width, c.height, false, 2);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), c.size);
        EXPECT_TRUE(*image == graphics::lanczosResample(picture(), c.size, c.scaleX, c.scaleY));
    }
}

TEST_F(SkyLightCaptureTest, AWindowTheServerDoesNotCaptureGivesNone)
{
    EXPECT_FALSE(SkyLight::captureWindowImage(999, 400, 0, false, false, 2).has_value());
    // No answer and an empty list both mean there is no picture. Each fault is used up by the one
    // capture that meets it.
    for (const sim::FaultAnswer& answer : {sim::FaultAnswer::none(), sim::FaultAnswer::of(ValueArray{})}) {
        sim.faults().add({.service = "windowserver", .call = "hwCaptureWindowList", .answer = answer, .once = true});
        EXPECT_FALSE(SkyLight::captureWindowImage(110, 400, 0, false, false, 2).has_value());
    }
    // The same request works once the faults are spent, so the failures came from the answers and
    // not from the arguments.
    EXPECT_TRUE(SkyLight::captureWindowImage(110, 400, 0, false, false, 2).has_value());
}

} // namespace
} // namespace velmor
