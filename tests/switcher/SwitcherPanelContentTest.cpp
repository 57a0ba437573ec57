/*
 * Checks how session state, close and reflow state and stored settings turn into the view the
 * switcher panel shows, and into the separate row of page dots under it. Tests open the panel
 * through the fixture, write state through the testing accessors, then either build a view with
 * makeSwitcherView or push one into the hosting view with reloadSwitcherContent. The order is
 * write, rebuild, read. Page numbers rest on fifteen cards a page, five columns by three rows, so
 * index 30 is on page 2. Windows the switcher no longer holds are looked up by number in the
 * simulated windowing backend.
 */
#include "switcher/OpenSession.h"
#include "switcher/SwitcherPanelFixture.h"
#include "switcher/LiveThumbnails.h"

#include "platform/screens/VisualEffectView.h"
#include "platform/sim/WindowingBackend.h"
#include "switcher-views/SwitcherTheme.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "ui-kit/ViewTransaction.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelReflow.h"
#include "switcher/WindowCloser.h"

namespace velmor::test {
namespace {

using platform::ScreenRect;
using platform::ServerRect;
using ::testing::ElementsAre;

// Both helpers dereference a hosting view unchecked, so the panel must be open first. dotsShown()
// also needs at least two pages, since a single page has no dots.
class SwitcherPanelContentTest : public SwitcherPanelFixture {
protected:
    // Hands out a reference to the root view the panel holds now, not a snapshot. A test that
    // needs an earlier view after a change has to copy it, as the page turn test does with
    // `older`.
    const WindowSwitcherView& shown() { return s.panelWindows().switcherHostingView()->rootView(); }
    // The dots' page count and current page.
    std::pair<int, int> dotsShown()
    {
        // Reads what the dots were last given, not what the selection would give. The two differ
        // while a close or a reflow holds the dots back.
        const SwitcherPageDotsView& dots = s.panelWindows().pageDotsHostingView()->rootView();
        return {dots.pageCount, dots.currentPage};
    }
};

TEST_F(SwitcherPanelContentTest, ViewTakesItsFixedInputsAndTheSessionsStateWithTheSettingsDefaults)
{
    // The second of three cards is selected, so an index of 1 in the view can't be mistaken for an
    // untouched 0.
    open(3, 1);
    const WindowSwitcherView& v = shown();
    EXPECT_EQ(v.windows.size(), 3u);
    EXPECT_EQ(v.thumbnails.size(), 3u);
    EXPECT_EQ(v.liveThumbnailFrames, s.liveThumbnails().frames());
    EXPECT_EQ(v.selectedIndex, 1);
    EXPECT_EQ(v.thumbWidth, 224);
    EXPECT_EQ(v.thumbHeight, 165);
    EXPECT_EQ(v.titleHeight, 24);
    EXPECT_EQ(v.titleSideInset, 10);
    EXPECT_EQ(v.pad, 26);
    EXPECT_TRUE(v.glassEnabled);
    EXPECT_FALSE(v.glassHighTransparency);
    EXPECT_EQ(v.panelTopInset, 24);
    EXPECT_EQ(v.panelBottomInset, 16);
    EXPECT_EQ(v.floatCardTopInset, 16.5);
    EXPECT_FALSE(v.pinSelectionScroll);
    EXPECT_FALSE(v.suppressSelectionSlide);
    EXPECT_EQ(v.panelShrinkDuration, 0.196);
    EXPECT_EQ(v.maxColumns, 5);
    EXPECT_EQ(v.pageAnimation, QStringLiteral("horizontal"));
    EXPECT_EQ(v.initialPage, 0);
    EXPECT_FALSE(v.customTitleColor);
    EXPECT_FALSE(v.customSelectionColor);
    EXPECT_TRUE(v.showStatusIcons);
    EXPECT_EQ(v.titleStyle, QStringLiteral("scroll"));
    EXPECT_EQ(v.titleFontSize, 18);
    EXPECT_EQ(v.titleScrollSpeed, 40);
    EXPECT_EQ(v.imageFit, QStringLiteral("fill"));
    // An empty callback converts to false, so one missing callback fails the whole check.
    EXPECT_TRUE(v.onWindowTap && v.onSelectedThumbFrame && v.onCardFrames && v.onPinnedPageTurnStarted &&
                v.onPinnedPageTurnLanded);

    // The start-up prewarm's form: its own cards, no card frames.
    const WindowSwitcherView prewarm = s.panelContent().makeSwitcherView(false, cards(2), std::vector<std::optional<QImage>>(2), 0);
    // The session still has three cards with index 1 selected. Getting 2 and 0 shows that the
    // arguments replace the session's state and are not mixed with it.
    EXPECT_EQ(prewarm.windows.size(), 2u);
    EXPECT_EQ(prewarm.selectedIndex, 0);
    EXPECT_FALSE(prewarm.onCardFrames);

    // The close and reflow state reaches the view.
    s.closeBatch().stateForTesting().revealedCloseWindowIDs = {101};
    s.closeBatch().stateForTesting().closeQueue = {102};
    // 0.3 differs from the 0.196 seen above, so the check below proves that the reflow's own
    // duration wins over the speed setting.
    s.panelReflow().stateForTesting().activeShrinkDuration = 0.3;
    s.panelReflow().stateForTesting().activeCascadeStep = 0.02;
    s.panelReflow().stateForTesting().frozenColumnLayoutWidth = 1284;
    s.closeBatch().stateForTesting().forcedCloseTopRow = 1;
    s.closeBatch().stateForTesting().pendingClosePageTurnRequestID = 4;
    s.session().setNavigatesForward(false);
    const WindowSwitcherView closing = s.panelContent().makeSwitcherView(true);
    // 102 is queued but not yet revealed, so it is missing from the thumbnail set. The selection
    // set is the union of both sources, {101} and {102}.
    EXPECT_EQ(closing.hiddenThumbnailWindowIDs, (std::set<uint32_t>{101}));
    EXPECT_EQ(closing.hiddenSelectionWindowIDs, (std::set<uint32_t>{101, 102}));
    EXPECT_TRUE(closing.pinSelectionScroll);
    EXPECT_TRUE(closing.suppressSelectionSlide);
    EXPECT_EQ(closing.panelShrinkDuration, 0.3);
    EXPECT_EQ(closing.cascadeStep, 0.02);
    EXPECT_EQ(closing.frozenColumnLayoutWidth, 1284);
    EXPECT_EQ(closing.forcedTopRow, 1);
    EXPECT_EQ(closing.closePageTurnRequestID, 4);
    EXPECT_FALSE(closing.manualNavForward);
}

// No panel is opened: makeSwitcherView needs only the session and the settings. An unknown word is
// not always treated like a missing key. A missing scroll speed gives 40, as the defaults above
// show, while the unknown `brisk` gives 70, the same as `medium`.
TEST_F(SwitcherPanelContentTest, SettingsReachTheViewWithTheirOwnFallbacks)
{
    // One stored setting and a predicate for the view built from it. A predicate lets cases look
    // at fields of different types, or at two at once as the float title does.
    struct Case {
        const char* key;
        platform::Value value;
        std::function<bool(const WindowSwitcherView&)> holds;
    };
    // Durations are doubles that may come out of arithmetic, hence the 1e-12 margin. The colour
    // cases show which spellings count: the leading # is optional and eight digits are taken, so
    // `00FF0080` reads back as `#00FF0080`, while two digits or a leading space give no custom
    // colour. The float title style also raises the bottom inset from 16 to 24.
    const Case cases[] = {
        {"switcher.titleSize", platform::Value("small"), [](const auto& v) { return v.titleFontSize == 15; }},
        {"switcher.titleSize", platform::Value("large"), [](const auto& v) { return v.titleFontSize == 22; }},
        {"switcher.titleSize", platform::Value("huge"), [](const auto& v) { return v.titleFontSize == 18; }},
        {"switcher.titleScrollSpeed", platform::Value("fast"), [](const auto& v) { return v.titleScrollSpeed == 110; }},
        {"switcher.titleScrollSpeed", platform::Value("medium"), [](const auto& v) { return v.titleScrollSpeed == 70; }},
        {"switcher.titleScrollSpeed", platform::Value("brisk"), [](const auto& v) { return v.titleScrollSpeed == 70; }},
        {"switcher.panelAnimationSpeed", platform::Value("slow"), [](const auto& v) { return std::abs(v.panelShrinkDuration - 0.252) < 1e-12; }},
        {"switcher.panelAnimationSpeed", platform::Value("fast"), [](const auto& v) { return std::abs(v.panelShrinkDuration - 0.112) < 1e-12; }},
        {"switcher.panelAnimationSpeed", platform::Value("warp"), [](const auto& v) { return std::abs(v.panelShrinkDuration - 0.196) < 1e-12; }},
        {"switcher.titleColor", platform::Value("#12"), [](const auto& v) { return !v.customTitleColor; }},
        {"switcher.titleColor", platform::Value("#FF8000"),
         [](const auto& v) { return v.customTitleColor && v.customTitleColor->hexString() == QStringLiteral("#FF8000"); }},
        {"switcher.selectionColor", platform::Value("00FF0080"),
         [](const auto& v) { return v.customSelectionColor && v.customSelectionColor->hexString() == QStringLiteral("#00FF0080"); }},
        {"switcher.selectionColor", platform::Value(" 00FF00"), [](const auto& v) { return !v.customSelectionColor; }},
        {"switcher.titleStyle", platform::Value("float"),
         [](const auto& v) { return v.titleStyle == u"float" && v.panelBottomInset == 24; }},
        {"switcher.windowIcons", platform::Value(false), [](const auto& v) { return !v.showStatusIcons; }},
        {"switcher.imageFit", platform::Value("contain"), [](const auto& v) { return v.imageFit == u"contain"; }},
        {"switcher.pageAnimation", platform::Value("fade"), [](const auto& v) { return v.pageAnimation == u"fade"; }},
        {"switcher.glassHighTransparency", platform::Value(true), [](const auto& v) { return v.glassHighTransparency; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Several cases share a key, so the index is needed to tell which one failed.
        SCOPED_TRACE(testing::Message() << c.key << ", case " << i);
        set(c.key, c.value);
        EXPECT_TRUE(c.holds(s.panelContent().makeSwitcherView(true)));
        // Puts the key back to absent, or its value would still be stored while the cases for
        // other keys run.
        defaults::remove(QString::fromLatin1(c.key));
    }
}

// The row is a one-shot value: a reload moves it into the view it builds and clears the field, so
// the second reload yields a view without it.
TEST_F(SwitcherPanelContentTest, ALandingPruneRowReachesOnlyTheNextView)
{
    open(7);
    s.closeBatch().stateForTesting().landingPruneTopRow = 1;
    s.panelContent().reloadSwitcherContent(false);
    EXPECT_EQ(shown().landingPruneTopRow, 1);
    EXPECT_FALSE(s.closeBatch().stateForTesting().landingPruneTopRow);
    s.panelContent().reloadSwitcherContent(false);
    EXPECT_FALSE(shown().landingPruneTopRow);

    // Without a hosting view nothing is rebuilt, so nothing is consumed.
    s.closeBatch().stateForTesting().landingPruneTopRow = 2;
    // Has to come before the reload. With the hosting view still in place the reload would take
    // the 2 just as it took the 1 above.
    s.panelWindows().forgetHostingView();
    s.panelContent().reloadSwitcherContent(true);
    EXPECT_EQ(s.closeBatch().stateForTesting().landingPruneTopRow, 2);
}

// The duration has two sources: activeShrinkDuration when the reflow has set one, otherwise the
// speed setting, which gives 0.196 when nothing is stored. The curve is the same for both.
TEST_F(SwitcherPanelContentTest, AnAnimatedReloadTakesTheReflowsDurationOrTheSpeedsAndTheCurve)
{
    open(7);
    s.panelContent().reloadSwitcherContent(false);
    // Checked first, so that the animation found after the next reload can only come from that
    // reload.
    EXPECT_FALSE(s.panelWindows().switcherHostingView()->rootViewAnimation);
    s.panelContent().reloadSwitcherContent(true);
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootViewAnimation, (ViewAnimation{SwitcherPanelTiming::kCurve, 0.196}));
    s.panelReflow().stateForTesting().activeShrinkDuration = 0.31;
    s.panelContent().reloadSwitcherContent(true);
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootViewAnimation, (ViewAnimation{SwitcherPanelTiming::kCurve, 0.31}));
    // The reload must not leave its animation current, or view changes made after it could pick it
    // up.
    EXPECT_FALSE(ViewTransaction::currentAnimation());
}

// A view's callbacks belong to the session generation it was built in. A late report from an older
// view must be refused and must also leave the pending request alone, since the newer session
// still needs it.
TEST_F(SwitcherPanelContentTest, PageTurnReportsOfAnOlderSessionAreRefused)
{
    open(16);
    // Both IDs hold 3, the state of a turn that is requested but not yet started. Taking the
    // report clears the pending one.
    s.closeBatch().stateForTesting().activeClosePageTurnRequestID = 3;
    s.closeBatch().stateForTesting().pendingClosePageTurnRequestID = 3;
    // A copy, so its callbacks stay those of the generation that is current at this point.
    const WindowSwitcherView older = shown();
    s.session().setGenerationForTesting(s.session().generation() + 1);
    EXPECT_FALSE(older.onPinnedPageTurnStarted(3));
    EXPECT_EQ(s.closeBatch().stateForTesting().pendingClosePageTurnRequestID, 3);

    s.panelContent().reloadSwitcherContent(false);
    const WindowSwitcherView current = shown();
    // A report with the wrong ID leaves the pending 3 in place, which is why the correct one on
    // the next line still succeeds.
    EXPECT_FALSE(current.onPinnedPageTurnStarted(2));
    EXPECT_TRUE(current.onPinnedPageTurnStarted(3));
    EXPECT_FALSE(s.closeBatch().stateForTesting().pendingClosePageTurnRequestID);
    // Once taken, the same request no longer starts a turn.
    EXPECT_FALSE(current.onPinnedPageTurnStarted(3));
}

// Screen y grows upward and server y downward, so the panel's top edge, 272.5 + 510 = 782.5, is
// subtracted from the display height. At five columns index 6 is the second card of the second
// row.
TEST_F(SwitcherPanelContentTest, SelectedCardIsStoredInServerCoordinatesAndOnlyWhenTheWholeGridFits)
{
    // Seven cards at (296, 272.5, 1328, 510): the panel's top is at server y 1080 − 782.5 = 297.5.
    open(7, 6);
    // The view's report: its slot 265 down and 225 high.
    EXPECT_EQ(s.session().selectedCardRect(), (ServerRect{296 + 282, 297.5 + 265, 244, 225}));
    // Emptied first, so the value found below can only come from the call and not from the view's
    // earlier report.
    s.session().setSelectedCardRect({});
    // The grid's rows are 2 taller than the slot the view reported: 24 + 227 + 16 = 267 from the
    // top against 24 + 225 + 16 = 265. The grid's figure also gives the panel height, 24 + 2 × 227
    // + 16 + 16 = 510.
    s.panelContent().updateSelectedThumbScreenRect();
    // From the grid: rows of 165 + 26 + 36 for the medium title size.
    EXPECT_EQ(s.session().selectedCardRect(), (ServerRect{296 + 282, 297.5 + 267, 244, 227}));

    // Sixteen cards on four rows, three shown: the grid does not fit, the rectangle stays.
    open(16, 15);
    // A value that no layout here would produce, so an unwanted write would show.
    s.session().setSelectedCardRect({1, 2, 3, 4});
    s.panelContent().updateSelectedThumbScreenRect();
    EXPECT_EQ(s.session().selectedCardRect(), (ServerRect{1, 2, 3, 4}));
}

// Fifteen cards just fill one page and thirty-one just start a third, so both edges are covered. A
// row of n dots is 16 × n − 5 wide: 43 for three, 27 for two. Staying centred puts its left edge
// half of that, 21.5 or 13.5, left of the panel's middle.
TEST_F(SwitcherPanelContentTest, DotsShowUnderTwoOrMorePagesClickThroughAndResizeOnlyForANewCount)
{
    open(15);
    EXPECT_FALSE(s.panelWindows().pageDotsWindow());
    // Without a dots window the count reads 1, not 0.
    EXPECT_EQ(s.panelWindows().pageDotsCount(), 1);

    open(31, 0);
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    const ScreenRect panelFrame = panel().frame();
    screens::WindowState dots = s.panelWindows().pageDotsWindow()->state();
    // With y growing upward, an origin 16 below the panel and a height of 11 leave a gap of 5
    // between the two.
    EXPECT_EQ(dots.frame, (ScreenRect{panelFrame.midX() - 21.5, panelFrame.minY() - 16, 43, 11}));
    EXPECT_EQ(dots.level, 102);
    EXPECT_TRUE(dots.ignoresMouseEvents);
    EXPECT_FALSE(dots.hasShadow);
    EXPECT_EQ(dots.styleMask, 0x80u);
    EXPECT_EQ(dots.collectionBehavior, 257u);
    EXPECT_EQ(dotsShown(), (std::pair{3, 0}));
    env.advance(0.5);
    // Serves as the identity check for the rest of the test: the same number means the dots were
    // reused, another one that they were made anew.
    const uint32_t window = s.panelWindows().pageDotsWindow()->windowNumber();

    // A page turn refreshes the dots without moving them.
    s.session().select(30);
    // The page follows from the selected index, 30 / 15 = 2, and reaches the dots with the reload.
    s.panelContent().reloadSwitcherContent(false);
    EXPECT_EQ(dotsShown(), (std::pair{3, 2}));
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->frame(), dots.frame);

