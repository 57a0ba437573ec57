/*
 * Checks the floating title bubble of the switcher panel: when it exists, where it sits, when it
 * hides and how it moves, fades and draws. A test opens a session with the float style, feeds a
 * card frame to the session as the grid would, and runs the update. It then compares two views of
 * the result: the tooltip's state, which holds the intended frame, arrow and opacity, and the
 * simulated window, which holds what is on screen at that moment. The style has to be set before
 * the session opens, and time passes just when a test advances it.
 */
#include "switcher/OpenSession.h"
#include "switcher/SwitcherPanelFixture.h"

#include "platform/screens/AnimationContext.h"
#include "platform/screens/SystemFont.h"
#include "platform/sim/WindowingBackend.h"
#include "services/Localization.h"
#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher/CloseBatch.h"
#include "switcher/WindowCloser.h"

#include <QFontMetricsF>

#include <cmath>

namespace velmor::test {
namespace {

using platform::ScreenRect;

// A panel of seven cards with the floating title; each case hands the tooltip its card frames as
// the grid reports them and runs the update.
class SwitcherFloatTooltipTest : public SwitcherPanelFixture {
protected:
    // The style is stored before the session opens, because it is read as the panel is shown and a
    // later change makes no tooltip.
    void openFloat(int count = 7, int index = 0)
    {
        set("switcher.titleStyle", platform::Value("float"));
        open(count, index);
    }
    // Valid just while a session with a tooltip is open; after a close the pointer is null, so
    // tests then ask the panel windows directly.
    FloatTooltipState& state() { return *s.panelWindows().floatTooltipState(); }
    // Returns a snapshot by value, so a test has to call it again after advancing time or moving
    // the bubble.
    screens::WindowState tooltip() { return s.panelWindows().floatTooltipWindow()->state(); }
    // The bubble's width for a title at the medium title size.
    static double bubbleWidth(const QString& text)
    {
        // The text's advance is rounded up to a whole point before 20 points of padding are added,
        // so an advance of 70.3 gives a width of 91.
        return std::ceil(QFontMetricsF(screens::systemFont(18, QFont::Medium)).horizontalAdvance(text)) + 20;
    }
    void place(const QRectF& card)
    {
        // Replaces the whole set of reported frames with one for the selected card, in the panel's
        // coordinates with y running down from its top.
        s.session().setCardFrames({{s.session().selectedIndex(), card}});
        s.panelWindows().updateFloatTooltip();
    }
};

TEST_F(SwitcherFloatTooltipTest, OnlyTheFloatStyleAtShowTimeMakesATooltip)
{
    // The empty string stands for no stored style and has to come first, since the loop never
    // removes the setting again.
    for (const char* style : {"", "scroll", "normal", "float"}) {
        SCOPED_TRACE(style);
        if (*style) set("switcher.titleStyle", platform::Value(style));
        open(3);
        EXPECT_EQ(s.panelWindows().floatTooltipWindow() != nullptr, std::string(style) == "float");
        s.closeSwitcher([] {});
    }
    // A change during the session waits for the next one.
    defaults::remove(QStringLiteral("switcher.titleStyle"));
    // This session opens without the float style, so the update after the change must find no
    // tooltip and must not create one.
    open(3);
    set("switcher.titleStyle", platform::Value("float"));
    s.panelWindows().updateFloatTooltip();
    EXPECT_FALSE(s.panelWindows().floatTooltipWindow());
}

TEST_F(SwitcherFloatTooltipTest, ThePanelIsAClickThroughBubbleAboveTheSwitcherThatFadesInWithIt)
{
    openFloat();
    const screens::WindowState w = tooltip();
    EXPECT_EQ(w.level, 102);
    EXPECT_TRUE(w.ignoresMouseEvents);
    EXPECT_FALSE(w.hasShadow);
    EXPECT_FALSE(w.isOpaque);
    EXPECT_FALSE(w.isKey);
    EXPECT_EQ(w.styleMask, 0x80u);
    EXPECT_EQ(w.collectionBehavior, 257u);
    // The window is already visible but almost transparent when the session opens; the same alpha
    // reads 1 once the fade has run.
    EXPECT_EQ(w.alphaValue, 0.02);
    EXPECT_TRUE(w.isVisible);
    env.advance(1);
    EXPECT_EQ(tooltip().alphaValue, 1);
    // The grid reported the selected card: the bubble shows over it.
    EXPECT_TRUE(state().visible());
    EXPECT_EQ(state().title(), QStringLiteral("Window 1"));
    EXPECT_EQ(s.panelWindows().floatTooltipAnchorCard(), s.session().cardFrames().at(0));
}

TEST_F(SwitcherFloatTooltipTest, TheBubbleStaysInsideThePanelAndItsArrowOnTheCard)
{
    openFloat();
    env.advance(1);
    const ScreenRect p = panel().frame();
    const double w = bubbleWidth(QStringLiteral("Window 1"));
    struct Case {
        const char* what;
        QRectF card;
        double x;
        double arrow;
    };
    // The bubble is centred on the card, then held 5 points inside the panel, and the arrow stays
    // at least 17 points from either end of the bubble. In the second row the card's centre is at
    // 10, which is 5 within a bubble starting at 5, so the arrow is raised to 17. In the third the
    // centre is 5 short of the bubble's right end, so the arrow is pulled back to w - 17.
    const Case cases[] = {
        {"centred on a card in the middle", {500, 30, 200, 150}, p.minX() + 600 - w / 2, w / 2},
        {"held 5 points inside the left edge", {0, 30, 20, 150}, p.minX() + 5, 17},
        {"held 5 points inside the right edge", {p.width - 20, 30, 20, 150}, p.maxX() - 5 - w, w - 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.card);
        // Card coordinates run down and screen coordinates run up, hence the subtraction from the
        // panel's top. A card top of 30 puts the bubble's lower edge 30 + 16.5 - 10 = 36.5 points
        // below the panel's top.
        const double y = p.maxY() - (c.card.top() + 16.5) + 10;
        // The height is taken from the window itself, so this line checks position and width;
        // heights are checked by title size further down.
        EXPECT_EQ(tooltip().frame, (ScreenRect{c.x, y, w, tooltip().frame.height}));
        EXPECT_EQ(state().windowFrame(), tooltip().frame);
        EXPECT_EQ(state().bubbleWidth(), w);
        EXPECT_DOUBLE_EQ(state().arrowCenterX(), c.arrow);
        EXPECT_EQ(s.panelWindows().floatTooltipHostingView()->size(), QSize(int(w), int(tooltip().frame.height)));
    }
    // Heights by title size: the font's line plus 20.
    for (auto [size, points] : {std::pair{SwitcherTitleSize::small, 15.0}, std::pair{SwitcherTitleSize::large, 22.0}}) {
        // The size is changed between sessions, so the next panel is built with it; the float
        // style is still stored, and a plain open() is enough.
        s.closeSwitcher([] {});
        s.panelWindows().setTitleSize(size);
        open(7);
        const QFontMetricsF metrics(screens::systemFont(points, QFont::Medium));
        EXPECT_EQ(tooltip().frame.height, std::ceil(metrics.ascent() + metrics.descent()) + 20);
        EXPECT_EQ(state().fontSize, points);
    }
}

TEST_F(SwitcherFloatTooltipTest, TitlesWiderThanThePanelAreCentredAndShortOnesKeepTheArrowAt17)
{
    openFloat(1);
    env.advance(1);
    const ScreenRect p = panel().frame();
    s.session().cardsForTesting()[0].title = QString(200, QLatin1Char('W'));
    place({10, 30, 200, 150});
    const double w = bubbleWidth(s.session().cards()[0].title);
    // The case needs a bubble wider than the room between the two 5-point margins; otherwise it
    // would be held at an edge and not centred.
    ASSERT_GT(w, p.width - 10);
    // The centre is the panel's and not the card's, whose own centre is at 110; the bubble then
    // sticks out equally on both sides.
    EXPECT_DOUBLE_EQ(tooltip().frame.x, p.midX() - w / 2);

    s.session().cardsForTesting()[0].title = QStringLiteral("i");
    place({0, 30, 4, 150});
    // Below 34, twice 17, the arrow's two limits cross: the right one, w - 17, falls under the
    // left one. The left limit wins, so the arrow stays at 17.
    ASSERT_LT(state().bubbleWidth(), 34);
    EXPECT_EQ(state().arrowCenterX(), 17);

    s.session().cardsForTesting()[0].title.clear();
    s.session().cardsForTesting()[0].isMinimized = true;
    place({10, 30, 200, 150});
    // An empty title is replaced by the localized placeholder, so the bubble never shows blank
    // here.
    EXPECT_EQ(state().title(), L(QStringLiteral("(无标题窗口)")));
    EXPECT_TRUE(state().dimmed());
    // The card was also marked as minimized, which dims the whole bubble.
    EXPECT_DOUBLE_EQ(state().viewOpacity(), 0.72);
}

TEST_F(SwitcherFloatTooltipTest, WithoutAUsableFrameOrWhileTheCardClosesTheBubbleHidesButItsPanelStays)
{
    openFloat();
    env.advance(1);
    const uint32_t wid = s.session().cards()[0].windowID;
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // Two ways of having no usable frame and two of a card on its way out: the window closer's
    // pending list and the close batch's revealed list. An empty frame means no width here,
    // although its height is 150.
    const Case cases[] = {
        {"no frame", [this] { s.session().setCardFrames({}); }},
        {"an empty frame", [this] { s.session().setCardFrames({{0, QRectF(10, 30, 0, 150)}}); }},
        {"closing", [this, wid] { s.windowCloser().stateForTesting().pendingCloseWindowIDs = {wid}; }},
        {"revealed as closing", [this, wid] { s.closeBatch().stateForTesting().revealedCloseWindowIDs = {wid}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a shown bubble; without that, the hidden state checked below could
        // be left over from the row before.
        place({10, 30, 200, 150});
        ASSERT_TRUE(state().visible());
        c.arrange();
        s.panelWindows().updateFloatTooltip();
        EXPECT_FALSE(state().visible());
        EXPECT_EQ(state().viewOpacity(), 0);
        EXPECT_FALSE(s.panelWindows().floatTooltipAnchorCard());
        // Hiding works through the view's opacity, and the window itself stays on screen, ready
        // for the next usable frame.
        EXPECT_TRUE(tooltip().isVisible);
        // A relayout meanwhile leaves the hidden bubble where it was.
        const ScreenRect before = tooltip().frame;
        // With no anchor card there is nothing to place the bubble by, so even a different panel
        // frame must not move it.
        s.panelWindows().repositionFloatTooltip({0, 0, 800, 300});
        EXPECT_EQ(tooltip().frame, before);
        // Both lists are emptied for the next row, because place() cannot show the bubble while
        // the card counts as closing.
        s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
        s.closeBatch().stateForTesting().revealedCloseWindowIDs.clear();
    }
}

TEST_F(SwitcherFloatTooltipTest, ARelayoutKeepsTheArrowsOffsetAndGlidesInsideAnAnimatedResize)
{
    openFloat();
    env.advance(1);
    place({500, 30, 200, 150});
    const double arrow = state().arrowCenterX();
    const double w = state().bubbleWidth();
    const ScreenRect n{200, 300, 1500, 520};
    s.panelWindows().repositionFloatTooltip(n);
    // The card's centre, 600 into the panel, lands at 200 + 600 on screen, and the bubble starts
    // one arrow offset to its left. The panel's top is at 300 + 520 = 820.
    EXPECT_EQ(tooltip().frame, (ScreenRect{200 + 600 - arrow, 820 - 46.5 + 10, w, tooltip().frame.height}));
    EXPECT_EQ(state().arrowCenterX(), arrow);

    // A narrower panel pushes the bubble in; the arrow moves within it to stay on the card.
    const ScreenRect narrow{200, 300, 620, 520};
    screens::AnimationContext::runAnimationGroup([&](screens::AnimationContext& context) {
        context.duration = 0.4;
        s.panelWindows().repositionFloatTooltip(narrow);
    });
    // The panel now ends at 200 + 620 = 820, so a bubble centred on 800 would pass the margin at
    // 815 and is held with its right end there.
    EXPECT_EQ(state().windowFrame().x, narrow.maxX() - 5 - w);
    // The card's centre at 800 is w - 15 into the bubble, closer to its end than allowed, so the
    // arrow stops at w - 17.
    EXPECT_DOUBLE_EQ(state().arrowCenterX(), std::min(200 + 600 - state().windowFrame().x, w - 17));
    // The state takes the target frame at once while the window is still on its way; after 0.5 s,
    // longer than the 0.4 s animation, both agree.
    EXPECT_NE(tooltip().frame, state().windowFrame()) << "gliding";
    env.advance(0.5);
    EXPECT_EQ(tooltip().frame, state().windowFrame());
}

TEST_F(SwitcherFloatTooltipTest, ACloseWithACompletionRemovesItAtOnceAndADismissalFadesIt)
{
    openFloat();
    env.advance(1);
    // The number is noted before the close, because the controller lets go of the window and the
    // simulation is then the one place to look it up.
    const uint32_t first = s.panelWindows().floatTooltipWindow()->windowNumber();
    s.closeSwitcher([] {});
    EXPECT_FALSE(s.panelWindows().floatTooltipWindow());
    EXPECT_FALSE(s.panelWindows().floatTooltipState());
    // Either outcome will do: the window is gone from the simulation, or it is still listed but
    // not visible.
    EXPECT_FALSE(sim.windowing().window(first) && sim.windowing().window(first)->isVisible);

    openFloat();
    env.advance(1);
    const uint32_t second = s.panelWindows().floatTooltipWindow()->windowNumber();
    // Without a completion the panel windows forget the tooltip at once, while the window itself
    // lives on until its fade ends.
    s.closeSwitcher();
    EXPECT_FALSE(s.panelWindows().floatTooltipWindow());
    EXPECT_FALSE(s.panelWindows().floatTooltipAnchorCard());
    env.advance(0.1);
    ASSERT_TRUE(sim.windowing().window(second));
    EXPECT_GT(sim.windowing().window(second)->alphaValue, 0);
    EXPECT_TRUE(sim.windowing().window(second)->isVisible);
    // A new session during the fade makes a fresh tooltip while the old one finishes.
    openFloat();
    // A different window number proves that the fading window is not taken over by the new
    // session. After another 0.1 s the old one has gone, and its end must not hide the new one.
    EXPECT_NE(s.panelWindows().floatTooltipWindow()->windowNumber(), second);
    env.advance(0.1);
    EXPECT_FALSE(sim.windowing().window(second) && sim.windowing().window(second)->isVisible);
    EXPECT_TRUE(tooltip().isVisible);
}

TEST_F(SwitcherFloatTooltipTest, GlassOnlyFromOS26AndThenTheOpacitySettingIsIgnored)
{
    set("switcher.floatTitleOpacity", platform::Value(0.46));
    set("switcher.floatTitleGlassHighTransparency", platform::Value(false));
    struct Case {
        int os;
        bool glassSetting;
        bool liquidGlass;
        double opacity;
    };
    // Glass needs both version 26 and the setting, so each of the other rows lacks one of them.
    // With glass the view is drawn at full opacity although the state still holds the setting; the
    // stored 0.46 reads as 0.5 in every row.
    const Case cases[] = {{15, true, false, 0.5}, {26, true, true, 1.0}, {26, false, false, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        sim.setOsVersion(c.os);
        set("switcher.floatTitleGlass", platform::Value(c.glassSetting));
        openFloat();
        env.advance(1);
        EXPECT_EQ(state().liquidGlass, c.liquidGlass);
        EXPECT_FALSE(state().highTransparency);
        EXPECT_EQ(state().opacity, 0.5);
        EXPECT_DOUBLE_EQ(state().viewOpacity(), c.opacity);
        EXPECT_EQ(s.panelWindows().floatTooltipHostingView()->drawsGlass(), c.liquidGlass);
        // Closed with a completion, so the tooltip goes at once and the next row builds its own
        // under the new version and setting.
        s.closeSwitcher([] {});
    }
}

} // namespace
} // namespace velmor::test
