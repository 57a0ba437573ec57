#include "ui-kit/OverlayScrollConfiguratorView.h"

#include "platform/sim/Desktop.h"
#include "support/SimEnvironment.h"
#include "ui-kit/OverlayScroller.h"
#include "ui-kit/ScrollFadeController.h"
#include "ui-kit/ScrollViewStyle.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velmor {
namespace {

using screens::ScrollerStyle;

QScrollArea* scrollArea(QWidget* parent, int contentHeight = 2000)
{
    auto* area = new QScrollArea(parent);
    auto* content = new QWidget;
    content->setMinimumSize(300, contentHeight);
    area->setWidget(content);
    area->setFixedSize(200, 150);
    return area;
}

int controllers(const QAbstractScrollArea& area)
{
    return int(area.findChildren<ScrollFadeController*>(QString(), Qt::FindDirectChildrenOnly).size());
}

// A window of two panes: a list (scroll view A, with the configurator inside its content) and a
// scroll view B holding a nested scroll view C.
class OverlayScrollersTest : public ::testing::Test {
protected:
    test::SimEnvironment env;
    QWidget window;
    QScrollArea* a = nullptr;
    QScrollArea* b = nullptr;
    QScrollArea* c = nullptr;
    OverlayScrollConfiguratorView* configurator = nullptr;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        a = scrollArea(&window);
        b = scrollArea(&window);
        layout->addWidget(a);
        layout->addWidget(b);
        c = scrollArea(b->widget());
        configurator = new OverlayScrollConfiguratorView(a->widget());
    }
    static bool isConfigured(const QAbstractScrollArea& area)
    {
        return scrollerStyle(area) == ScrollerStyle::overlay && !automaticallyAdjustsContentInsets(area) &&
               controllers(area) == 1;
    }
};

TEST_F(OverlayScrollersTest, EnteringAWindowConfiguresEveryScrollViewOnceWhateverTheLayoutPasses)
{
    EXPECT_TRUE(isConfigured(*a)); // the enclosing scroll view, on the move into its parent
    EXPECT_FALSE(isConfigured(*b));
    window.show();
    for (QScrollArea* area : {a, b, c}) EXPECT_TRUE(isConfigured(*area));
    for (int i = 0; i < 20; ++i) {
        env.advance(0.3);
        configurator->layout();
    }
    configurator->applyForced();
    for (QScrollArea* area : {a, b, c}) {
        EXPECT_EQ(controllers(*area), 1);
        // The toolkit's bars stay as the value models; ours are drawn over the content.
        EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        ASSERT_NE(verticalScroller(*area), nullptr);
        EXPECT_EQ(&verticalScroller(*area)->valueModel(), area->verticalScrollBar());
    }
}

TEST_F(OverlayScrollersTest, LayoutPassesWalkTheWindowAtMostEveryQuarterSecondUnlessForced)
{
    window.show();
    const double walked = *configurator->lastFullWalkAt();
    auto* late = scrollArea(&window);
    env.advance(0.1);
    configurator->layout();
    EXPECT_FALSE(isConfigured(*late));
    EXPECT_EQ(configurator->lastFullWalkAt(), walked);
    env.advance(0.149);
    configurator->layout();
    EXPECT_FALSE(isConfigured(*late));
    env.advance(0.001); // 0.25 s after the walk
    configurator->layout();
    EXPECT_TRUE(isConfigured(*late));

    // A change of the system's preferred style walks at once.
    auto* later = scrollArea(&window);
    configurator->layout();
    EXPECT_FALSE(isConfigured(*later));
    env.sim.setScrollerStyle(ScrollerStyle::legacy);
    env.settle();
    EXPECT_TRUE(isConfigured(*later));

    // So does a move to another parent.
    auto* another = scrollArea(&window);
    configurator->setParent(b->widget());
    EXPECT_TRUE(isConfigured(*another));
}

TEST_F(OverlayScrollersTest, OutsideAWindowTheWalkStartsFromTheParentOrTheViewItself)
{
    QWidget pane; // never shown
    auto* inside = scrollArea(&pane);
    QWidget elsewhere;
    auto* notReached = scrollArea(&elsewhere);
    auto* holder = new QWidget(&pane);
    auto* sibling = scrollArea(holder);
    auto* loose = new OverlayScrollConfiguratorView(holder);
    EXPECT_TRUE(isConfigured(*sibling)); // the parent's tree
    EXPECT_FALSE(isConfigured(*inside));
    EXPECT_FALSE(isConfigured(*notReached));

    OverlayScrollConfiguratorView alone;
    alone.applyForced();
    EXPECT_TRUE(alone.lastFullWalkAt().has_value());
    (void)loose;
}