    // During a reflow or a close batch the dots wait.
    for (auto busy : {+[](AppWindowSwitcher& x) { x.panelReflow().stateForTesting().selectionFollowsLayout = true; },
                      +[](AppWindowSwitcher& x) { x.closeBatch().stateForTesting().closeQueue = {101}; },
                      +[](AppWindowSwitcher& x) { x.windowCloser().stateForTesting().pendingCloseWindowIDs = {101}; }}) {
        // `busy` is a function pointer. The unary plus converts each lambda to one, because
        // lambdas all have different types and could not share a braced list.
        busy(s);
        s.session().select(0);
        s.panelContent().reloadSwitcherContent(false);
        // Index 0 lies on page 0, so a current page of 2 proves that the reload left the dots
        // alone.
        EXPECT_EQ(s.panelWindows().pageDotsHostingView()->rootView().currentPage, 2);
        // All three marks are cleared in every round, whichever was set, and index 30 is selected
        // again so that selection and dots agree when the next round starts.
        s.panelReflow().stateForTesting().selectionFollowsLayout = false;
        s.closeBatch().stateForTesting().closeQueue.clear();
        s.windowCloser().stateForTesting().pendingCloseWindowIDs.clear();
        s.session().select(30);
    }

    // Three pages to two: the same panel shrinks from 43 to 27 and stays centred, at full alpha.
    s.session().cardsForTesting().resize(20);
    // Cards and thumbnails are parallel lists and are resized together. Only then is an index
    // chosen inside the new length: 19 / 15 gives page 1, the second of two.
    s.session().thumbnailsForTesting().resize(20);
    s.session().select(19);
    s.panelContent().reloadSwitcherContent(false);
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->windowNumber(), window);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->frame(), (ScreenRect{panelFrame.midX() - 13.5, panelFrame.minY() - 16, 27, 11}));
    EXPECT_EQ(s.panelWindows().pageDotsHostingView()->size(), QSize(27, 11));
    EXPECT_EQ(dotsShown(), (std::pair{2, 1}));
    EXPECT_EQ(s.panelWindows().pageDotsCount(), 2);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), 1);

    // One page: gone at once.
    s.session().cardsForTesting().resize(5);
    s.session().thumbnailsForTesting().resize(5);
    // The old index 19 lies outside five cards, so the selection has to move before the reload
    // uses it.
    s.session().select(0);
    s.panelContent().reloadSwitcherContent(false);
    EXPECT_FALSE(s.panelWindows().pageDotsWindow());
    EXPECT_EQ(s.panelWindows().pageDotsCount(), 1);
    // The switcher has let go of the window, so the backend is asked by number. No time was
    // advanced, so the dots went without a fade.
    EXPECT_FALSE(sim.windowing().window(window)->isVisible);

    // Back to two pages: new dots, shown at once.
    s.session().cardsForTesting() = cards(16);
    s.session().thumbnailsForTesting().assign(16, std::nullopt);
    s.panelContent().reloadSwitcherContent(false);
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    // Removed dots are not brought back; a new window takes their place.
    EXPECT_NE(s.panelWindows().pageDotsWindow()->windowNumber(), window);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), 1);
}

