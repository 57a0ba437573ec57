// Window pictures over openbox: a shown window's picture is its frame with the window's own pixels,
// also where other windows cover it or the screen ends; a window the window manager unmapped
// (minimized, another desktop) has none.

#include "X11Session.h"

#include "platform/ax/Accessibility.h"
#include "platform/capture/ContentService.h"
#include "platform/capture/ScreenCaptureAccess.h"
#include "platform/windowserver/WindowServer.h"
#include "platform/x11/WindowPictures.h"
#include "platform/x11/WindowTable.h"

#include <QFile>
#include <QThread>

#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <set>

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

// The System V shared-memory segments this process created, as the system lists them.
struct OwnSegment {
    int id = 0;
    size_t size = 0;
    bool markedForRemoval = false;
};
// A segment left behind by an earlier process that had this pid lists as ours too (pids wrap on a
// busy machine), so a test names the ones that were there before it began and passes them here.
std::vector<OwnSegment> ownSegments(const std::set<int>& inherited = {})
{
    QFile listing(QStringLiteral("/proc/sysvipc/shm"));
    std::vector<OwnSegment> out;
    if (!listing.open(QIODevice::ReadOnly)) return out;
    listing.readLine(); // the header
    while (!listing.atEnd()) {
        // key shmid perms size cpid lpid nattch …
        const QStringList f = QString::fromLatin1(listing.readLine()).simplified().split(QLatin1Char(' '));
        if (f.size() < 5 || f[4].toLongLong() != getpid() || inherited.count(f[1].toInt())) continue;
        out.push_back({f[1].toInt(), size_t(f[3].toULongLong()), (f[2].toUInt(nullptr, 8) & SHM_DEST) != 0});
    }
    return out;
}

// A client's own top-level window of that size outside the window manager's care (override-redirect),
// so nothing fits it to the screen; mapped, on the test's connection.
xcb_window_t unmanagedWindow(Connection& user, uint16_t width, uint16_t height)
{
    xcb_connection_t* c = user.raw();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, user.root(), 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    user.flush();
    return w;
}

} // namespace

using WindowPicturesOverEwmh = X11Session;

// A client may make a window of any size. Its picture stays within the capture's bound, the shared
// segment follows what is captured now (a huge window's segment is not kept for small ones), and the
// segment is marked for removal once the server holds it, so no way of ending leaves it behind.
TEST_F(WindowPicturesOverEwmh, AHugeWindowsPictureIsBoundedAndNoSegmentOutlivesItsUse)
{
    std::set<int> inherited;
    for (const OwnSegment& segment : ownSegments()) inherited.insert(segment.id);
    auto segmentsNow = [&inherited] { return ownSegments(inherited); };
    auto opened = Connection::open();
    ASSERT_TRUE(opened.connection) << opened.error.toStdString();
    WindowPictures pictures(*opened.connection);
    auto viewable = [&](xcb_window_t xid) {
        xcb_connection_t* c = user->raw();
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return shown;
    };
    auto pictureOfWindow = [&](xcb_window_t xid) {
        ClientWindow w;
        w.xid = xid;
        w.viewable = true;
        return pictures.capture({w}).front();
    };

    const xcb_window_t huge = unmanagedWindow(*user, 6000, 5000);
    ASSERT_TRUE(waitUntil(QStringLiteral("the huge window is shown"), [&] { return viewable(huge); }, [] { return QString(); }));
    const QImage big = pictureOfWindow(huge);
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSize(WindowPictures::kMaxPictureSide, WindowPictures::kMaxPictureSide));
    for (const OwnSegment& segment : segmentsNow()) EXPECT_TRUE(segment.markedForRemoval) << "segment " << segment.id;
    // Given back: gone once the server has detached it too.
    auto describeSegments = [&] {
        QStringList rows;
        for (const OwnSegment& segment : segmentsNow())
            rows << QStringLiteral("%1: %2 bytes%3").arg(segment.id).arg(segment.size).arg(segment.markedForRemoval ? " (removed)" : "");
        return rows.join(QStringLiteral(", "));
    };
    EXPECT_TRUE(waitUntil(QStringLiteral("no segment above the kept size"),
                          [&] {
                              const auto segments = segmentsNow();
                              return std::none_of(segments.begin(), segments.end(), [](const OwnSegment& segment) {
                                  return segment.size > WindowPictures::kKeptSegmentBytes;
                              });
                          },
                          describeSegments));
    xcb_destroy_window(user->raw(), huge);

    const xcb_window_t small = unmanagedWindow(*user, 200, 100);
    ASSERT_TRUE(waitUntil(QStringLiteral("the small window is shown"), [&] { return viewable(small); }, [] { return QString(); }));
    const QImage picture = pictureOfWindow(small);
    EXPECT_EQ(picture.size(), QSize(200, 100));
    const std::vector<OwnSegment> kept = segmentsNow();
    ASSERT_EQ(kept.size(), 1u) << "the shared segment is in use on this display";
    EXPECT_TRUE(kept[0].markedForRemoval);
    EXPECT_EQ(kept[0].size, size_t(1) << 20);
    xcb_destroy_window(user->raw(), small);
    user->flush();
}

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

