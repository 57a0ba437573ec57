/*
 * Follows a toast from measuring through placing to its life on screen. HUDLayout turns a message
 * and text metrics into a size, WindowManager::hudFrame turns that size and a stack index into a
 * frame, and showHUD runs the panel through fading in, shown, fading out and ordered out. Layout
 * and window tests mostly use made-up metrics, so the expected numbers can be worked out by hand,
 * and time moves only through env.advance. Screen frames have their origin at the bottom left, so
 * a larger y is higher up.
 */
#include "toasts/HUDView.h"
#include "toasts/WindowManager.h"

#include "platform/screens/Windowing.h"
#include "support/SimEnvironment.h"

#include <QImage>

#include <cmath>

namespace velmor {
namespace {

using platform::ScreenRect;

// Text 7 points a character on one line; 15 points a line, wrapping by characters.
HUDLayout::Metrics fixedMetrics()
{
    // Both lower bounds are 1: a width under one character still holds one a line, which avoids
    // dividing by zero, and an empty text still takes one line. For 200 characters in 440 points,
    // 440 / 7 gives 62 a line, so 4 lines and 60 points.
    HUDLayout::Metrics m;
    m.singleLineWidth = [](const QString& text) { return 7.0 * text.size(); };
    m.wrappedHeight = [](const QString& text, double width) {
        const double perLine = std::max(1.0, std::floor(width / 7.0));
        return 15.0 * std::max(1.0, std::ceil(text.size() / perLine));
    };
    m.symbolWidth = 18;
    m.symbolHeight = 18;
    return m;
}

HUDConfig toast(const QString& message, std::optional<QString> symbol = std::nullopt)
{
    HUDConfig c;
    // The same identifier that listed() looks up by default; toasts with it share one stack.
    c.id = QStringLiteral("switcherHud");
    c.message = message;
    c.systemImage = symbol;
    c.duration = 1.5;
    return c;
}

TEST(HUDLayoutTest, WidthFollowsTheMeasuredTextWithinItsBounds)
{
    struct Case {
        const char* what;
        int characters;
        std::optional<QString> symbol;
        double width;
    };
    // Without a symbol the width is the text plus 36, kept between 120 and 500: 12 characters give
    // 84 + 36 = 120, exactly the minimum, and 13 give 91 + 36 = 127. A symbol adds 24, hence 151.
    // At 200 characters the text alone is 1400 wide, so the maximum applies with or without a
    // symbol.
    const std::vector<Case> cases = {
        {"short, no symbol", 5, std::nullopt, 120},
        {"84 points, no symbol", 12, std::nullopt, 120},
        {"91 points, no symbol", 13, std::nullopt, 127},
        {"short, symbol", 5, "exclamationmark.triangle.fill", 120},
        {"91 points, symbol", 13, "exclamationmark.triangle.fill", 151},
        {"empty symbol name counts as none", 13, "", 127},
        {"very long", 200, std::nullopt, 500},
        {"very long, symbol", 200, "doc.on.doc.fill", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HUDLayout::width(toast(QString(c.characters, 'x'), c.symbol), fixedMetrics()), c.width);
    }
    // Rounded up before the margins are added.
    HUDLayout::Metrics fractional = fixedMetrics();
    // 100.2 becomes 101, and 101 + 36 = 137.
    fractional.singleLineWidth = [](const QString&) { return 100.2; };
    EXPECT_EQ(HUDLayout::width(toast("x"), fractional), 137);
}

TEST(HUDLayoutTest, ALongMessageWrapsWithinItsTextWidthAndGrowsTaller)
{
    const auto metrics = fixedMetrics();
    const platform::Size one = HUDLayout::size(toast("short"), metrics);
    // One line of 15 plus 18 of vertical margins.
    EXPECT_EQ(one.height, 15 + 18);
    const HUDConfig longToast = toast(QString(200, 'x'));
    // The text has its own limit of 440: taking only the 28 of side margins used below from 500
    // would leave 472.
    EXPECT_EQ(HUDLayout::textWidth(longToast, 500, metrics), 440);
    const platform::Size many = HUDLayout::size(longToast, metrics);
    EXPECT_EQ(many.width, 500);
    EXPECT_EQ(many.height, 4 * 15 + 18); // 62 characters a line
    // With a symbol the text keeps what the symbol and the spacing leave.
    EXPECT_EQ(HUDLayout::textWidth(toast("x", "doc.on.doc.fill"), 200, metrics), 200 - 28 - 18 - 7);
    // A symbol taller than one line sets the height.
    HUDLayout::Metrics tall = metrics;
    // The taller of symbol and text counts, so 30 + 18 = 48 and not 15 + 18.
    tall.symbolHeight = 30;
    EXPECT_EQ(HUDLayout::size(toast("short", "doc.on.doc.fill"), tall).height, 48);
}

TEST(HUDLayoutTest, TheSystemFontsMeasureRealText)
{
    // Font measuring needs a running Qt application, which the tests with made-up metrics can do
    // without.
    test::ensureQtApplication();
    const auto metrics = HUDLayout::Metrics::system();
    const double narrow = metrics.singleLineWidth("OK");
    const double wide = metrics.singleLineWidth("窗口特征已复制，可到设置中添加剔除规则");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow * 5);
    // Real fonts differ between machines, so only relations are checked: the toast is at least as
    // high as its margins and one wrapped line.
    const platform::Size size = HUDLayout::size(toast(QString(30, u'窗')), metrics);
    EXPECT_GE(size.height, 18 + metrics.wrappedHeight("窗", 440));
    EXPECT_TRUE(HUDView::symbolGlyph("exclamationmark.triangle.fill"));
    EXPECT_FALSE(HUDView::symbolGlyph("no.such.symbol"));
}

TEST(HUDPlacementTest, ToastsSitAtTheTopCentreOrBottomOfTheMainScreen)
{
    screens::Screen screen;
    screen.frame = {0, 0, 1440, 900};
    screen.visibleFrame = {0, 70, 1440, 805}; // menu bar 25 above, Dock 70 below
    const platform::Size size{200, 40};
    struct Case {
        const char* what;
        ClipboardVerticalPosition position;
        bool fullScreen;
        double offsetX, offsetY;
        int stack;
        ScreenRect frame;
    };
    using P = ClipboardVerticalPosition;
    // The visible area runs from y 70 to 875, and x is (1440 - 200) / 2 = 620. Top: 875 - 8 - 40 =
    // 827. Centre: 70 + (805 - 40) / 2 = 452.5, or (900 - 40) / 2 = 430 on the full frame. Bottom:
    // 70 + 8 = 78. Each stack step is 40 + 8 = 48, downwards from the top and upwards otherwise,
    // so five steps from the bottom reach 318. Offsets are simply added, and a negative y moves
    // the toast down.
    const std::vector<Case> cases = {
        {"top", P::top, false, 0, 0, 0, {620, 827, 200, 40}},
        {"top, stacked downwards", P::top, false, 0, 0, 2, {620, 731, 200, 40}},
        {"centre", P::center, false, 0, 0, 0, {620, 452.5, 200, 40}},
        {"centre, full frame", P::center, true, 0, 0, 0, {620, 430, 200, 40}},
        {"centre, stacked", P::center, false, 0, 0, 1, {620, 500.5, 200, 40}},
        {"bottom", P::bottom, false, 0, 0, 0, {620, 78, 200, 40}},
        {"bottom, five up", P::bottom, false, 0, 0, 5, {620, 318, 200, 40}},
        {"offsets", P::bottom, false, 30, -5, 0, {650, 73, 200, 40}},
        {"full frame only matters at the centre", P::bottom, true, 0, 0, 0, {620, 78, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HUDConfig config = toast("x");
        config.verticalPosition = c.position;
        config.centerOnFullScreenFrame = c.fullScreen;
        config.offsetX = c.offsetX;
        config.offsetY = c.offsetY;
        EXPECT_EQ(WindowManager::hudFrame(config, size, screen, c.stack, 8), c.frame);
    }
}

TEST(HUDPlacementTest, AToastKeepsClearOfTheFramesOfOurOwnWindows)
{
    screens::Screen screen;
    screen.frame = {0, 0, 1440, 900};
    screen.visibleFrame = {0, 70, 1440, 805};
    const platform::Size size{200, 40};
    const ScreenRect dock{370, 380, 700, 118};   // across the centre toast's place (452.5 … 492.5)
    const ScreenRect hint{510, 514, 420, 40};    // above the dock
    const ScreenRect tall{300, 90, 840, 770};    // leaves 15 above and 20 below
    const ScreenRect high{300, 300, 840, 560};   // leaves 15 above, room below
    const ScreenRect aside{0, 440, 300, 60};     // beside the toast, not under it
    const ScreenRect elsewhere{1500, 0, 800, 900}; // on another screen
    struct Case {
        const char* what;
        std::vector<ScreenRect> keepClear;
        ClipboardVerticalPosition position;
        int stack;
        ScreenRect frame;
    };
    using P = ClipboardVerticalPosition;
    // A covered toast goes 8 above the obstacle: the dock ends at 498, giving 506. There it would
    // meet the hint, which ends at 554, so with both it goes to 562. Above "high" it would end at
    // 868 + 40 = 908, past 875, so it drops to 300 - 8 - 40 = 252 and its stack grows downwards.
    // "tall" also fails below, since 90 - 48 = 42 lies under 70, and the toast keeps its usual
    // place.
    const std::vector<Case> cases = {
        {"nothing kept clear", {}, P::center, 0, {620, 452.5, 200, 40}},
        {"a frame beside the toast", {aside}, P::center, 0, {620, 452.5, 200, 40}},
        {"over the dock: above it", {dock}, P::center, 0, {620, 506, 200, 40}},
        {"above everything kept clear", {dock, hint, elsewhere}, P::center, 0, {620, 562, 200, 40}},
        {"stacked above", {dock}, P::center, 2, {620, 602, 200, 40}},
        {"no room above: below", {high}, P::center, 0, {620, 252, 200, 40}},
        {"stacked below", {high}, P::center, 1, {620, 204, 200, 40}},
        {"room on neither side: stays", {tall}, P::center, 0, {620, 452.5, 200, 40}},
        {"at the bottom", {{0, 70, 1440, 60}}, P::bottom, 0, {620, 138, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HUDConfig config = toast("x");
        config.verticalPosition = c.position;
        const ScreenRect frame = WindowManager::hudFrame(config, size, screen, c.stack, 8, c.keepClear);
        EXPECT_EQ(frame, c.frame);
    }
}

class HUDTest : public test::SimTest {
protected:
    HUDTest()
    {
        test::ensureQtApplication();
        // Server coordinates count from the top, so y 25 is the menu bar's lower edge. On a
        // 900-point screen the area's bottom lies at 900 - 25 - 805 = 70, which the stacking test
        // relies on with its 78.
        sim.addDisplay({.visibleFrame = platform::ServerRect{0, 25, 1440, 805}});
        // Fixed metrics make a short toast 120 by 33 whatever fonts are installed.
        manager.hudMetrics = fixedMetrics();
    }

    // Looks the identifier up with find, so asking about an unknown one adds no empty entry. The
    // returned copy shares ownership of the panels.
    std::vector<std::shared_ptr<HUDPanel>> listed(const QString& id = QStringLiteral("switcherHud"))
    {
        auto it = manager.hudWindows.find(id);
        return it == manager.hudWindows.end() ? std::vector<std::shared_ptr<HUDPanel>>{} : it->second;
    }

    WindowManager& manager = WindowManager::shared();
};

TEST_F(HUDTest, AToastFadesInStaysAndFadesOutOnTheDispatchClock)
{
    manager.showHUD(toast("已复制"));
    auto panels = listed();
    ASSERT_EQ(panels.size(), 1u);
    // This shared pointer keeps the panel alive after the manager drops it, so its final state can
    // still be checked. The window reference below must not be used after that, because the panel
    // lets its window go.
    const std::shared_ptr<HUDPanel> panel = panels[0];
    EXPECT_TRUE(panel->isPlaced());
    ASSERT_TRUE(panel->panel());
    const screens::Panel& window = *panel->panel();
    // A borderless, non-activating, clear panel without shadow on every Space, at the floating level.
    EXPECT_EQ(window.state().role, "hudToast");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.state().level, 3);
    EXPECT_EQ(window.state().styleMask, screens::kStyleNonactivatingPanel);
    EXPECT_EQ(window.state().collectionBehavior, 257u);
    EXPECT_FALSE(window.state().isOpaque);
    EXPECT_FALSE(window.state().hasShadow);
    EXPECT_FALSE(window.state().isMovable);
    EXPECT_FALSE(window.state().hidesOnDeactivate);
    EXPECT_FALSE(window.state().canBecomeKey);
    EXPECT_EQ(window.frame(), panel->frame());
    EXPECT_EQ(window.contentView(), panel->view());
    EXPECT_EQ(window.state().alphaValue, 0);
    EXPECT_EQ(panel->alpha(), 0);
    EXPECT_EQ(panel->phase(), HUDPanel::Phase::fadingIn);

    // The fade-in takes 0.15 seconds, so 0.075 is its midpoint.
    env.advance(0.075);
    EXPECT_NEAR(panel->alpha(), 0.5, 1e-9);
    env.advance(0.075);
    EXPECT_EQ(panel->alpha(), 1);
    EXPECT_EQ(panel->phase(), HUDPanel::Phase::shown);
    EXPECT_EQ(window.state().alphaValue, 1);

    // The 1.5 seconds count from showing the toast and include the fade-in. This step ends at
    // 1.499, and the next millisecond starts the fade-out.
    env.advance(1.5 - 0.15 - 0.001);
    EXPECT_EQ(panel->phase(), HUDPanel::Phase::shown);
    env.advance(0.001);
    EXPECT_EQ(panel->phase(), HUDPanel::Phase::fadingOut);
    // The fade-out takes 0.2 seconds, so it ends 1.7 seconds after the toast was shown; here it is
    // half way.
    env.advance(0.1);
    EXPECT_NEAR(panel->alpha(), 0.5, 1e-9);
    EXPECT_NEAR(window.state().alphaValue, 0.5, 1e-9);
    EXPECT_EQ(listed().size(), 1u);
    env.advance(0.099);
    EXPECT_EQ(listed().size(), 1u) << "listed until the fade-out has finished";
    env.advance(0.001);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(panel->phase(), HUDPanel::Phase::orderedOut);
    // Once ordered out, the panel holds neither window nor view.
    EXPECT_FALSE(panel->panel());
    EXPECT_FALSE(panel->view());
    for (const screens::WindowState& w : screens::windowing().windows()) EXPECT_NE(w.role, "hudToast");
    const auto orderings = sim.recorder().calls("screens");
    ASSERT_EQ(orderings.size(), 2u);
    EXPECT_EQ(orderings[0].call, "orderFront");
    EXPECT_EQ(orderings[1].call, "orderOut");
    EXPECT_EQ(env.time.pendingTaskCount(), 0u) << "no timer or display link left behind";
}

TEST_F(HUDTest, ASkipWhileVisibleToastIsDroppedUntilTheFadeOutHasFinished)
{
    HUDConfig skip = toast("again");
    skip.skipWhileVisible = true;
    manager.showHUD(toast("first"));
    // The fade-out runs from 1.5 to 1.7, so at 1.6 the first toast still counts as visible.
    env.advance(1.6); // fading out
    manager.showHUD(skip);
    EXPECT_EQ(listed().size(), 1u);
    HUDConfig other = skip;
    other.id = "other";
    manager.showHUD(other);
    EXPECT_EQ(listed("other").size(), 1u) << "another identifier is not blocked";
    // Now at 1.7 the first toast has left the list, so the same config that was dropped before is
    // accepted.
    env.advance(0.1);
    manager.showHUD(skip);
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0]->config().message, "again");
}

TEST_F(HUDTest, ToastsOfOneIdentifierStackAtMostFiveStepsUp)
{
    // A one-line toast is 33 high, so with the gap of 8 the places are 78, 119, 160, 201, 242 and
    // 283. The seventh toast would be a sixth step up; it shares 283 with the one before it, so a
    // burst cannot climb the whole screen.
    std::vector<double> ys;
    for (int i = 0; i < 7; ++i) {
        HUDConfig c = toast(QStringLiteral("toast %1").arg(i));
        c.verticalPosition = ClipboardVerticalPosition::bottom;
        manager.showHUD(c);
        ys.push_back(listed().back()->frame().y);
    }
    const double step = 33 + 8;
    EXPECT_EQ(ys, (std::vector<double>{78, 78 + step, 78 + 2 * step, 78 + 3 * step, 78 + 4 * step, 78 + 5 * step,
                                       78 + 5 * step}));
    // A toast of another identifier starts its own stack.
    HUDConfig other = toast("other");
    other.id = "elsewhere";
    other.verticalPosition = ClipboardVerticalPosition::bottom;
    manager.showHUD(other);
    EXPECT_EQ(listed("elsewhere").at(0)->frame().y, 78);
    // Two seconds is longer than the 1.7 a toast lives, so the whole stack is gone.
    env.advance(2);
    EXPECT_TRUE(listed().empty());
}

TEST_F(HUDTest, AToastKeepsItsLevelAndIsCentredWithoutAScreen)
{
    HUDConfig c = toast("level");
    c.level = 102;
    manager.showHUD(c);
    EXPECT_EQ(listed().at(0)->level(), 102);

    // With no screen to place it on, the toast is still created and listed: it keeps its measured
    // size, sits at the origin and reports that it is not placed.
    sim.removeDisplay(1);
    manager.showHUD(toast("nowhere"));
    const auto panel = listed().back();
    EXPECT_FALSE(panel->isPlaced());
    EXPECT_EQ(panel->frame(), (ScreenRect{0, 0, 120, 33}));
}

TEST_F(HUDTest, EachToastShownIsReportedToObservers)
{
    std::vector<std::pair<QString, int>> seen;
    // The observer is registered for the whole class and captures a local vector by reference, so
    // it must be removed before this test ends.
    const int token = WindowManager::addHUDObserver(
        [&](const HUDPanel& panel, int stack) { seen.emplace_back(panel.config().message, stack); });
    manager.showHUD(toast("a"));
    manager.showHUD(toast("b"));
    HUDConfig skipped = toast("c");
    skipped.skipWhileVisible = true;
    manager.showHUD(skipped);
    WindowManager::removeHUDObserver(token);
    // The number is the stack index at the time of showing. The dropped third toast leaves no
    // entry, so observers hear only of toasts that really appeared.
    EXPECT_EQ(seen, (std::vector<std::pair<QString, int>>{{"a", 0}, {"b", 1}}));
}

TEST_F(HUDTest, TheViewPaintsTheThemeBackground)
{
    // Drops the fixed metrics that the fixture set.
    manager.hudMetrics.reset();
    for (HUDMessageTheme theme : {HUDMessageTheme::dark, HUDMessageTheme::light, HUDMessageTheme::glass}) {
        SCOPED_TRACE(rawValue(theme).toStdString());
        HUDConfig c = toast("当前空间无可用窗口", "exclamationmark.triangle.fill");
        c.theme = theme;
        HUDView view(c);
        view.resize(200, 36);
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor corner = image.pixelColor(0, 0);
        // Measured from the image's own size, because a grab may have more pixels than the 200 by
        // 36 points of the view. Half way down the right edge, the rounding of the corners plays
        // no part.
        const QColor inside = image.pixelColor(image.width() - 6, image.height() / 2);
        EXPECT_EQ(corner.alpha(), 0) << "rounded corners stay clear";
        const QColor expected = HUDView::backgroundColor(theme);
        // Compares only the opacity, not the colour, and allows 2 of 255 for rounding while
        // painting and converting.
        EXPECT_NEAR(inside.alpha(), expected.alpha(), 2);
    }
}

} // namespace
} // namespace velmor
