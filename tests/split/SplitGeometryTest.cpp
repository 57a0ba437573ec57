/*
 * Checks the pure geometry behind splitting windows: which size a pointer position on the ring
 * selects, the frame that size produces, how scrolling scales it, where the ring panel and the
 * layout popup go, and which screen is used. No environment or fixture is needed, because each
 * result depends on the arguments alone. Points and rectangles are in screen coordinates with y
 * growing upwards, so an origin is a lower left corner. Most tests are tables whose expected
 * values can be recomputed by hand.
 */
#include "split/RadialSplitGeometry.h"
#include "split/SplitLayoutPopupPlacement.h"
#include "split/SplitScreenChoice.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace velmor::test {
namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using screens::Screen;

TEST(RadialSplitHitTest, TheBandHoldsTheSizesByQuarterAndDiagonalsGoClockwise)
{
    const ScreenPoint c{500, 500};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ScreenPoint at;
        std::optional<RadialSplitSize> size;
    };
    // Both edges of the band, 32 and 76 points from the centre, belong to it. A point on a
    // diagonal is at equal angles from two sectors and goes to the next one clockwise: (540, 540)
    // lies between above and right and takes right. Its distance is about 56.6, well inside the
    // band, so only the angle decides.
    const Case cases[] = {
        {"31.9 above: centre area", {500, 531.9}, std::nullopt},
        {"32 above", {500, 532}, RadialSplitSize::halfHeight},
        {"76 right", {576, 500}, RadialSplitSize::halfWidth},
        {"76.1 right: outside", {576.1, 500}, std::nullopt},
        {"below", {500, 450}, RadialSplitSize::quarter},
        {"left", {450, 500}, RadialSplitSize::full},
        {"upper right diagonal", {540, 540}, RadialSplitSize::halfWidth},
        {"lower right diagonal", {540, 460}, RadialSplitSize::quarter},
        {"lower left diagonal", {460, 460}, RadialSplitSize::full},
        {"upper left diagonal", {460, 540}, RadialSplitSize::halfHeight},
        {"not a number", {nan, 540}, std::nullopt},
    };
    for (const Case& t : cases) EXPECT_EQ(radialSplitSize(t.at, c), t.size) << t.name;
}

