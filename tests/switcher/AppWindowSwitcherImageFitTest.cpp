// The switcher's card-picture entry points: the session's thumbnail height and the screen's scale.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "model/AXWindowInfo.h"
#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/PanelWindows.h"

#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

AXWindowInfo card(double width, double height)
{
    AXWindowInfo c;
    c.windowID = 101;
    c.cgWindowInfo = platform::ValueDict{
        {windowserver::kCGWindowBounds,
         platform::Value(platform::ValueDict{{windowserver::kCGWindowBoundsWidth, platform::Value(width)},
                                             {windowserver::kCGWindowBoundsHeight, platform::Value(height)}})}};
    return c;
}

class AppWindowSwitcherImageFitTest : public SimTest {};

TEST_F(AppWindowSwitcherImageFitTest, CardPicturesFollowTheSessionsThumbHeightAndTheScreensScale)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QImage capture = sim::WindowRenderer::render(101, QSize(448, 298));

    // No screen at all: 2×.
    s.session().setThumbHeight(140);
    EXPECT_EQ(s.thumbnailCapture().thumbnailScale(), 2.0);
    EXPECT_EQ(s.thumbnailCapture().fitThumbnail(capture, card(1200, 800)).size(), QSize(448, 280));
    EXPECT_EQ(s.thumbnailCapture().capturePixelSize(std::nullopt, 1200, 800), (PixelSize{448, 298}));
    EXPECT_EQ(s.thumbnailCapture().capturePixelSize(std::nullopt, 0, 800), (PixelSize{448, 280}));

    sim.addDisplay({.id = 1, .scale = 1});
    env.settle();
    s.session().setThumbHeight(165);
    EXPECT_EQ(s.thumbnailCapture().thumbnailScale(), 1.0);
    const QImage fitted = s.thumbnailCapture().fitThumbnail(capture, card(1200, 800));
    EXPECT_EQ(fitted.size(), QSize(224, 165));
    EXPECT_EQ(s.thumbnailCapture().fitCachedThumbnail(fitted), fitted);
    const auto pairs = s.thumbnailCapture().fittedThumbnails({card(1200, 800), card(10, 10)}, {capture});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]->size(), QSize(224, 165));

    // While a session's panel is up, the screen holding most of it decides (here a 3× one beside the
    // main screen).
    sim.addDisplay({.id = 2, .frame = {1440, 0, 1920, 1080}, .scale = 3});
    env.settle();
    s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{2000, 100, 600, 400}));
    EXPECT_EQ(s.thumbnailCapture().thumbnailScale(), 3.0);
    EXPECT_EQ(s.thumbnailCapture().fitThumbnail(capture, card(1200, 800)).size(), QSize(672, 495));
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
    EXPECT_EQ(s.thumbnailCapture().thumbnailScale(), 1.0);
}

} // namespace
} // namespace velmor::test