// One scroll view with its controller, over a list that scrolls both ways.
class ScrollFadeTest : public ::testing::Test {
protected:
    test::SimEnvironment env;
    QWidget window;
    QScrollArea* area = nullptr;

    void SetUp() override
    {
        area = scrollArea(&window);
        area->widget()->setMinimumSize(900, 2000);
        OverlayScrollConfiguratorView::configure(*area);
        window.show();
    }
    OverlayScroller& vertical() { return *verticalScroller(*area); }
    OverlayScroller& horizontal() { return *horizontalScroller(*area); }
    void scrollBy(int pixels) { area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + pixels); }
};

TEST_F(ScrollFadeTest, ScrollersStayHiddenUntilAScrollAndFadeAfterTheLastOne)
{
    EXPECT_EQ(vertical().alphaValue(), 0);
    EXPECT_EQ(horizontal().alphaValue(), 0);

    // Two seconds of scrolling keep them up.
    for (int i = 0; i < 20; ++i) {
        scrollBy(10);
        env.advance(0.1);
        EXPECT_EQ(vertical().alphaValue(), 1);
        EXPECT_EQ(horizontal().alphaValue(), 1);
    }
    env.advance(0.599); // 0.699 s after the last movement
    EXPECT_EQ(vertical().alphaValue(), 1);
    env.advance(0.001);
    EXPECT_TRUE(vertical().isFading());
    env.advance(0.125);
    EXPECT_NEAR(vertical().alphaValue(), 0.5, 1e-6);
    EXPECT_NEAR(horizontal().alphaValue(), 0.5, 1e-6);

    // A scroll during the fade puts them back at once and counts again from there.
    scrollBy(10);
    EXPECT_EQ(vertical().alphaValue(), 1);
    env.advance(0.699);
    EXPECT_EQ(vertical().alphaValue(), 1);
    env.advance(0.001 + 0.25);
    EXPECT_EQ(vertical().alphaValue(), 0);
    EXPECT_FALSE(vertical().isFading());
}

TEST_F(ScrollFadeTest, TheSystemsRevealIsUndoneUnlessTheContentMovedWithinTheHideDelay)
{
    vertical().setAlphaValue(1); // the pointer over a scroller that never scrolled
    EXPECT_EQ(vertical().alphaValue(), 0);

    scrollBy(10);
    env.advance(0.8); // faded out by now: 0.7 s + fading
    env.advance(0.2);
    vertical().setAlphaValue(1); // a second after the scroll
    EXPECT_EQ(vertical().alphaValue(), 0);

    scrollBy(10);
    env.advance(0.5);
    horizontal().setAlphaValue(0.9); // within 0.7 s of the scroll: left alone
    EXPECT_EQ(horizontal().alphaValue(), 0.9);

    env.advance(2);
    vertical().setAlphaValue(0.005); // not a reveal
    EXPECT_EQ(vertical().alphaValue(), 0.005);
}

TEST_F(ScrollFadeTest, APendingFadeCheckOfAReleasedScrollViewDoesNothing)
{
    scrollBy(10);
    delete area;
    env.advance(1.0);
    EXPECT_EQ(env.time.pendingTaskCount(), 0u);
}

TEST_F(ScrollFadeTest, AScrollViewWithoutAHorizontalBarGetsOnlyAVerticalScroller)
{
    auto* narrow = scrollArea(&window);
    narrow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollConfiguratorView::configure(*narrow);
    EXPECT_NE(verticalScroller(*narrow), nullptr);
    EXPECT_EQ(horizontalScroller(*narrow), nullptr);
    EXPECT_EQ(verticalScroller(*narrow)->alphaValue(), 0);

    setScrollerStyle(*narrow, ScrollerStyle::legacy); // the bars come back as they were
    EXPECT_EQ(verticalScroller(*narrow), nullptr);
    EXPECT_EQ(narrow->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(narrow->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

} // namespace
} // namespace velmor
