/*
 * Follows an app icon from a path to the screen: a view looks in the shared cache and, when the
 * path is not there, shows no icon while a background load fetches, renders and caches one. That
 * load moves only when env.settle() runs the queues, so what is asserted before it is the first
 * frame and what comes after is the finished result. The last two tests call the renderer and a
 * cache of their own directly, without a view.
 */
#include "ui-kit/AppIconView.h"

#include "platform/sim/Desktop.h"
#include "platform/workspace/FileIcons.h"
#include "platform/workspace/Workspace.h"
#include "support/SimEnvironment.h"
#include "ui-kit/AppIconCache.h"

#include <QDir>

#include <gmock/gmock.h>

namespace velmor {
namespace {

using ::testing::ElementsAre;

// The icon loads run on the user-initiated global queue and come back on main; settle() runs both.
class AppIconViewTest : public test::SimTest {
protected:
    void SetUp() override
    {
        // At scale 2 an icon of 52 points is rendered at 104 pixels, the size expected wherever a
        // test leaves the display alone.
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}, .scale = 2});
        // Both calls are reads, traced here so that the recorder can answer how often and on which
        // queue the icon was fetched.
        sim.recorder().traceReadsOf({QStringLiteral("workspace.iconForFile"), QStringLiteral("graphics.bitmapContext")});
        env.settle();
    }

    // An app bundle folder in the world; answers the path the system uses.
    QString app(const QString& name)
    {
        // The resolved path is also the key under which the cache holds the icon.
        const QString path = sim.resolvePath(QStringLiteral("/Applications/") + name + QStringLiteral(".app"));
        QDir().mkpath(path);
        return path;
    }
    // Returns without running the queues, so a caller can still see the state before the load has
    // finished.
    std::unique_ptr<AppIconView> shownView(const QString& path, double size)
    {
        auto view = std::make_unique<AppIconView>(path, size);
        view->show();
        return view;
    }
    int iconFetches() { return env.sim.recorder().count(QStringLiteral("workspace"), QStringLiteral("iconForFile")); }
    AppIconCache& cache() { return AppIconCache::shared(); }
};

TEST_F(AppIconViewTest, AnUncachedPathShowsThePlaceholderThenTheRenderedIconFromTheUserInitiatedQueue)
{
    const QString mail = app(QStringLiteral("Mail"));
    auto view = shownView(mail, 64);
    EXPECT_EQ(view->icon(), std::nullopt); // the "app" symbol until the icon arrives
    env.settle();
    ASSERT_TRUE(view->icon());
    EXPECT_EQ(view->icon()->size(), QSize(104, 104));
    EXPECT_EQ(view->icon()->devicePixelRatio(), 2.0); // 52 points
    EXPECT_THAT(sim.recorder().queuesOf(QStringLiteral("workspace"), QStringLiteral("iconForFile")),
                ElementsAre(QStringLiteral("global.userInitiated")));
    // The cost is the image's bytes: 104 * 104 pixels * 4 bytes = 43264.
    EXPECT_THAT(cache().entries(), ElementsAre(AppIconCache::Entry{mail, QSize(104, 104), 43264}));
    // The view keeps the size it was given; the 52 points of the image do not depend on it.
    EXPECT_EQ(view->size(), QSize(64, 64));
}

TEST_F(AppIconViewTest, ACachedPathDrawsInTheFirstFrameAndViewsOfAnySizeShareTheOneImage)
{
    const QString mail = app(QStringLiteral("Mail"));
    auto first = shownView(mail, 16);
    env.settle();
    ASSERT_TRUE(first->icon());

    auto second = shownView(mail, 64);
    ASSERT_TRUE(second->icon()); // no turn of the main queue in between
    // Equal cache keys mean the two views share one image, where equal pixels could also come from
    // a second rendering.
    EXPECT_EQ(second->icon()->cacheKey(), first->icon()->cacheKey());
    EXPECT_EQ(iconFetches(), 1);
    EXPECT_EQ(cache().count(), 1);

    // Shown again: it has its icon and asks nobody.
    second->hide();
    second->show();
    EXPECT_EQ(iconFetches(), 1);
}

