/*
 * Checks how long the switcher panel's animations last and how the speed setting scales them. The
 * three distance laws have one shape: a base time multiplied by the square root of distance over a
 * reference length, with that root held between 0.55 and 1.9, and then by the speed factor. Card
 * moves and resizes take 0.28 s at 260, shrinking takes 0.22 s at 130. The duration functions
 * receive the factor as an argument, so only the last test touches the stored setting.
 */
#include "switcher-views/SwitcherPanelTiming.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor {
namespace {

TEST(SwitcherPanelTimingTest, DurationLawsHaveTheirFloorsCapsAndSquareRootBetween)
{
    enum class Law { card, resize, shrink };
    struct Case {
        const char* what;
        Law law;
        double dx, dy;
        double base; // before the speed factor
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The floor is 0.28 × 0.55 = 0.154. Four pitches have a root of 2, which is cut to 1.9 and
    // gives 0.532. A card's distance is signed and counts as none below 0, while the panel laws
    // take the length of (dx, dy): (−78, 104) is 130 long.
    const Case cases[] = {
        {"card: no move", Law::card, 0, 0, 0.154},
        {"card: backwards counts as none", Law::card, -40, 0, 0.154},
        {"card: not a number counts as none", Law::card, nan, 0, 0.154},
        {"card: 260 × 0.55² lies on the floor", Law::card, 260 * 0.55 * 0.55, 0, 0.154},
        {"card: one pitch", Law::card, 260, 0, 0.28},
        {"card: four pitches", Law::card, 1040, 0, 0.532},
        {"card: 260 × 1.9² reaches the cap", Law::card, 260 * 1.9 * 1.9, 0, 0.532},
        {"resize: none", Law::resize, 0, 0, 0.154},
        {"resize: the length of the change", Law::resize, 300, -400, 0.28 * std::sqrt(500.0 / 260)},
        {"resize: far", Law::resize, 3000, 3000, 0.532},
        {"shrink: none", Law::shrink, 0, 0, 0.121},
        {"shrink: 130 × 0.55² lies on the floor", Law::shrink, 0, 130 * 0.55 * 0.55, 0.121},
        {"shrink: 130", Law::shrink, -78, 104, 0.22},
        {"shrink: 130 × 1.9² reaches the cap", Law::shrink, 130 * 1.9 * 1.9, 0, 0.418},
        {"shrink: far", Law::shrink, 5000, 0, 0.418},
    };
    // The factor applies after the limits, so the floor and cap scale too: at 0.4 the card floor
    // is 0.0616 s.
    for (const double factor : {0.9, 0.7, 0.4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " × " + std::to_string(factor));
            double got = 0;
            switch (c.law) {
            case Law::card: got = SwitcherPanelTiming::cardReflowDuration(c.dx, factor); break;
            case Law::resize: got = SwitcherPanelTiming::panelResizeDuration(c.dx, c.dy, factor); break;
            case Law::shrink: got = SwitcherPanelTiming::panelShrinkDuration(c.dx, c.dy, factor); break;
            }
            EXPECT_NEAR(got, c.base * factor, 1e-12);
        }
    }
}

TEST(SwitcherPanelTimingTest, EachLawIsContinuousAtItsFloorAndCap)
{
    // These roots are where the limits take over: 78.65 and 938.6 for cards, 39.325 and 469.3 for
    // shrinking. A jump there would show as a gap between the two sides.
    for (double s : {0.55, 1.9}) {
        const double card = 260 * s * s, shrink = 130 * s * s;
        EXPECT_NEAR(SwitcherPanelTiming::cardReflowDuration(card - 1e-6, 1),
                    SwitcherPanelTiming::cardReflowDuration(card + 1e-6, 1), 1e-6);
        EXPECT_NEAR(SwitcherPanelTiming::panelShrinkDuration(shrink - 1e-6, 0, 1),
                    SwitcherPanelTiming::panelShrinkDuration(shrink + 1e-6, 0, 1), 1e-6);
    }
}

class SwitcherPanelSpeedTest : public test::SimTest {};

TEST_F(SwitcherPanelSpeedTest, TheSpeedSettingScalesEveryDurationAndUnknownValuesAreNormal)
{
    struct Case {
        std::optional<platform::Value> stored;
        double factor;
    };
    // The stored word must match exactly, case included; a missing value, an empty string or a
    // number gives the normal 0.7.
    const Case cases[] = {
        {std::nullopt, 0.7},
        {platform::Value("slow"), 0.9},
        {platform::Value("normal"), 0.7},
        {platform::Value("fast"), 0.4},
        {platform::Value("Fast"), 0.7},
        {platform::Value(""), 0.7},
        {platform::Value(3), 0.7},
    };
    // Each round sets or removes the key itself, so no case depends on the one before.
    for (const Case& c : cases) {
        if (c.stored) defaults::set(QStringLiteral("switcher.panelAnimationSpeed"), *c.stored);
        else defaults::remove(QStringLiteral("switcher.panelAnimationSpeed"));
        EXPECT_DOUBLE_EQ(SwitcherPanelTiming::speedFactor(), c.factor);
    }
    // The content reload's fallback durations: 0.252, 0.196 and 0.112 s.
    EXPECT_NEAR(SwitcherPanelTiming::contentReloadDuration(0.9), 0.252, 1e-12);
    // The reload takes 0.28 s times the factor, with no distance involved.
    EXPECT_NEAR(SwitcherPanelTiming::contentReloadDuration(0.7), 0.196, 1e-12);
    EXPECT_NEAR(SwitcherPanelTiming::contentReloadDuration(0.4), 0.112, 1e-12);
}

} // namespace
} // namespace velmor
