// The main window as a user reading Arabic sees it on a real X11 desktop: velmor --desktop=x11 in
// Arabic under openbox, one app in the launcher, clicked with the mouse. Its menus open to the left
// of the pointer with their titles at their right, a destructive title is red, the add menu offers
// nothing that reads the system Dock (there is none), and the settings page names the app at its
// right.

#include "VelmorOnX11.h"

#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "settings/SettingsView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace velmor::x11::endtoend {

namespace {

// Ink on the light grounds of the dock, the menus and the settings page (the desktop is black).
bool redInk(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 120 && qBlue(pixel) < 120; }
bool darkInk(QRgb pixel) { return qGray(pixel) < 110; }
bool anyInk(QRgb pixel) { return redInk(pixel) || darkInk(pixel); }
bool lightGround(QRgb pixel) { return qGray(pixel) > 180; }

struct Ink {
    int pixels = 0;
    double meanX = -1;
    int left = 0;
    int right = -1;
};

Ink inkIn(const QImage& picture, const QRect& area, bool (*counts)(QRgb))
{
    Ink ink;
    double sumX = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (counts(picture.pixel(x, y))) {
                ink.left = ink.pixels ? std::min(ink.left, x) : x;
                ink.right = std::max(ink.right, x);
                ++ink.pixels;
                sumX += x;
            }
    if (ink.pixels) ink.meanX = sumX / ink.pixels;
    return ink;
}

// Whether most of the area is light: drawn by velmor, not the black desktop.
bool drawnIn(const QImage& picture, const QRect& area)
{
    return inkIn(picture, area, lightGround).pixels * 2 > area.width() * area.height();
}

// The bands of rows that hold ink, top to bottom, a few pixels in from the picture's sides (where
// a menu draws its frame): a menu's titles.
std::vector<QRect> inkBands(const QImage& picture)
{
    std::vector<QRect> bands;
    const QRect inner = picture.rect().adjusted(3, 3, -3, -3);
    int start = -1;
    for (int y = inner.top(); y <= inner.bottom() + 1; ++y) {
        const bool inked = y <= inner.bottom() && inkIn(picture, QRect(inner.left(), y, inner.width(), 1), anyInk).pixels > 0;
        if (inked && start < 0) start = y;
        if (!inked && start >= 0) {
            // A separator is a thin line, not a title.
            if (y - start >= 5) bands.emplace_back(inner.left(), start, inner.width(), y - start);
            start = -1;
        }
    }
    return bands;
}

// A menu's shortest title stands nearer its right edge than its left one (in a left-to-right menu
// every title starts at the same left margin).
::testing::AssertionResult titlesStandAtTheRight(const QImage& menu, const std::vector<QRect>& titles)
{
    Ink shortest;
    for (const QRect& title : titles) {
        const Ink ink = inkIn(menu, title, anyInk);
        if (!shortest.pixels || ink.right - ink.left < shortest.right - shortest.left) shortest = ink;
    }
    const int leftMargin = shortest.left, rightMargin = menu.width() - 1 - shortest.right;
    if (shortest.pixels && rightMargin < leftMargin) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the shortest title stands " << leftMargin << " px from the left, " << rightMargin
                                         << " px from the right";
}

class RightToLeftOnX11 : public VelmorOnX11 {
protected:
    void SetUp() override
    {
        VelmorOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setSetting(QStringLiteral("app.language"), platform::Value(QStringLiteral("ar")));
        DockApp xterm;
        xterm.name = QStringLiteral("XTerm");
        xterm.bundleID = QStringLiteral("xterm");
        xterm.path = writeDesktopEntry(QStringLiteral("xterm"), QStringLiteral("XTerm"), QStringLiteral("xterm"), QStringLiteral("XTerm"));
        addLauncherApp(xterm);
        // Starting at login is set up already: no permission bar stands over the dock.
        ASSERT_TRUE(QDir().mkpath(home.folder(QStringLiteral("config/autostart"))));
        QFile entry(home.folder(QStringLiteral("config/autostart/velmor.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Velmor\nExec=velmor --login-item\nX-Velmor=true\n");
        entry.close();

        ASSERT_TRUE(startVelmor(false));
        screen = screenPicture().size();
        ASSERT_FALSE(screen.isEmpty());
        ASSERT_TRUE(waitUntil(QStringLiteral("the dock is drawn"), [&] { return drawnIn(screenPicture(), tileArea(2)); },
                              [&] { return describeDesktop(); }));
    }

    // Where tile `index` of the dock (the app, then the add and the settings tiles) stands on the
    // screen: the main window covers the screen and its view stacks the dock in the middle, right to
    // left.
    QRect tileArea(size_t index) const
    {
        const LauncherDock::RowLayout row = LauncherDock::rowLayout(1, screen.width() - MainView::kDockSideMargin, 0);
        const double stackTop = (screen.height() - (MainView::kHintBottomPadding + MainView::kStackSpacing + LauncherDock::kFrameHeight)) / 2;
        const double top = stackTop + MainView::kHintBottomPadding + MainView::kStackSpacing;
        const double left = screen.width() / 2.0 - row.width / 2;
        QRectF tile = row.tiles.at(index);
        tile.moveLeft(row.width - tile.right());
        return tile.translated(left, top).toRect();
    }

    // The window covers itself for a moment each time it is shown or activated, and swallows clicks
    // under the cover, which hides the desktop too.
    bool covered(const QImage& screenShown) const { return drawnIn(screenShown, QRect(20, 20, 40, 40)); }

    // Clicks at the point until `done` holds, again while nothing shows after a click (a cover took
    // it) but never while the cover is up.
    ::testing::AssertionResult clickUntil(QPoint at, const QString& what, const std::function<bool(const QImage&)>& done)
    {
        QElapsedTimer sinceClick;
        return waitUntil(
            what,
            [&] {
                const QImage shown = screenPicture();
                if (covered(shown)) return false;
                if (done(shown)) return true;
                if (!sinceClick.isValid() || sinceClick.elapsed() > 1000) {
                    click(at.x(), at.y());
                    sinceClick.start();
                }
                return false;
            },
            [&] { return describeDesktop(); });
    }

    // Clicks the tile and answers the menu it opens, with a picture of it.
    struct Menu {
        Panel window;
        QImage picture;
    };
    ::testing::AssertionResult openMenu(size_t tile, Menu* menu)
    {
        const QPoint at = tileArea(tile).center();
        if (auto shown = clickUntil(at, QStringLiteral("a menu is shown"), [&](const QImage&) { return panel().has_value(); }); !shown)
            return shown;
        if (auto shown = waitForPanel(&menu->window); !shown) return shown;
        // Drawn once its titles show.
        const bool drawn = waitUntil(QStringLiteral("the menu is drawn"),
                                     [&] {
                                         const QImage shown = screenPicture(menu->window.frame);
                                         return drawnIn(shown, shown.rect()) && !inkBands(shown).empty();
                                     },
                                     [&] { return describeDesktop(); });
        if (!drawn) return ::testing::AssertionFailure() << "the menu shows no titles";
        menu->picture = screenPicture(menu->window.frame);
        // It opens to the left of the pointer.
        if (menu->window.frame.right() > at.x() + 1)
            return ::testing::AssertionFailure() << "the menu opens to the right of the pointer at " << at.x() << ": right edge "
                                                 << menu->window.frame.right();
        return ::testing::AssertionSuccess();
    }
    void closeMenu()
    {
        tap(kEscape);
        EXPECT_TRUE(waitForNoPanel());
    }

    QSize screen;
};

TEST_F(RightToLeftOnX11, TheTileMenuReadsFromTheRightWithRemoveInRed)
{
    Menu menu;
    ASSERT_TRUE(openMenu(0, &menu));
    const std::vector<QRect> titles = inkBands(menu.picture);
    ASSERT_EQ(titles.size(), 2u) << "edit, remove";
    EXPECT_EQ(inkIn(menu.picture, titles[0], redInk).pixels, 0);
    EXPECT_GT(inkIn(menu.picture, titles[1], redInk).pixels, 10) << "remove is red";
    EXPECT_TRUE(titlesStandAtTheRight(menu.picture, titles));
    closeMenu();
}

TEST_F(RightToLeftOnX11, TheAddMenuOffersNothingThatNeedsADock)
{
    Menu menu;
    ASSERT_TRUE(openMenu(1, &menu));
    const std::vector<QRect> titles = inkBands(menu.picture);
    ASSERT_EQ(titles.size(), 2u) << "add by hand, clear all; no auto-listen, no batch add";
    EXPECT_GT(inkIn(menu.picture, titles[1], redInk).pixels, 10) << "clear all is red";
    EXPECT_TRUE(titlesStandAtTheRight(menu.picture, titles));
    closeMenu();
}

TEST_F(RightToLeftOnX11, TheSettingsPageNamesTheAppAtItsRight)
{
    // The page is centred on the screen; its header spans it inside 22 pt margins, the name on the
    // header's first line.
    const QRect page((screen.width() - SettingsView::kHostWidth) / 2, (screen.height() - SettingsView::kHostHeight) / 2,
                     SettingsView::kHostWidth, SettingsView::kHostHeight);
    const QRect nameLine(page.left() + SettingsView::kHorizontalPadding, page.top() + SettingsView::kTopPadding + 8,
                         SettingsView::kHostWidth - 2 * SettingsView::kHorizontalPadding, 26);
    const QRect pageTop(page.left() + 40, page.top() + 4, page.width() - 80, 8);
    ASSERT_TRUE(clickUntil(tileArea(2).center(), QStringLiteral("the settings page shows"),
                           [&](const QImage& shown) { return drawnIn(shown, pageTop); }));
    ASSERT_TRUE(waitUntil(QStringLiteral("the header shows the name"),
                          [&] { return drawnIn(screenPicture(), nameLine) && inkIn(screenPicture(), nameLine, darkInk).pixels > 20; },
                          [&] { return describeDesktop(); }));
    const Ink name = inkIn(screenPicture(), nameLine, darkInk);
    EXPECT_GT(name.meanX, nameLine.center().x() + nameLine.width() / 4) << "the name stands at " << name.meanX;
}

} // namespace

} // namespace velmor::x11::endtoend
