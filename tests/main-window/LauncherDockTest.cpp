/*
 * Tests the launcher dock, from the arithmetic of its row to what its tiles do when hovered or
 * clicked. The first tests call the static layout functions directly; the others work on the dock
 * inside a full main view and move the pointer or click at tile centres taken from the dock. Menus
 * and alerts are answered by choices queued before the click that opens them, after which the
 * router and the app store show the effect. Time is simulated, so animations are checked at exact
 * moments by advancing the clock.
 */
#include "MainViewFixture.h"

#include "main-window/DockAppMenu.h"
#include "main-window/DockAppTile.h"
#include "launcher/DockAutoListenManager.h"
#include "support/CapabilityOverlay.h"

#include <gmock/gmock.h>

#include <QImage>
#include <QPainter>

namespace velmor::test {
namespace {

TEST(LauncherDockScaleTest, TilesShrinkWithTheListBetweenTheBounds)
{
    struct Case {
        double maxWidth;
        int apps;
        double scale;
    };
    // The scale is what remains of the width after the fixed parts, divided by 90 pt for each
    // tile, then held between 0.62 and 1. The fixed parts are 14 pt at each end, 9 for the divider
    // and 6 for each gap. With 12 apps there are 14 tiles and 14 gaps: 28 + 9 + 84 = 121 fixed and
    // 14 * 90 = 1260 for tiles. Without apps 28 + 9 + 12 = 49 is fixed, so 229 pt gives exactly
    // 180 / 180.
    const Case cases[] = {
        {1000, 20, 0.62},               // 0.42 unclamped: the row outgrows the dock
        {1000, 8, 1.0},                 // 1.003 unclamped
        {1000, 12, (1000 - 121) / 1260.0},
        {229, 0, 1.0},
        {228, 0, (228 - 49) / 180.0},
        {0, 0, 0.62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxWidth << " pt, " << c.apps << " apps");
        EXPECT_DOUBLE_EQ(LauncherDock::tileScale(c.maxWidth, c.apps), c.scale);
    }
}

TEST(LauncherDockScaleTest, AnUnclampedRowFillsTheMaximumWidthExactly)
{
    // Padding, gaps and divider keep their size while the tiles shrink, which is why the row can
    // meet the maximum exactly instead of coming near it.
    const LauncherDock::RowLayout row = LauncherDock::rowLayout(12, 1000, 0);
    EXPECT_DOUBLE_EQ(row.width, 1000);
    // The row holds the add and settings tiles after the apps, so 12 apps make 14 tiles, with the
    // add tile at index 12.
    ASSERT_EQ(row.tiles.size(), 14u);
    EXPECT_DOUBLE_EQ(row.tiles[0].left(), 14);
    EXPECT_DOUBLE_EQ(row.tiles[1].left() - row.tiles[0].right(), 6);
    // Divider: 1 pt wide with 4 pt each side, between the apps and the add tile.
    EXPECT_DOUBLE_EQ(row.divider.width(), 1);
    EXPECT_DOUBLE_EQ(row.divider.left(), row.tiles[11].right() + 6 + 4);
    EXPECT_DOUBLE_EQ(row.tiles[12].left(), row.divider.right() + 4 + 6);

    // At full size the pill is 92 high and every tile ends 84 below its top.
    const LauncherDock::RowLayout full = LauncherDock::rowLayout(2, 1000, 0);
    EXPECT_DOUBLE_EQ(full.pillHeight, 92);
    EXPECT_DOUBLE_EQ(full.tiles[0].bottom(), 84);
    // This is seven tenths of the 76 pt height that the hint text has below.
    EXPECT_DOUBLE_EQ(full.divider.height(), 53.2);
    // Without apps the hint text takes the apps' place, 76 high with 8 pt either side.
    const LauncherDock::RowLayout empty = LauncherDock::rowLayout(0, 1000, 100);
    ASSERT_TRUE(empty.emptyText);
    EXPECT_DOUBLE_EQ(empty.emptyText->height(), 76);
    EXPECT_DOUBLE_EQ(empty.emptyText->left(), 14 + 8);
    // In order: padding, the hint (100 + 2 * 8), gap, divider with its margins, gap, add tile,
    // gap, settings tile, padding. That makes 351.
    EXPECT_DOUBLE_EQ(empty.width, 14 + 116 + 6 + 9 + 6 + 90 + 6 + 90 + 14);
}

class LauncherDockTest : public MainViewTest {};

TEST_F(LauncherDockTest, DockStaysInvisibleUntilItHasMeasuredItselfThenScrollsWhenTooWide)
{
    // The view is rebuilt by hand, because makeView() would run the on-appear step and a second of
    // time and so pass the unmeasured state this test looks at.
    view.reset();
    view = std::make_unique<MainView>();
    view->resize(1080, 875);
    EXPECT_EQ(dock().contentWidth(), 0);
    // Until it is measured the dock doesn't answer to the pointer either, not even at a tile's own
    // centre.
    EXPECT_FALSE(dock().tileAt(tileCentre(0)));
    env.settle();
    EXPECT_GT(dock().contentWidth(), 0);

    std::vector<DockApp> apps;
    for (int i = 0; i < 20; ++i) apps.push_back(app(QStringLiteral("com.example.app%1").arg(i)));
    setApps(apps);
    EXPECT_DOUBLE_EQ(dock().maxWidth(), 1000);
    EXPECT_DOUBLE_EQ(dock().currentTileScale(), 0.62);
    // 22 tiles of 90 * 0.62 pt and 169 pt of fixed parts come to 1396.6, so even at the smallest
    // scale the row is wider than the dock and has to scroll.
    EXPECT_GT(dock().contentWidth(), 1000);
    EXPECT_DOUBLE_EQ(dock().frame().width(), 1000);
    EXPECT_DOUBLE_EQ(dock().frame().height(), 118);
    // Far more than there is to scroll: the offset must stop at the end of the row, where the last
    // tile keeps its 14 pt of padding.
    dock().scrollBy(1e6);
    EXPECT_DOUBLE_EQ(dock().scrollOffset(), dock().contentWidth() - 1000);
    EXPECT_NEAR(dock().tileFrame(21).right(), dock().frame().right() - 14, 1e-9);
}

TEST_F(LauncherDockTest, HoverEnlargesTheIconAndShowsOneLabelBelowTheTile)
{
    setApps({app(QStringLiteral("com.example.mail")), app(QStringLiteral("com.example.notes"))});
    view->pointerMoved(tileCentre(1));
    const LauncherTileContainer& notes = *dock().tiles()[1];
    EXPECT_TRUE(notes.hovered());
    // The icon's scale is a function of the time passed in, so the whole 0.16 s of growth can be
    // probed without moving the clock.
    const double now = dispatch::uptime();
    EXPECT_DOUBLE_EQ(notes.iconScale(now), 1.0);
    EXPECT_GT(notes.iconScale(now + 0.08), 1.0);
    EXPECT_LT(notes.iconScale(now + 0.08), 1.1);
    EXPECT_DOUBLE_EQ(notes.iconScale(now + 0.16), 1.1);
    auto label = dock().hoveredLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->title, QStringLiteral("notes"));
    EXPECT_DOUBLE_EQ(label->frame.center().x(), dock().tileFrame(1).center().x());
    // The label's centre lies 23 pt below the tile and half its height is 11, so it ends 34 below
    // the tile. With the tile ending at 84 that gives the 118 checked next.
    EXPECT_DOUBLE_EQ(label->frame.center().y(), dock().tileFrame(1).bottom() + 23);
    EXPECT_DOUBLE_EQ(label->frame.height(), 22);
    // At full size the label lies under the pill, inside the dock's 118 pt.
    EXPECT_DOUBLE_EQ(label->frame.bottom(), dock().frame().top() + 118);

