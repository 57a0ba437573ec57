// The switcher's card-picture entry points: the session's thumbnail height and the screen's scale.

#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/ThumbnailCapture.h"

#include "model/AXWindowInfo.h"
#include "platform/screens/VisualEffectView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher/PanelWindows.h"

#include "inventory/SkyLight.h"
#include "platform/sim/WindowRenderer.h"
#include "platform/windowserver/Constants.h"
#include "services/SwitcherSettings.h"
#include "thumbnails/ImageFit.h"

#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

#include <cmath>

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

// The peak signal-to-noise ratio of two pictures of one size over every channel, in dB.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) squares += double(p[i] - q[i]) * double(p[i] - q[i]);
    }
    const double mean = squares / (double(x.width()) * x.height() * 4);
    return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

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

// On a screen of one pixel per point a capture at the chosen quality is read at its card's own pixel
// size, one resample straight from the window's picture, and its fit resamples nothing again; the
// card shows what reading it at twice that size and halving it showed, a little sharper, whatever
// the window's shape. A screen of more pixels per point than the quality's still reads at the
// quality's.
TEST_F(AppWindowSwitcherImageFitTest, OnAScreenOfOnePixelPerPointCapturesAreReadAtTheCardsSize)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    sim.addDisplay({.id = 1, .scale = 1});
    env.settle();
    s.session().setThumbHeight(165);
    const QSize windows[] = {{484, 316} /* an 80 × 24 terminal */, {1200, 300}, {300, 900}, {500, 500}, {1920, 1080}};
    for (const QSize window : windows) {
        SCOPED_TRACE(testing::Message() << window.width() << "×" << window.height());
        const AXWindowInfo c = card(window.width(), window.height());
        const QImage read = sim::WindowRenderer::render(101, window);
        const PixelSize size = s.thumbnailCapture().capturePixelSize(std::nullopt, window.width(), window.height());
        EXPECT_EQ(size, fittedPixelSize(SwitcherSettings::imageFit(), window.width(), window.height(),
                                        thumbnailCanvasWidth, 165, 1.0));
        const std::optional<QImage> raw = SkyLight::scaledWindowImage(read, size.width, size.height, false, 2);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->size(), QSize(size.width, size.height)) << "nothing left for the fit to resample";
        const QImage fitted = s.thumbnailCapture().fitThumbnail(*raw, c);
        EXPECT_EQ(fitted.size(), QSize(224, 165));

        const PixelSize twice = velmor::capturePixelSize(2.0, window.width(), window.height(), 165);
        const std::optional<QImage> twiceRead = SkyLight::scaledWindowImage(read, twice.width, twice.height, false, 2);
        ASSERT_TRUE(twiceRead);
        const QImage halved = s.thumbnailCapture().fitThumbnail(*twiceRead, c);
        ASSERT_EQ(halved.size(), fitted.size());
        EXPECT_GE(psnr(fitted, halved), 40.0);
    }

    sim.addDisplay({.id = 2, .frame = {1440, 0, 1920, 1080}, .scale = 3});
    env.settle();
    s.panelWindows().setSwitcherWindowForTesting(std::make_shared<SwitcherPanel>(platform::ScreenRect{2000, 100, 600, 400}));
    EXPECT_EQ(s.thumbnailCapture().capturePixelSize(std::nullopt, 1200, 800),
              velmor::capturePixelSize(2.0, 1200, 800, 165));
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
}

} // namespace
} // namespace velmor::test