// A stored red is drawn at alpha 0.85 in dark and 0.90 in light, and without a stored colour the
// theme's selectedStroke is used. All four combinations run, each switching to the other
// appearance midway.
TEST_F(SwitcherPanelContentTest, DotsDrawInTheAppearanceOfTheMomentAtOpenAfterAPageTurnAndAfterAChange)
{
    using screens::Appearance;
    const QString selectionKey = QStringLiteral("switcher.selectionColor");
    struct Case {
        Appearance appearance;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {Appearance::light, std::nullopt},
        {Appearance::light, QStringLiteral("#FF0000")},
        {Appearance::dark, std::nullopt},
        {Appearance::dark, QStringLiteral("#FF0000")},
    };
    for (const Case& c : cases) {
        const bool dark = c.appearance == Appearance::dark;
        SCOPED_TRACE(testing::Message() << (dark ? "dark" : "light") << (c.stored ? ", stored colour" : ""));
        const Appearance other = dark ? Appearance::light : Appearance::dark;
        sim.setAppearance(c.appearance);
        if (c.stored) defaults::set(selectionKey, platform::Value(*c.stored));
        else defaults::remove(selectionKey);
        // Lets the appearance change land before open(), so the dots can't start in the previous
        // case's scheme.
        env.settle();
        // The scheme the dots hold, and the current dot's colour and the rim they draw with it.
        const auto expectDrawnIn = [&](Appearance scheme, int page) {
            // Fetched again on every call, because the reloads and appearance changes in between
            // may replace what the dots hold.
            const SwitcherPageDotsView& dots = s.panelWindows().pageDotsHostingView()->rootView();
            EXPECT_EQ(dots.currentPage, page);
            EXPECT_EQ(dots.colorScheme, scheme);
            const bool inDark = scheme == Appearance::dark;
            const QColor current = c.stored ? QColor::fromRgbF(1, 0, 0, inDark ? 0.85f : 0.90f)
                                            : SwitcherTheme::forScheme(scheme).selectedStroke;
            const QColor drawn = dots.currentDotColor();
            // QColor::rgb() reports alpha as opaque, so this compares the three colour channels
            // alone. Alpha gets its own check with room for rounding.
            EXPECT_EQ(drawn.rgb(), current.rgb());
            EXPECT_NEAR(drawn.alphaF(), current.alphaF(), 0.005);
            // As shown: the current dot in that colour, another as the scheme's frosted disc.
            const QImage shown = s.panelWindows().pageDotsHostingView()->grab().toImage();
            // The grabbed image is measured in device pixels and the dot geometry in logical ones,
            // so coordinates have to be scaled.
            const double ratio = shown.devicePixelRatio();
            // The middle of a dot: a margin of 1, a pitch of 16 and half of a dot 9 wide. Dot 2 is
            // centred at 1 + 32 + 4.5 = 37.5, and 5.5 is half the height of 11, so at ratio 1 this
            // samples pixel (37, 5).
            const auto centre = [&](int dot) {
                return shown.pixelColor(int((1 + dot * 16 + 4.5) * ratio), int(5.5 * ratio));
            };
            // Drawing translucent colours and reading them back rounds each channel; 3 steps of
            // 255 allow for that.
            const auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                       std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
            };
            EXPECT_TRUE(near(centre(page), current)) << centre(page).name(QColor::HexArgb).toStdString();
            const QColor disc = screens::VisualEffectView::fillColor(SwitcherTheme::forScheme(scheme).material, scheme);
            const int another = page == 0 ? 1 : 0;
            EXPECT_TRUE(near(centre(another), disc)) << centre(another).name(QColor::HexArgb).toStdString();
        };

        open(31, 0);
        // A fatal check, because expectDrawnIn dereferences the hosting view.
        ASSERT_TRUE(s.panelWindows().pageDotsHostingView());
        expectDrawnIn(c.appearance, 0);
        // A page turn keeps the scheme.
        s.session().select(30);
        s.panelContent().reloadSwitcherContent(false);
        expectDrawnIn(c.appearance, 2);
        // The appearance changes while the panel is up: the dots follow, and a later turn keeps it.
        sim.setAppearance(other);
        env.settle();
        // No reload stands between the change and this check, so the dots must pick up the new
        // scheme by themselves.
        expectDrawnIn(other, 2);
        s.session().select(0);
        s.panelContent().reloadSwitcherContent(false);
        expectDrawnIn(other, 0);
    }
    // The last case stores a colour, which must not outlive the test.
    defaults::remove(selectionKey);
}