// An app that hides its window and shows it again (a reused dialog, a tray app's main window) is
// let go by the window manager and taken again in a new frame; its picture then comes from that one.
TEST_F(WindowPicturesOverEwmh, AWindowShownAgainInANewFrameHasItsPictureFromIt)
{
    const int64_t pid = startFixture(1, QStringLiteral("Shown again"));
    const auto before = windowsOf(pid, 1);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(pictureOf(before[0].number));
    auto parentOf = [&](xcb_window_t xid) {
        xcb_connection_t* c = user->raw();
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, xid), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        std::free(tree);
        return parent;
    };
    const xcb_window_t oldFrame = parentOf(before[0].xid);

    xcb_unmap_window(user->raw(), before[0].xid);
    user->flush();
    ASSERT_TRUE(waitUntil(QStringLiteral("the window manager let the window go"),
                          [&] { return currentWindowsOf(pid).empty() && parentOf(before[0].xid) == user->root(); },
                          [&] { return describe(currentWindowsOf(pid)); }));
    xcb_map_window(user->raw(), before[0].xid);
    user->flush();
    const auto after = windowsOf(pid, 1);
    ASSERT_EQ(after.size(), 1u);
    const xcb_window_t newFrame = parentOf(after[0].xid);
    ASSERT_NE(newFrame, oldFrame);
    ASSERT_NE(newFrame, user->root());

    const auto picture = pictureOf(after[0].number);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(int(after[0].frame.width), int(after[0].frame.height)));
    EXPECT_EQ(clientPixel(*picture, after[0], after[0].clientRect.width / 2, after[0].clientRect.height / 2), kFirstColour);
}

// Windows read together, their requests all sent before the first reply is waited for, each get
// their own picture in the order asked, marked with what they showed then as a read of one alone
// is; a window the server does not know gets none, and the others theirs.
TEST_F(WindowPicturesOverEwmh, WindowsReadTogetherEachGetTheirOwnPictureInTheOrderAsked)
{
    const int64_t pid = startFixture(2, QStringLiteral("Together"));
    auto w = windowsOf(pid, 2);
    ASSERT_EQ(w.size(), 2u);
    std::sort(w.begin(), w.end(), [](const ClientWindow& a, const ClientWindow& b) { return a.title < b.title; });
    const ws::WindowID unknown = std::max(w[0].number, w[1].number) + 1000;
    const auto pictures =
        ws::hwCaptureWindows(ws::mainConnectionID(), {w[1].number, unknown, w[0].number}, ws::kCaptureOptionsDefault);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_FALSE(pictures[1]);
    const struct {
        std::optional<QImage> picture;
        ClientWindow window;
        QRgb colour;
    } expected[] = {{pictures[0], *current(w[1].number), kSecondColour}, {pictures[2], *current(w[0].number), kFirstColour}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.window.title.toStdString());
        ASSERT_TRUE(e.picture);
        EXPECT_EQ(e.picture->size(), QSize(int(e.window.frame.width), int(e.window.frame.height)));
        EXPECT_EQ(clientPixel(*e.picture, e.window, e.window.clientRect.width / 2, e.window.clientRect.height / 2),
                  e.colour);
        const std::optional<QImage> alone = pictureOf(e.window.number);
        ASSERT_TRUE(alone);
        EXPECT_EQ(capture::markedContentGeneration(*e.picture), capture::markedContentGeneration(*alone));
    }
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
