// Window pictures over openbox: a shown window's picture is its frame with the window's own pixels,
// also where other windows cover it or the screen ends; a window the window manager unmapped
// (minimized, another desktop) has none.

#include "X11Session.h"

#include "platform/ax/Accessibility.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/x11/WindowTable.h"

#include <algorithm>

namespace velmor::x11::testing {

namespace {

namespace ws = windowserver;

// The fixture's colours, window by window.
constexpr QRgb kFirstColour = 0xFFC83232;
constexpr QRgb kSecondColour = 0xFF32A046;

std::optional<QImage> pictureOf(ws::WindowID number)
{
    auto images = ws::hwCaptureWindowList(ws::mainConnectionID(), {number}, ws::kCaptureOptionsDefault);
    if (!images || images->empty()) return std::nullopt;
    return images->front();
}

// The window's element, as the app lists it.
ax::Element elementOf(int64_t pid, ws::WindowID number)
{
    const auto listed = ax::copyAttribute(ax::createApplication(int32_t(pid)), ax::kAXWindowsAttribute);
    if (const platform::ValueArray* list = listed.value.asArray())
        for (const platform::Value& v : *list)
            if (auto e = v.asElement(); e && ax::getWindow(*e).wid == number) return *e;
    return {};
}

// The colour at a point of the window's client area (x, y from its top-left corner) in its picture.
QRgb clientPixel(const QImage& picture, const ClientWindow& w, double x, double y)
{
    return picture.pixel(int(w.clientRect.x - w.frame.x + x), int(w.clientRect.y - w.frame.y + y)) | 0xFF000000;
}

} // namespace

using WindowPicturesOverEwmh = X11Session;

TEST_F(WindowPicturesOverEwmh, AShownWindowsPictureHasItsOwnPixelsWhereCoveredAndOffScreenToo)
{
    const int64_t pid = startFixture(2, QStringLiteral("Pictures"));
    auto w = windowsOf(pid, 2);
    ASSERT_EQ(w.size(), 2u);
    // In the fixture's order (red, then green), not the stacking's.
    std::sort(w.begin(), w.end(), [](const ClientWindow& a, const ClientWindow& b) { return a.title < b.title; });
    // The second window right over the first (it is the larger one), the first then partly off screen.
    auto element = [&](const ClientWindow& one) { return elementOf(pid, one.number); };
    ASSERT_EQ(ax::setAttribute(element(w[0]), ax::kAXPositionAttribute, platform::Value(platform::ServerPoint{100, 100})), 0);
    ASSERT_EQ(ax::setAttribute(element(w[1]), ax::kAXPositionAttribute, platform::Value(platform::ServerPoint{90, 90})), 0);
    ASSERT_EQ(ax::performAction(element(w[1]), ax::kAXRaiseAction), 0);
    ASSERT_TRUE(waitUntil(QStringLiteral("the second window covers the first"),
                          [&] {
                              auto a = current(w[0].number), b = current(w[1].number);
                              const auto stacking = stackingFrontToBack();
                              return a && b && a->frame.x == 100 && b->frame.x == 90 && !stacking.empty() &&
                                     stacking.front() == w[1].xid;
                          },
                          [&] { return describe(currentWindowsOf(pid)); }));
    const ClientWindow covered = *current(w[0].number);
    auto picture = pictureOf(covered.number);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(int(covered.frame.width), int(covered.frame.height)));
    EXPECT_EQ(clientPixel(*picture, covered, covered.clientRect.width / 2, covered.clientRect.height / 2), kFirstColour);

    ASSERT_EQ(ax::setAttribute(element(w[0]), ax::kAXPositionAttribute, platform::Value(platform::ServerPoint{1800, 600})), 0);
    ASSERT_TRUE(waitUntil(QStringLiteral("the first window reaches past the screen's right edge"),
                          [&] {
                              auto a = current(w[0].number);
                              return a && a->frame.x == 1800;
                          },
                          [&] { return describe(currentWindowsOf(pid)); }));
    const ClientWindow offScreen = *current(w[0].number);
    picture = pictureOf(offScreen.number);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), int(offScreen.frame.width));
    EXPECT_EQ(clientPixel(*picture, offScreen, offScreen.clientRect.width - 5, 5), kFirstColour);
    picture = pictureOf(w[1].number);
    ASSERT_TRUE(picture);
    EXPECT_EQ(clientPixel(*picture, *current(w[1].number), 10, 10), kSecondColour);
}

TEST_F(WindowPicturesOverEwmh, AMinimizedOrOtherDesktopsWindowHasNoPicture)
{
    const auto w = windowsOf(startFixture(2, QStringLiteral("No pictures")), 2);
    ASSERT_EQ(w.size(), 2u);
    ASSERT_TRUE(pictureOf(w[0].number));
    minimize(w[0]);
    moveToDesktop(w[1], 2);
    ASSERT_TRUE(waitUntil(QStringLiteral("one minimized, one on desktop 3"),
                          [&] {
                              auto a = current(w[0].number), b = current(w[1].number);
                              return a && a->hidden && !a->viewable && b && b->desktop == 2u && !b->viewable;
                          },
                          [&] { return describe(desktop->windows().frontToBack()); }));
    EXPECT_FALSE(pictureOf(w[0].number));
    EXPECT_FALSE(pictureOf(w[1].number));
}

TEST_F(WindowPicturesOverEwmh, BothPermissionsReadGrantedWithoutAPrompt)
{
    // X11 guards neither windows nor the screen: nothing to ask the user for.
    EXPECT_TRUE(capture::preflightScreenCaptureAccess());
    EXPECT_TRUE(capture::requestScreenCaptureAccess());
    EXPECT_TRUE(ax::isProcessTrusted());
    EXPECT_TRUE(ax::isProcessTrustedWithOptions({{ax::kAXTrustedCheckOptionPrompt, platform::Value(true)}}));
}

} // namespace velmor::x11::testing