    // Moving on moves the label; leaving the dock removes it.
    view->pointerMoved(tileCentre(addTile()));
    EXPECT_FALSE(dock().tiles()[1]->hovered());
    EXPECT_EQ(dock().hoveredLabel()->title, QStringLiteral("新增"));
    view->pointerMoved(QPointF(3, 3));
    EXPECT_FALSE(dock().hoveredLabel());
}

// A hover marks only what it changes, and all of it: every pixel that differs between two whole
// pictures of the window lies in what the dock asked to have drawn again, from the move through the
// hover's last frame, on to another tile and off the dock; a far tile is never marked.
TEST_F(LauncherDockTest, AHoverMarksForRepaintEveryPixelItChangesAndNoFarTile)
{
    std::vector<DockApp> apps;
    // Every other app has a key, so tiles with and without a key badge stand side by side under
    // the moving hover.
    for (int i = 0; i < 8; ++i)
        apps.push_back(app(QStringLiteral("com.example.app%1").arg(i), i % 2 ? 18 + i : 0, i % 2 ? events::kOptionFlag : 0));
    setApps(apps);
    const auto picture = [&] {
        // Two pixels for each point, so that changes finer than a point are seen too. The
        // comparison halves the pixel coordinates to get back to the points in which the region is
        // marked.
        QImage image(view->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(112, 128, 150));
        QPainter painter(&image);
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage shown = picture();
    EXPECT_TRUE(dock().pendingRepaint().isEmpty());
    const QPoint farTile = dock().tileFrame(7).center().toPoint();
    int changedPixels = 0;
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        // Read before the next picture is taken, so that drawing the picture can't alter what the
        // step is judged by.
        const QRegion marked = dock().pendingRepaint();
        EXPECT_FALSE(marked.contains(farTile));
        const QImage next = picture();
        int outside = 0;
        for (int y = 0; y < next.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(next.constScanLine(y));
            for (int x = 0; x < next.width(); ++x) {
                if (a[x] == b[x]) continue;
                ++changedPixels;
                if (!marked.contains(QPoint(x / 2, y / 2))) ++outside;
            }
        }
        EXPECT_EQ(outside, 0);
        // Each step is compared with the one just before it, so a change must be marked in the
        // very step in which it appears.
        shown = next;
    };
    const auto frames = [&](const char* what) {
        // 15 frames last 0.25 s, well past the 0.16 s a hover takes, so the last frame of the
        // animation is among them.
        for (int i = 0; i < 15; ++i) {
            env.advance(1.0 / 60);
            check(what);
        }
    };
    view->pointerMoved(tileCentre(1));
    check("onto a tile");
    frames("its hover growing");
    // Without this the test would also pass if the hover drew nothing at all.
    EXPECT_GT(changedPixels, 0);
    view->pointerMoved(tileCentre(2));
    check("onto the next tile");
    frames("one hover shrinking, the other growing");
    view->pointerMoved(QPointF(3, 3));
    check("off the dock");
    frames("the last hover shrinking");
    EXPECT_FALSE(dock().isAnimating());
}

TEST_F(LauncherDockTest, ListChangesSpringIntoPlace)
{
    setApps({app(QStringLiteral("com.example.mail"))});
    // Measured from the dock's left edge, because the centred dock itself moves when its row gets
    // wider.
    const double addBefore = dock().tileFrame(addTile()).left() - dock().frame().left();
    // Assigned straight to the store: setApps() lets a second pass, and the start of the spring
    // would be over.
    DockAppStore::shared().assignApps({app(QStringLiteral("com.example.mail")), app(QStringLiteral("com.example.notes"))});
    env.settle();
    // The new tile grows from 0.3 about its place; the others start where they stood in the row.
    EXPECT_NEAR(dock().tileFrame(1).width(), 90 * 0.3, 1e-9);
    // addTile() is worked out anew and now gives 2 instead of 1. It is the same tile, still at its
    // old place in the row.
    EXPECT_NEAR(dock().tileFrame(addTile()).left() - dock().frame().left(), addBefore, 1e-9);
    EXPECT_TRUE(dock().isAnimating());
    env.advance(2.0);
    EXPECT_FALSE(dock().isAnimating());
    EXPECT_DOUBLE_EQ(dock().tileFrame(1).width(), 90);
}

TEST_F(LauncherDockTest, BadgeShowsTheMarkAndTheKeyEachOnlyWhenDue)
{
    DockAutoListenManager::shared().setEnabled(false);
    setApps({app(QStringLiteral("com.example.mail")), app(QStringLiteral("com.example.notes"), 18, events::kOptionFlag),
             app(QStringLiteral("com.example.maps"), 0, 0, DockApp::Source::auto_)});
    // The cast holds for the app tiles, here indices 0 to 2. The add and settings tiles come after
    // them.
    auto tile = [&](size_t i) { return static_cast<const DockAppTile*>(dock().tiles()[i].get()); };
    EXPECT_FALSE(tile(2)->showAutoBadge()); // an auto entry while auto-listen is off
    // The mark needs both an entry of automatic source and auto-listen switched on. The manual
    // entry at index 0 stays without it.
    store().setAutoListenEnabled(true);
    EXPECT_TRUE(tile(2)->showAutoBadge());
    EXPECT_FALSE(tile(0)->showAutoBadge());

    // Without a painter the call just returns the badge's frame. With neither mark nor key what is
    // left is 8 by 2 pt, and the corner it hangs on is (100, 50).
    const QRectF empty = DockAppTile::paintBadge(nullptr, {100, 50}, false, QString(), false);
    EXPECT_EQ(empty.size(), QSizeF(8, 2));
    // Over the top-trailing corner, 2 pt further out.
    EXPECT_DOUBLE_EQ(empty.right(), 102);
    EXPECT_DOUBLE_EQ(empty.top(), 48);
    // Right to left, the badge hangs on the other side: its left edge lies 2 pt before the given
    // corner instead of its right edge 2 pt after it.
    const QRectF mirrored = DockAppTile::paintBadge(nullptr, {100, 50}, false, QString(), true);
    EXPECT_DOUBLE_EQ(mirrored.left(), 98);
    const QRectF key = DockAppTile::paintBadge(nullptr, {100, 50}, false, QStringLiteral("⌥1"), false);
    const QRectF both = DockAppTile::paintBadge(nullptr, {100, 50}, true, QStringLiteral("⌥1"), false);
    EXPECT_GT(key.width(), 8);
    EXPECT_GT(both.width(), key.width() + 2);
}

TEST_F(LauncherDockTest, ClickAnywhereInTheTileAreaOpensTheAppMenuToEditOrRemove)
{
    const DockApp mail = app(QStringLiteral("com.example.mail"), 18, events::kOptionFlag);
    setApps({mail, app(QStringLiteral("com.example.notes"))});
    // Beside the icon, near the tile's edge.
    const QRectF tile = dock().tileFrame(0);
    // The choice is queued ahead because the menu is opened and answered within the click. The
    // number is an index into the menu's titles.
    windowing().queueMenuChoice(0);
    view->click(QPointF(tile.left() + 1, tile.bottom() - 1));
    ASSERT_TRUE(lastMenu());
    EXPECT_EQ(lastMenu()->titles, (QStringList{"修改", "移除"}));
    ASSERT_TRUE(router().addAppRoute());
    EXPECT_EQ(router().addAppRoute()->identifier(), QStringLiteral("edit-com.example.mail"));
    EXPECT_EQ(router().addAppRoute()->app, mail);
    // The shared menu object must let go of its callbacks once it has closed, or they would still
    // be there for the next tile's menu.
    EXPECT_FALSE(DockAppMenu::shared().onEdit);
    EXPECT_FALSE(DockAppMenu::shared().onRemove);
    router().setAddAppRoute(std::nullopt);

    windowing().queueMenuChoice(1);
    view->click(tileCentre(0));
    ASSERT_EQ(store().apps.size(), 1u);
    EXPECT_EQ(store().apps[0].bundleID, QStringLiteral("com.example.notes"));

    // A menu closed without a choice changes nothing.
    view->click(tileCentre(0));
    EXPECT_EQ(store().apps.size(), 1u);
    EXPECT_FALSE(router().addAppRoute());
}

TEST_F(LauncherDockTest, AddMenuItemsFollowAutoListenAndTheList)
{
    struct Case {
        bool listening;
        bool withApps;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "listening " << c.listening << ", apps " << c.withApps);
        DockAutoListenManager::shared().setEnabled(c.listening);
        setApps(c.withApps ? std::vector<DockApp>{app(QStringLiteral("com.example.mail"))} : std::vector<DockApp>{});
        store().setAutoListenEnabled(c.listening);
        view->click(tileCentre(addTile()));
        ASSERT_TRUE(lastMenu());
        EXPECT_EQ(lastMenu()->titles,
                  (QStringList{c.listening ? "自动监听（开启）" : "自动监听（关闭）", "-", "批量新增", "手动新增", "-", "全部清除"}));
        // Separators count as disabled entries. Batch add is off while auto-listen runs, and
        // clearing needs at least one app.
        EXPECT_EQ(lastMenu()->enabled, (std::vector<bool>{true, false, !c.listening, true, false, c.withApps}));
    }
}

