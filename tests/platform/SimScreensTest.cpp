/*
 * Checks how display frames, given with y growing downwards from the top, turn into screen frames
 * with y growing upwards, and what is reported when there is no display.
 */
#include "platform/screens/Screens.h"
#include "support/SimEnvironment.h"

namespace velmor {
namespace {

using platform::ScreenRect;
using platform::ServerRect;

TEST(SimScreensTest, NoScreensMeansEmptyListAndZeroReference)
{
    test::SimEnvironment env;
    EXPECT_TRUE(screens::screens().empty());
    EXPECT_FALSE(screens::mainScreen().has_value());
    EXPECT_EQ(screens::primaryMaxY(), 0);
    // The flip reference is 0 here, so y becomes 0 - 20 - 40 = -60.
    EXPECT_EQ(screens::toServer(ScreenRect{10, 20, 30, 40}), (ServerRect{10, -60, 30, 40}));
}

// A 1440×900 primary and a 1920×1080 screen standing above it: both conventions and both
// flip references.
TEST(SimScreensTest, ScreensSpeakScreenCoordinatesFlippedAgainstThePrimary)
{
    test::SimEnvironment env;
    env.sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .visibleFrame = ServerRect{0, 25, 1440, 800}, .scale = 2})
        .addDisplay({.id = 2, .frame = {-200, -1080, 1920, 1080}, .scale = 1, .hz = 120});

    const auto all = screens::screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].frame, (ScreenRect{0, 0, 1440, 900}));
    // Flipping takes the reference minus y minus height: 900 - 25 - 800 = 75.
    EXPECT_EQ(all[0].visibleFrame, (ScreenRect{0, 75, 1440, 800}));
    EXPECT_EQ(all[0].backingScaleFactor, 2);
    // 900 + 1080 - 1080 = 900, so this screen starts where the primary ends.
    EXPECT_EQ(all[1].frame, (ScreenRect{-200, 900, 1920, 1080}));
    EXPECT_EQ(all[1].maximumFramesPerSecond, 120);
    EXPECT_EQ(all[1].displayID, 2u);

    EXPECT_EQ(screens::primaryMaxY(), 900);
    // The top of the upper screen: 900 + 1080.
    EXPECT_EQ(screens::highestMaxY(), 1980);
    const ServerRect window{100, 100, 800, 600};
    EXPECT_EQ(screens::toScreen(window), (ScreenRect{100, 200, 800, 600}));
    EXPECT_EQ(screens::toServer(screens::toScreen(window)), window);
    // A point has no height to subtract.
    EXPECT_EQ(screens::toScreen(platform::ServerPoint{5, 0}), (platform::ScreenPoint{5, 900}));

    EXPECT_EQ(screens::mainScreen()->displayID, 1u);
    // The main screen can be switched and need not be the first one listed.
    env.sim.setMainDisplay(2);
    EXPECT_EQ(screens::mainScreen()->displayID, 2u);
}

} // namespace
} // namespace velmor