TEST(RadialSplitFrameTest, ASizeIsCentredOnThePointScaledAndKeptInsideWithoutGutter)
{
    const ScreenRect v{0, 0, 1440, 900};
    struct Case {
        const char* name;
        RadialSplitSize size;
        ScreenPoint at;
        double sw, sh;
        ScreenRect frame;
    };
    // The size is a share of the visible frame times the scale, centred on the point and then
    // pushed inside. A half width of 720 at x = 100 would start at −260 and is moved to 0. Near
    // the top, 890 − 225 = 665 is lowered to 450 so that the upper edge ends at 900. In the last
    // case the width is 720 × 1.1 = 792, and the origin 721.5 − 396 = 325.5 is floored to 325.
    const Case cases[] = {
        {"left half at the left edge", RadialSplitSize::halfWidth, {100, 450}, 1, 1, {0, 0, 720, 900}},
        {"twice as wide: the whole width", RadialSplitSize::halfWidth, {100, 450}, 2, 1, {0, 0, 1440, 900}},
        {"half as wide", RadialSplitSize::halfWidth, {100, 450}, 0.5, 1, {0, 0, 360, 900}},
        {"quarter at the centre", RadialSplitSize::quarter, {720, 450}, 1, 1, {360, 225, 720, 450}},
        {"upper half near the top", RadialSplitSize::halfHeight, {700, 890}, 1, 1, {0, 450, 1440, 450}},
        {"full, never larger", RadialSplitSize::full, {720, 450}, 2, 2, v},
        {"odd quarter floors", RadialSplitSize::quarter, {721.5, 450.5}, 1.1, 1, {325, 225, 792, 450}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RadialSplitGeometry::frame(c.size, c.at, v, c.sw, c.sh), c.frame) << c.name;
}

TEST(RadialSplitScrollTest, UnitsScaleByOnePointZeroThreeWithinHalfAndDouble)
{
    EXPECT_DOUBLE_EQ(RadialSplitGeometry::scrollUnits(true, 24, 3, false), 1);
    EXPECT_DOUBLE_EQ(RadialSplitGeometry::scrollUnits(false, 24, 3, false), 1.5);
    EXPECT_DOUBLE_EQ(RadialSplitGeometry::scrollUnits(true, 24, 0, true), 0.2);
    double factor = 1.0;
    for (int i = 0; i < 20; ++i) factor = RadialSplitGeometry::scaled(factor, 1);
    // Twenty single units give 1.03 to the power of 20, about 1.806.
    EXPECT_NEAR(factor, 1.806111, 1e-6);
    for (int i = 0; i < 5; ++i) factor = RadialSplitGeometry::scaled(factor, 1);
    // Twenty-five units would give about 2.094. The limit itself is returned, not a rounded
    // product, so an exact comparison holds; the same goes for 0.5 at the lower end.
    EXPECT_EQ(factor, 2.0);
    EXPECT_EQ(RadialSplitGeometry::scaled(0.51, -10), 0.5);
}

TEST(RadialSplitPanelTest, ThePanelStaysTwoPointsInsideTheVisibleFrame)
{
    const ScreenRect v{0, 25, 1440, 875};
    // The ring is 168 points square. Its origin may run from 2 to 1440 − 168 − 2 = 1270 across and
    // from 27 to 900 − 168 − 2 = 730 upwards.
    EXPECT_EQ(RadialSplitGeometry::keptInside({-50, -50}, v), (ScreenRect{2, 27, 168, 168}));
    EXPECT_EQ(RadialSplitGeometry::keptInside({1400, 880}, v), (ScreenRect{1270, 730, 168, 168}));
    EXPECT_EQ(RadialSplitGeometry::keptInside({600, 400}, v), (ScreenRect{600, 400, 168, 168}));
    // A visible frame narrower than the ring keeps it at its left and bottom edges.
    EXPECT_EQ(RadialSplitGeometry::keptInside({600, 400}, {0, 0, 100, 100}), (ScreenRect{2, 2, 168, 168}));
}

Screen splitTestScreen(uint32_t id, ScreenRect frame) { return Screen{.frame = frame, .visibleFrame = frame, .displayID = id}; }

TEST(SplitScreenChoiceTest, APointTakesItsScreenElseTheNearestTheEarlierOnATie)
{
    // Two screens side by side with a 100-point gap: 1 at 0…1000, 2 at 1100…2100.
    const std::vector<Screen> all{splitTestScreen(1, {0, 0, 1000, 800}), splitTestScreen(2, {1100, 0, 1000, 800})};
    struct Case {
        const char* name;
        ScreenPoint at;
        std::optional<uint32_t> display;
    };
    // Distance is measured to the screen's rectangle. From x = 1070 it is 70 points to the first
    // screen and 30 to the second; from 1050 it is 50 to both, and the earlier in the list is
    // taken.
    const Case cases[] = {
        {"inside the second", {1500, 400}, 2},
        {"nearer the second", {1070, 400}, 2},
        {"equally far", {1050, 400}, 1},
        {"above both, over the first", {500, 900}, 1},
        {"far below the second", {2000, -500}, 2},
    };
    for (const Case& c : cases) {
        const std::optional<Screen> got = SplitScreenChoice::screenAt(c.at, all);
        EXPECT_EQ(got ? std::optional(got->displayID) : std::nullopt, c.display) << c.name;
    }
    // Without screens there is no nearest one, so the result is empty.
    EXPECT_FALSE(SplitScreenChoice::screenAt({0, 0}, {}));
}

TEST(SplitScreenChoiceTest, AWindowGoesOnTheRingsScreenElseItsCentresElseThePanelsElseMain)
{
    const std::vector<Screen> all{splitTestScreen(1, {0, 0, 1000, 800}), splitTestScreen(2, {1000, 0, 1000, 800})};
    // The main screen has an id that is not in the list, so a result of 9 can only have come from
    // the main argument.
    const std::optional<Screen> ring = all[1], panel = all[0], main = splitTestScreen(9, {0, 0, 10, 10});
    // The centres are (1400, 250), on the second screen, and (−850, 50), on none. A centre on no
    // screen is not given the nearest one, as a pointer would be; the choice falls through to the
    // panel's screen.
    const std::optional<ScreenRect> onSecond = ScreenRect{1200, 100, 400, 300}, nowhere = ScreenRect{-900, 0, 100, 100};
    struct Case {
        const char* name;
        std::optional<Screen> ring;
        std::optional<ScreenRect> window;
        std::optional<Screen> panel, main;
        std::optional<uint32_t> display;
    };
    const Case cases[] = {
        {"the ring's", ring, nowhere, panel, main, 2},
        {"the window centre's", std::nullopt, onSecond, panel, main, 2},
        {"unreadable frame: the panel's", std::nullopt, std::nullopt, panel, main, 1},
        {"centre on no screen: the panel's", std::nullopt, nowhere, panel, main, 1},
        {"no panel: main", std::nullopt, nowhere, std::nullopt, main, 9},
        {"nothing", std::nullopt, nowhere, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Screen> got = SplitScreenChoice::targetScreen(c.ring, c.window, c.panel, c.main, all);
        EXPECT_EQ(got ? std::optional(got->displayID) : std::nullopt, c.display) << c.name;
    }
}

TEST(SplitLayoutPopupPlacementTest, ThePopupSitsAboveBelowOrOverTheCardInsideTheVisibleFrame)
{
    const ScreenRect v{0, 25, 1440, 875};
    const ScreenRect panel{400, 300, 640, 300}; // midX 720, midY 450
    const ScreenRect high{400, 650, 640, 240};  // its top at 890
    const ScreenRect thumb{100, 350, 200, 165}; // midX 200, midY 432.5
    struct Case {
        const char* name;
        ScreenRect panel;
        bool floating;
        const char* position;
        std::optional<ScreenRect> visible, thumb;
        ScreenRect frame;
    };
    // The popup is centred on the panel, 720 − 123 = 597, with a gap of 8 points: above at 600 + 8
    // = 608, below at 300 − 8 − 203 = 89. It changes sides when it would not fit: 890 + 8 + 227 is
    // past 900, so it goes to 650 − 8 − 227 = 415. Any position other than top or bottom is
    // expected to centre it on the card, or on the panel without one. A card near the corner gives
    // −103 and −63.5, raised to 0 and 25.
    const Case cases[] = {
        {"top", panel, false, "top", v, std::nullopt, {597, 608, 246, 227}},
        {"top near the screen's top: below", high, false, "top", v, std::nullopt, {597, 415, 246, 227}},
        {"bottom", panel, true, "bottom", v, std::nullopt, {597, 89, 246, 203}},
        {"bottom near the screen's bottom: above", {400, 60, 640, 200}, false, "bottom", v, std::nullopt,
         {597, 268, 246, 227}},
        {"center on the card", panel, false, "center", v, thumb, {77, 319, 246, 227}},
        {"center without a card", panel, false, "center", v, std::nullopt, {597, 336.5, 246, 227}},
        {"center clamped", panel, false, "other", v, ScreenRect{0, 30, 40, 40}, {0, 25, 246, 227}},
        {"no screen: unclamped", {-500, 300, 200, 100}, false, "top", std::nullopt, std::nullopt, {-523, 408, 246, 227}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitLayoutPopupPlacement::frame(c.panel, 165, c.floating, QString::fromLatin1(c.position), c.visible,
                                                   c.thumb),
                  c.frame)
            << c.name;
}

} // namespace
} // namespace velmor::test
