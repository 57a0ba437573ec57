// The panel's views draw on main and the compositor makes the pixels on its own queue: the backing
// store a reader sees is always the finished picture of the last display, with the pixels that
// drawing the views straight into a picture gives.

#include "switcher/OpenSession.h"
#include "switcher/SwitcherPanelFixture.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/PanelContent.h"

#include "platform/screens/Screens.h"
#include "platform/defaults/Defaults.h"
#include "support/PictureDifference.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/RoundedCornerCut.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

namespace velmor::test {
namespace {

class SwitcherPanelCompositionTest : public SwitcherPanelFixture {
protected:
    // The panel's content drawn straight into a picture at the screen's scale, as the window
    // shows it.
    QImage drawnDirectly()
    {
        SwitcherPanel& p = *s.switcherWindow();
        const QSize size = p.containerView()->size();
        const double scale = 2;
        QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        p.containerView()->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        QPainterPath outline;
        const QRectF bounds = QRectF(QPointF(0, 0), QSizeF(size));
        outline.addRoundedRect(bounds, SwitcherPanel::kCornerRadius, SwitcherPanel::kCornerRadius);
        cutToRoundedCorners(painter, outline, bounds, SwitcherPanel::kCornerRadius);
        return image;
    }

    // Cards with cached pictures of several colours and shapes (every third without one).
    void openWithPictures(int count, int index)
    {
        s.session().cardsForTesting() = cards(count);
        s.session().thumbnailsForTesting().clear();
        for (int i = 0; i < count; ++i) {
            if (i % 3 == 2) {
                s.session().thumbnailsForTesting().emplace_back(std::nullopt);
                continue;
            }
            QImage image(i % 2 ? QSize(448, 330) : QSize(300, 420), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromHsv((i * 40) % 360, 90, 220));
            s.session().thumbnailsForTesting().emplace_back(image);
            s.liveThumbnails().frames()->box(s.session().cards()[size_t(i)].windowID)->sourceFadeClaimed = true;
        }
        s.session().select(index);
        s.session().setThumbHeight(165);
        s.panelWindows().showSwitcherPanel();
    }

    static QImage testPicture(QColor color)
    {
        QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    }

    // The session's views again with the current value, drawn once more.
    void redisplay()
    {
        s.panelWindows().switcherHostingView()->setRootView(s.panelContent().makeSwitcherView(true));
        s.switcherWindow()->layoutContent();
        s.switcherWindow()->display();
    }
};

TEST_F(SwitcherPanelCompositionTest, TheComposedBackingStoreHasThePixelsOfDrawingTheViewsStraight)
{
    struct Case {
        int cards;
        int selected;
        bool floatTitles;
        bool glass;
        screens::Appearance appearance;
    };
    const Case cases[] = {
        {1, 0, false, true, screens::Appearance::light},   {7, 3, false, false, screens::Appearance::dark},
        {7, 6, true, true, screens::Appearance::dark},     {16, 12, true, false, screens::Appearance::light},
        {16, 0, false, true, screens::Appearance::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cards << " cards, card " << c.selected << " selected"
                                        << (c.floatTitles ? ", float titles" : "") << (c.glass ? ", glass" : "")
                                        << (c.appearance == screens::Appearance::dark ? ", dark" : ", light"));
        sim.setAppearance(c.appearance);
        set("switcher.titleStyle", platform::Value(c.floatTitles ? "float" : "scroll"));
        set("switcher.glassPanelEnabled", platform::Value(c.glass));
        openWithPictures(c.cards, c.selected);
        // Read before anything else ran: the reader waits for the compositor.
        const QImage composed = s.switcherWindow()->backingStore();
        ASSERT_EQ(composed.size(), drawnDirectly().size());
        EXPECT_EQ(composed.devicePixelRatio(), 2);
        EXPECT_EQ(pictureDifference(composed, drawnDirectly()), PictureDifference{});
        // The snapshot is drawn the same way.
        EXPECT_TRUE(s.switcherWindow()->render(2) == composed);
        s.closeSwitcher([] {});
        env.settle();
    }
}

TEST_F(SwitcherPanelCompositionTest, ANewerDisplayBeforeTheCompositorRanLeavesTheNewerPicture)
{
    openWithPictures(5, 0);
    const QImage first = s.switcherWindow()->render(2);

    // A rebuild with another title, while the first display still waits.
    s.session().cardsForTesting()[0].title = QStringLiteral("Renamed");
    redisplay();
    const QImage newest = drawnDirectly();
    ASSERT_FALSE(newest == first);
    EXPECT_TRUE(s.switcherWindow()->backingStore() == newest);
    // Later turns of the compositor bring back nothing older.
    env.settle();
    EXPECT_TRUE(s.switcherWindow()->backingStore() == newest);

    // The same with the first composition finished in between.
    s.session().cardsForTesting()[1].title = QStringLiteral("Renamed too");
    redisplay();
    env.settle();
    s.session().cardsForTesting()[2].title = QStringLiteral("Renamed as well");
    redisplay();
    EXPECT_TRUE(s.switcherWindow()->backingStore() == drawnDirectly());
}

TEST_F(SwitcherPanelCompositionTest, ADisplayAtTheSameMomentShowsEveryDrawnChangeMadeSinceTheLastOne)
{
    // A display with nothing drawn changed keeps the last picture; each of these changes, made at
    // the same moment as that display, must still reach the backing store.
    struct Case {
        const char* change;
        std::function<void(AppWindowSwitcher&, sim::Desktop&)> make;
        bool rebuild; // through a new view value, or with the views as they stand
    };
    const Case cases[] = {
        {"a card's title",
         [](AppWindowSwitcher& s, sim::Desktop&) { s.session().cardsForTesting()[1].title = QStringLiteral("Renamed"); }, true},
        {"a live frame",
         [](AppWindowSwitcher& s, sim::Desktop&) {
             s.liveThumbnails().frames()->box(s.session().cards()[0].windowID)->setImage(testPicture(Qt::darkRed));
         },
         false},
        {"the appearance", [](AppWindowSwitcher&, sim::Desktop& d) { d.setAppearance(screens::Appearance::dark); }, false},
        {"the theme",
         [](AppWindowSwitcher&, sim::Desktop&) { defaults::set(kPanelBackgroundKey, platform::Value(QStringLiteral("midnight"))); },
         false},
        {"the glass",
         [](AppWindowSwitcher&, sim::Desktop&) {
             defaults::set(QStringLiteral("switcher.glassHighTransparency"), platform::Value(true));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        sim.setAppearance(screens::Appearance::light);
        defaults::remove(kPanelBackgroundKey);
        defaults::remove(QStringLiteral("switcher.glassHighTransparency"));
        openWithPictures(5, 0);
        const QImage shown = s.switcherWindow()->backingStore();
        // Nothing changed: the same picture.
        redisplay();
        EXPECT_TRUE(s.switcherWindow()->backingStore() == shown);

        c.make(s, sim);
        if (c.rebuild) redisplay();
        else s.switcherWindow()->display();
        const QImage changed = s.switcherWindow()->backingStore();
        EXPECT_FALSE(changed == shown);
        EXPECT_TRUE(changed == drawnDirectly());
        s.closeSwitcher([] {});
        env.settle();
    }
}

} // namespace
} // namespace velmor::test