TEST_F(AppIconViewTest, TheRenderedSizeFollowsTheMainScreensScaleWhenTheLoadStarts)
{
    struct Case {
        const char* what;
        std::optional<double> screenScale; // none: no screen
        QSize pixels;
        // Four bytes a pixel: 52 * 52 * 4 = 10816 at scale 1, four times that at scale 2.
        int64_t cost;
    };
    const Case cases[] = {
        {"scale 1", 1.0, {52, 52}, 10816},
        {"scale 2", 2.0, {104, 104}, 43264},
        {"no screen: 2.0", std::nullopt, {104, 104}, 43264},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.removeDisplay(1);
        if (c.screenScale) sim.addDisplay({.id = 1, .scale = *c.screenScale});
        env.settle();
        // Each case takes a new app name (App1, App2, App3), as a path already cached would come
        // back at the scale of an earlier case.
        auto view = shownView(app(QStringLiteral("App%1").arg(++n)), 32);
        env.settle();
        ASSERT_TRUE(view->icon());
        EXPECT_EQ(view->icon()->size(), c.pixels);
        EXPECT_EQ(iconCost(*view->icon()), c.cost);
    }
}

TEST_F(AppIconViewTest, AMissingPathShowsTheWorkspacesGenericPictureRenderedAndCached)
{
    // Unlike the paths from app(), no folder is created for this one.
    const QString missing = sim.resolvePath(QStringLiteral("/Applications/Gone.app"));
    auto view = shownView(missing, 32);
    env.settle();
    ASSERT_TRUE(view->icon());
    // Rendered with the values the view uses here, 52 points at the display's scale of 2, so the
    // images can be compared pixel by pixel.
    const std::optional<QImage> expected = AppIconView::renderIcon(workspace::genericFileIcon(), 52, 2);
    ASSERT_TRUE(expected);
    EXPECT_EQ(*view->icon(), *expected);
    EXPECT_EQ(cache().count(), 1);
}

TEST_F(AppIconViewTest, APictureThatCannotBeRenderedShowsUnrenderedAndIsNotCached)
{
    const QString mail = app(QStringLiteral("Mail"));
    // The fault answers one call only: the first rendering fails and the one for the second view
    // below goes through.
    sim.faults().add({.service = QStringLiteral("graphics"), .call = QStringLiteral("bitmapContext"),
                      .answer = sim::FaultAnswer::none(), .once = true});
    auto view = shownView(mail, 32);
    env.settle();
    ASSERT_TRUE(view->icon());
    EXPECT_EQ(*view->icon(), workspace::iconForFile(mail)); // the workspace's own picture, full size
    EXPECT_EQ(cache().count(), 0);

    // The next new view for the path tries again.
    auto next = shownView(mail, 32);
    // Had the unrendered picture been cached, this view would have an icon already.
    EXPECT_EQ(next->icon(), std::nullopt);
    env.settle();
    ASSERT_TRUE(next->icon());
    EXPECT_EQ(next->icon()->size(), QSize(104, 104));
    EXPECT_EQ(cache().count(), 1);
}

TEST_F(AppIconViewTest, AViewGivenAnotherPathShowsTheNewAppsIconAndDropsTheOldResult)
{
    const QString mail = app(QStringLiteral("Mail")), notes = app(QStringLiteral("Notes"));
    auto view = shownView(mail, 32);
    env.settle();
    ASSERT_TRUE(view->icon());
    // The key identifies this very image, to tell later whether the view shows it or another one.
    const qint64 mailIcon = view->icon()->cacheKey();

    view->setPath(notes);
    EXPECT_EQ(view->icon(), std::nullopt); // the placeholder again
    env.settle();
    ASSERT_TRUE(view->icon());
    EXPECT_NE(view->icon()->cacheKey(), mailIcon);
    EXPECT_EQ(view->icon()->cacheKey(), cache().object(notes)->cacheKey());

    // A load still running for the old path lands nowhere.
    const QString maps = app(QStringLiteral("Maps"));
    view->setPath(maps);
    // No queue has run since the path was set to Maps, so that load finishes only after the view
    // has moved on to Mail.
    view->setPath(mail); // cached: shown at once
    EXPECT_EQ(view->icon()->cacheKey(), mailIcon);
    env.settle();
    EXPECT_EQ(view->icon()->cacheKey(), mailIcon);
    EXPECT_TRUE(cache().object(maps)); // the old load still finished and filled the cache

    // A size change keeps the icon.
    view->setIconSize(48);
    EXPECT_EQ(view->icon()->cacheKey(), mailIcon);
}

