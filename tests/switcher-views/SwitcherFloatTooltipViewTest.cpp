/*
 * Checks the tooltip bubble at two levels: the outline path alone, then the widget rendered into a
 * transparent image, where a pixel's alpha tells whether something was painted. The view tests
 * change a state object that the view shares, then render or ask again on the same view.
 */
#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/SwitcherFloatTooltipShape.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher-views/SwitcherTheme.h"

#include "platform/defaults/Defaults.h"
#include "support/SimEnvironment.h"

#include <QImage>

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(SwitcherFloatTooltipShapeTest, TheArrowHangsUnderTheBodyAndOverlapsItsEdge)
{
    const SwitcherFloatTooltipShape shape{40, 14, 8, 10};
    // The arrow takes 8 of the rect's 38 points, which leaves 38 - 8 = 30 for the body.
    const QPainterPath path = shape.path(QRectF(0, 0, 120, 38));
    // The body ends at 30; the arrow's base lies one point inside it and its tip at the bottom.
    EXPECT_TRUE(path.contains(QPointF(40, 29.5)));
    EXPECT_TRUE(path.contains(QPointF(40, 36.5)));
    // The 14-wide base spans 33 to 47 at y 29 and narrows to the tip at 38. At 30.5 about 5.8
    // points remain on either side of 40, so 35 is still inside, while 32 lies outside even the
    // base.
    EXPECT_TRUE(path.contains(QPointF(35, 30.5)));
    EXPECT_FALSE(path.contains(QPointF(32, 31))) << "beside the arrow's base";
    EXPECT_FALSE(path.contains(QPointF(60, 34))) << "under the body, away from the arrow";
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5))) << "a rounded corner";
    EXPECT_TRUE(path.contains(QPointF(60, 15)));
}

class SwitcherFloatTooltipViewTest : public test::SimTest {
protected:
    SwitcherFloatTooltipViewTest()
    {
        test::ensureQtApplication();
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}});
        state->setTitle(QStringLiteral("Inbox"));
        state->setBubbleWidth(100);
        state->setArrowCenterX(50);
        view.resize(100, 42);
    }
    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, which would otherwise fill the
        // image and give every pixel an alpha.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Must stay declared before the view: members are initialized in declaration order, and the
    // view's initializer reads this pointer.
    std::shared_ptr<FloatTooltipState> state = std::make_shared<FloatTooltipState>();
    SwitcherFloatTooltipView view{state};
};

TEST_F(SwitcherFloatTooltipViewTest, TheBubbleShowsOnlyWhileVisibleAndAMinimizedWindowsIsFainter)
{
    // Just above the arrow's tip, under the body.
    const int y = int(view.bubbleRect().bottom()) - 2;
    EXPECT_EQ(qAlpha(render().pixel(50, y)), 0) << "hidden";
    state->setVisible(true);
    const int shown = qAlpha(render().pixel(50, y));
    EXPECT_GT(shown, 0) << "the arrow";
    EXPECT_EQ(qAlpha(render().pixel(90, y)), 0) << "beside the arrow";
    state->setDimmed(true);
    // Dimming scales the alpha by 0.72, so 200 would become 144; the tolerance of 2 absorbs 8-bit
    // rounding.
    EXPECT_NEAR(qAlpha(render().pixel(50, y)), shown * 0.72, 2);
}

TEST_F(SwitcherFloatTooltipViewTest, TheTitleColourIsTheStoredOneElseTheThemesText)
{
    sim.setAppearance(screens::Appearance::dark);
    EXPECT_EQ(view.textColor(), SwitcherTheme::dark().text);
    sim.setAppearance(screens::Appearance::light);
    EXPECT_EQ(view.textColor(), SwitcherTheme::light().text);
    defaults::set(QStringLiteral("switcher.titleColor"), platform::Value("#FF8000"));
    EXPECT_EQ(view.textColor(), QColor(255, 128, 0));
    // Qt knows this colour name, but the view does not take it and falls back to the theme, as it
    // does with nothing stored.
    defaults::set(QStringLiteral("switcher.titleColor"), platform::Value("orange"));
    EXPECT_EQ(view.textColor(), SwitcherTheme::light().text);
}

} // namespace
} // namespace velmor