// Follows two lifetimes: the switcher's fields, emptied as soon as the hide is asked for, and the
// old window, which stays on screen until its fade ends. The number is taken before the hide
// because the fields no longer lead to that window afterwards.
TEST_F(SwitcherPanelContentTest, FadedDotsLeaveTheFieldsAtOnceAndTheScreenAfterTheFade)
{
    open(16);
    env.advance(0.5);
    const uint32_t window = s.panelWindows().pageDotsWindow()->windowNumber();
    s.panelWindows().hidePageDots(false);
    EXPECT_FALSE(s.panelWindows().pageDotsWindow());
    EXPECT_FALSE(s.panelWindows().pageDotsHostingView());
    EXPECT_EQ(s.panelWindows().pageDotsCount(), 1);
    // New dots may come while the old ones fade.
    s.panelWindows().createPageDotsWindow();
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    // 0.1 falls inside the fade and 0.1 + 0.06 = 0.16 past its end, so the two checks bound its
    // length from both sides.
    env.advance(0.1);
    const std::optional<screens::WindowState> fading = sim.windowing().window(window);
    ASSERT_TRUE(fading);
    EXPECT_TRUE(fading->isVisible);
    EXPECT_GT(fading->alphaValue, 0);
    EXPECT_LT(fading->alphaValue, 1);
    env.advance(0.06);
    const std::optional<screens::WindowState> gone = sim.windowing().window(window);
    // The backend may have dropped the window or only hidden it; either counts as gone.
    EXPECT_TRUE(!gone || !gone->isVisible);
    // The end of the old fade may touch only the old window. Finishing it through the current
    // fields would take down the new dots.
    EXPECT_TRUE(s.panelWindows().pageDotsWindow()->state().isVisible);
}

} // namespace
} // namespace velmor::test