// Auto-listen and batch add read the system Dock: a desktop without one offers neither, and
// the first entry then adds by hand.
TEST_F(LauncherDockTest, WithoutASystemDockTheAddMenuOffersOnlyWhatNeedsNoDock)
{
    const CapabilityOverlay noDock({{system::Capability::systemDock, false}});
    setApps({app(QStringLiteral("com.example.mail"))});
    // The same index picks the auto-listen entry in the full menu. Here it must reach the manual
    // dialog, so choices have to follow the entries really shown and not fixed positions.
    windowing().queueMenuChoice(0);
    view->click(tileCentre(addTile()));
    ASSERT_TRUE(lastMenu());
    EXPECT_EQ(lastMenu()->titles, (QStringList{"手动新增", "-", "全部清除"}));
    EXPECT_EQ(router().addAppRoute(), AddAppRoute::manual());
    EXPECT_FALSE(router().batchAddPresented());
}

TEST_F(LauncherDockTest, AddMenuOpensTheDialogsAndTogglesAutoListen)
{
    DockAutoListenManager::shared().setEnabled(false);
    store().setAutoListenEnabled(false);
    // Separators take up an index too: 0 is auto-listen, 2 batch add, 3 manual add and 5 clear
    // all.
    windowing().queueMenuChoice(3);
    view->click(tileCentre(addTile()));
    EXPECT_EQ(router().addAppRoute(), AddAppRoute::manual());
    router().setAddAppRoute(std::nullopt);
    windowing().queueMenuChoice(2);
    view->click(tileCentre(addTile()));
    EXPECT_TRUE(router().batchAddPresented());
    router().setBatchAddPresented(false);
    windowing().queueMenuChoice(0);
    view->click(tileCentre(addTile()));
    EXPECT_TRUE(store().autoListenEnabled);
}