TEST_F(AppIconViewTest, AResultForAViewThatIsGoneIsDropped)
{
    auto view = shownView(app(QStringLiteral("Mail")), 32);
    // The view goes before its load has run; the load must finish without it and still fill the
    // cache.
    view.reset();
    env.settle();
    EXPECT_EQ(cache().count(), 1);
}

TEST(AppIconRenderingTest, RendersIntoASquareOfThePointSizeTimesTheScaleRoundedHalfAway)
{
    test::SimEnvironment env;
    QImage picture(256, 128, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    struct Case {
        double points, scale;
        int pixels;
    };
    // The halves tell the rounding apart: 2.5 gives 3, where rounding half to even would give 2,
    // while 3.5 gives 4 either way.
    const Case cases[] = {{52, 1, 52}, {52, 2, 104}, {52, 1.5, 78}, {2.5, 1, 3}, {3.5, 1, 4}, {52, 3, 156}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points * c.scale);
        const std::optional<QImage> icon = AppIconView::renderIcon(picture, c.points, c.scale);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), QSize(c.pixels, c.pixels));
        // The ratio comes from the rounded pixels, not from the scale asked for: 2.5 points on 3
        // pixels give 1.2, so the icon still measures exactly 2.5 points.
        EXPECT_DOUBLE_EQ(icon->devicePixelRatio() * c.points, c.pixels);
        EXPECT_EQ(icon->pixelColor(c.pixels / 2, c.pixels / 2), QColor(Qt::red)); // stretched to the square
    }
    // A null picture gives no icon instead of an empty square.
    EXPECT_EQ(AppIconView::renderIcon(QImage(), 52, 2), std::nullopt);
}

TEST(AppIconCacheTest, EvictsTheLeastRecentlyUsedBeyondTwoHundredIconsOrTheirBytes)
{
    test::SimEnvironment env;
    AppIconCache cache;
    EXPECT_EQ(AppIconCache::kCountLimit, 200);
    // Room for 200 icons of 104 pixels a side, 8652800 bytes, so a cache full of those reaches
    // both limits together.
    EXPECT_EQ(AppIconCache::kTotalCostLimit, 200 * 104 * 104 * 4);
    const QImage small(52, 52, QImage::Format_ARGB32_Premultiplied);
    // The 201 small icons cost 201 * 10816 = 2174016 bytes, far below the byte limit, so it is the
    // count that pushes out "0", the oldest.
    for (int i = 0; i < 201; ++i) cache.setObject(QString::number(i), small, iconCost(small));
    EXPECT_EQ(cache.count(), 200);
    EXPECT_FALSE(cache.object(QStringLiteral("0")));
    // Looking an entry up counts as a use, which moves "1" behind the others in the order of
    // eviction.
    ASSERT_TRUE(cache.object(QStringLiteral("1"))); // now the most recently used

    const QImage large(104, 104, QImage::Format_ARGB32_Premultiplied);
    // 200 newer entries fill the cache alone, so even the recently used "1" has to go. The total
    // then equals the limit exactly, which is still allowed.
    for (int i = 0; i < 200; ++i) cache.setObject(QStringLiteral("L%1").arg(i), large, iconCost(large));
    EXPECT_EQ(cache.count(), 200);
    EXPECT_EQ(cache.totalCost(), AppIconCache::kTotalCostLimit);
    EXPECT_FALSE(cache.object(QStringLiteral("1")));

    // A replaced entry counts once.
    cache.setObject(QStringLiteral("L199"), small, iconCost(small));
    EXPECT_EQ(cache.count(), 200);
    EXPECT_EQ(cache.totalCost(), AppIconCache::kTotalCostLimit - iconCost(large) + iconCost(small));
    EXPECT_EQ(iconCost(QImage()), 0);
}

} // namespace
} // namespace velmor