TEST_F(LauncherDockTest, ClearAllAsksFirstAndReturnCancels)
{
    using Answer = sim::WindowingBackend::AlertAnswer;
    DockAutoListenManager::shared().setEnabled(false);
    setApps({app(QStringLiteral("com.example.mail"))});
    windowing().queueMenuChoice(5);
    // Return belongs to the button whose key is a carriage return, which is the cancel button, so
    // the app stays in the list.
    windowing().queueAlertAnswer({Answer::Kind::returnKey, 0});
    view->click(tileCentre(addTile()));
    ASSERT_FALSE(windowing().alertsShown().empty());
    const screens::AlertSpec& alert = windowing().alertsShown().back();
    EXPECT_EQ(alert.messageText, QStringLiteral("全部清除"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("确定要清除全部应用吗？"));
    EXPECT_EQ(alert.style, screens::AlertStyle::warning);
    EXPECT_TRUE(alert.hasIcon);
    EXPECT_EQ(alert.buttons, (std::vector<screens::AlertButton>{{QStringLiteral("全部清除"), QString()},
                                                                 {QStringLiteral("取消"), QStringLiteral("\r")}}));
    EXPECT_EQ(store().apps.size(), 1u);

    windowing().queueMenuChoice(5);
    // Button 0 is the confirming one, first in the alert's list.
    windowing().queueAlertAnswer({Answer::Kind::button, 0});
    view->click(tileCentre(addTile()));
    EXPECT_TRUE(store().apps.empty());
    env.advance(1.0);
    // What remains are the add and settings tiles, which don't depend on the list.
    EXPECT_EQ(dock().tiles().size(), 2u);
}

TEST_F(LauncherDockTest, SettingsTileOpensSettingsWithoutAnimation)
{
    view->click(tileCentre(addTile() + 1));
    EXPECT_EQ(router().overlay(), LauncherOverlay::settings);
    EXPECT_EQ(dock().tiles().back()->title(), QStringLiteral("设置"));
}

} // namespace
} // namespace velmor::test
