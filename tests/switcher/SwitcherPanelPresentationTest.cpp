/*
 * Runs the switcher's panel windows on a simulated desktop and checks where the panel is placed,
 * what it is built on, how it fades in, how it takes input and how it moves. A typical test opens
 * a session with open(), moves time with env.advance() or drains queued work with env.settle(),
 * then reads window state and the calls recorded in entries. Timing counts from the show: alpha
 * stays at 0.02 until 0.06 s, and the fade ends at 0.46 s, when the switcher confirms or reloads.
 * Panel frames measure y upwards from the main display's bottom, clicks and simulated display
 * frames downwards from its top.
 */
#include "switcher/OpenSession.h"
#include "switcher/SwitcherPanelFixture.h"

#include "platform/dispatch/Dispatch.h"

#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"

namespace velmor::test {
namespace {

using platform::ScreenRect;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SwitcherPanelPresentationTest : public SwitcherPanelFixture {};

// The frame is worked out afresh on each call, without a panel being open. It is centred in a
// visible height of 1055: x = (1920 − 1328) / 2 = 296 and y = 527.5 − 267 / 2 = 394. The centre
// stays put when the height changes, so 4 points more height lower the bottom edge by 2, to 392,
// while a height of 249 raises it to 403.
TEST_F(SwitcherPanelPresentationTest, PanelFrameReadsTheSettingsTheTitleSizeAndTheMainScreenAtEachCall)
{
    struct Case {
        const char* what;
        // Called inside the loop just before the frame is read, so building the table changes no
        // setting and no display.
        std::function<void()> arrange;
        ScreenRect expected;
    };
    // At the top, the upper edge is 780 + 267 = 1047, 8 points under the visible top at 1055.
    // Offsets are added to the centred origin without clamping, 296 + 5000 = 5296 and 394 − 3000 =
    // −2606, so the frame may lie outside the display.
    const Case cases[] = {
        {"five cards centred, medium titles", [] {}, {296, 394, 1328, 267}},
        {"title size large: 4 points more", [this] { s.panelWindows().setTitleSize(SwitcherTitleSize::large); }, {296, 392, 1328, 271}},
        {"floating titles", [] { set("switcher.titleStyle", platform::Value("float")); }, {296, 403, 1328, 249}},
        {"top", [] { set("switcher.verticalPosition", platform::Value("top")); }, {296, 780, 1328, 267}},
        {"offsets past the edge",
         [] {
             set("switcher.offsetX", platform::Value(5000.0));
             set("switcher.offsetY", platform::Value(-3000));
         },
         {5296, -2606, 1328, 267}},
        {"a non-finite offset counts as none",
         [] { set("switcher.offsetX", platform::Value(std::numeric_limits<double>::infinity())); },
         {296, 394, 1328, 267}},
        {"no screen: 1328 wide, one row", [this] { sim.removeDisplay(1); }, {260, 0, 808, 267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(s.panelWindows().switcherPanelFrame(5, 165), c.expected);
        // Back to the defaults and the display for the next case.
        for (const char* k : {"switcher.titleStyle", "switcher.verticalPosition", "switcher.offsetX", "switcher.offsetY"})
            defaults::remove(QString::fromLatin1(k));
        // The title size is set on the panel windows object and not through one of the keys above,
        // so it needs its own reset; otherwise the large size would carry over into the next case.
        s.panelWindows().setTitleSize(SwitcherTitleSize::medium);
        // The last case takes display 1 away. Adding it back only when no screen is left avoids
        // adding the same id twice after the other cases.
        if (screens::screens().empty()) sim.addDisplay({.id = 1, .frame = {0, 0, 1920, 1080}});
    }
    // The grid metrics count the non-float band as 24 above whatever the title size.
    s.panelWindows().setTitleSize(SwitcherTitleSize::large);
    // The size is large here, yet the height is 201 + 24 = 225, without the 4 extra points the
    // panel frame gets above. Floating titles drop the 24 and leave 201.
    EXPECT_EQ(s.panelWindows().gridMetrics(5, 165, 1400).height, 225);
    set("switcher.titleStyle", platform::Value("float"));
    EXPECT_EQ(s.panelWindows().gridMetrics(5, 165, 1400).height, 201);
}

// Reads the state right after open(), before time moves, so it sees the panel as it first appears:
// visible, key and laid out, with the fade still to come.
TEST_F(SwitcherPanelPresentationTest, ShowingCreatesTheKeyNonActivatingPanelAlmostTransparentWithItsOverlays)
{
    // The frame given here has its top level with the main display's top. Measured upwards from
    // the main display's bottom its origin is 1080 − 800 = 280, which is the y expected of the
    // second overlay below.
    sim.addDisplay({.id = 2, .frame = {1920, 0, 1280, 800}});
    env.settle();
    open(7);

    const screens::WindowState w = panel().state();
    // Seven cards need two rows, which makes the panel 510 high; centred on 527.5 its bottom is
    // 527.5 − 255 = 272.5.
    EXPECT_EQ(w.frame, (ScreenRect{296, 272.5, 1328, 510}));
    EXPECT_EQ(w.level, 101);
    EXPECT_EQ(w.styleMask, 0x80u);
    EXPECT_EQ(w.collectionBehavior, 257u);
    EXPECT_TRUE(w.hasShadow);
    EXPECT_FALSE(w.isOpaque);
    EXPECT_FALSE(w.ignoresMouseEvents);
    EXPECT_TRUE(w.isVisible);
    // The panel has the keyboard while pid 501 remains the frontmost application, as checked
    // below: taking key status must not activate another app.
    EXPECT_TRUE(w.isKey);
    EXPECT_EQ(w.alphaValue, 0.02);
    // The animation counts as running from the show, although alpha does not move until 0.06 s
    // later.
    EXPECT_TRUE(s.panelWindows().isPresentAnimating());
    EXPECT_EQ(sim.frontmostPid(), 501);
    ASSERT_TRUE(s.panelWindows().switcherHostingView());
    EXPECT_EQ(s.panelWindows().switcherHostingView().data(), s.switcherWindow()->hostingView());
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().windows.size(), 7u);
    EXPECT_EQ(s.panelWindows().switcherHostingView()->size(), QSize(1328, 510));
    // The first layout reported the cards to the switcher.
    EXPECT_EQ(s.session().cardFrames().size(), 7u);
    // Five cards fill the first row, so index 6 is second in the second row: x is 282 as for card
    // 1, and y is 24 + 225 + 16 = 265 with a gap of 16 between rows.
    EXPECT_EQ(s.session().cardFrames().at(6), QRectF(282, 265, 244, 225));
    // Drawn once at the screen's backing scale.
    EXPECT_EQ(s.switcherWindow()->backingStore().size(), QSize(2656, 1020));

    // One clear overlay per screen at the panel's level, behind the panel.
    ASSERT_EQ(s.panelWindows().overlayWindows().size(), 2u);
    const ScreenRect screenFrames[] = {{0, 0, 1920, 1080}, {1920, 280, 1280, 800}};
    for (size_t i = 0; i < 2; ++i) {
        const screens::WindowState o = s.panelWindows().overlayWindows()[i].panel->state();
        EXPECT_EQ(o.frame, screenFrames[i]);
        EXPECT_EQ(o.level, 101);
        EXPECT_TRUE(o.isVisible);
        EXPECT_FALSE(o.ignoresMouseEvents);
        EXPECT_FALSE(o.hasShadow);
        EXPECT_EQ(o.collectionBehavior, 257u);
        // Panel and overlays share level 101, so their order within the level decides which is in
        // front. The lower stamp keeps the overlay behind, and a click on the panel does not land
        // on the overlay.
        EXPECT_LT(o.orderStamp, w.orderStamp);
    }
}

// The effect view is there unless high transparency is on, or the glass setting is on under
// version 26. Version 14 with glass on still gets the effect view, while the content is told
// glassEnabled as it was set, whatever the version.
TEST_F(SwitcherPanelPresentationTest, VisualEffectBackgroundOnlyWithoutHighTransparencyAndOutsideTheSystemGlass)
{
    struct Case {
        int os;
        bool glass;
        bool highTransparency;
        bool visualEffect;
    };
    // The first three rows keep high transparency off and vary version and glass; only 26 with
    // glass goes without the effect view. The last two show that high transparency removes it on
    // either version, with glass on or off.
    const Case cases[] = {
        {14, true, false, true}, {26, true, false, false}, {26, false, false, true},
        {14, true, true, false}, {26, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "macOS " << c.os << " glass " << c.glass << " high " << c.highTransparency);
        sim.setOsVersion(c.os);
        set("switcher.glassPanelEnabled", platform::Value(c.glass));
        set("switcher.glassHighTransparency", platform::Value(c.highTransparency));
        open(3);
        const screens::VisualEffectView* effect = s.switcherWindow()->visualEffectView();
        EXPECT_EQ(effect != nullptr, c.visualEffect);
        if (effect) {
            EXPECT_EQ(effect->material, screens::VisualEffectMaterial::hudWindow);
            EXPECT_EQ(effect->blendingMode, screens::VisualEffectBlendingMode::behindWindow);
            EXPECT_EQ(effect->state, screens::VisualEffectState::active);
            EXPECT_FALSE(effect->isEmphasized);
            // The hosting view hangs inside the effect view when there is one and directly in the
            // container otherwise, so code that walks up from the content must not count on a
            // fixed parent.
            EXPECT_EQ(s.panelWindows().switcherHostingView()->parentWidget(), effect);
        } else {
            EXPECT_EQ(s.panelWindows().switcherHostingView()->parentWidget(), s.switcherWindow()->containerView());
        }
        EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().glassEnabled, c.glass);
        EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().glassHighTransparency, c.highTransparency);
    }
}

// Sixteen cards bring up the page dots, a window of its own that has to show the same alpha as the
// panel at each moment checked.
TEST_F(SwitcherPanelPresentationTest, FadeStartsAfterSettlingAndLiftsPanelAndDotsTogether)
{
    open(16);
    ASSERT_TRUE(s.panelWindows().pageDotsWindow());
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), 0.02);
    // Just short of the 0.06 s wait, so neither window may have moved yet. The next step crosses
    // the start and goes 0.1 s into the fade.
    env.advance(0.0599);
    EXPECT_EQ(panel().alphaValue(), 0.02);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), 0.02);
    env.advance(0.0001 + 0.1);
    const double mid = panel().alphaValue();
    EXPECT_GT(mid, 0.02);
    EXPECT_LT(mid, 1);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), mid);
    EXPECT_TRUE(s.panelWindows().isPresentAnimating());
    // Brings the time since the show to 0.459 s, just before the end at 0.46 s; the 0.002 s after
    // it crosses the end.
    env.advance(0.299);
    EXPECT_TRUE(s.panelWindows().isPresentAnimating());
    env.advance(0.002);
    EXPECT_EQ(panel().alphaValue(), 1);
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->alphaValue(), 1);
    EXPECT_FALSE(s.panelWindows().isPresentAnimating());
}

// Work on main that is still running when the fade is due (a repaint of new pictures, a capture's
// turn) delays its first step, not its curve: the fade counts from 0.06 s after the show and ends
// at full opacity 0.46 s after it all the same.
TEST_F(SwitcherPanelPresentationTest, FadeKeepsItsMomentsWhenMainIsBusyAsItIsDue)
{
    struct Case {
        const char* name;
        double busy; // main's work queued just before the fade is due
    };
    // Alpha runs from 0.02 to 1, a span of 0.98, so 0.1 s into the fade it is 0.02 plus 0.98 times
    // the curve's progress at that share of the duration.
    const double mid = 0.02 + 0.98 * SwitcherPanelTiming::kCurve.progress(0.1 / PanelWindows::kPresentFadeDuration);
    for (const Case c : {Case{"main free", 0}, Case{"main busy past the fade's moment", 0.03}}) {
        SCOPED_TRACE(c.name);
        open(16);
        // The work starts at 0.0599 s and holds main for 0.03 s, until about 0.09 s, so the step
        // due at 0.06 s runs late. Alpha at 0.16 s must still match the free case, which fails if
        // the fade is timed from its first step.
        if (c.busy > 0) dispatch::main().asyncAfter(0.0599, [busy = c.busy] { dispatch::consume(busy); });
        env.advance(0.06 + 0.1);
        EXPECT_NEAR(panel().alphaValue(), mid, 1e-9);
        EXPECT_NEAR(s.panelWindows().pageDotsWindow()->alphaValue(), mid, 1e-9);
        env.advance(0.3 - 0.001);
        EXPECT_TRUE(s.panelWindows().isPresentAnimating());
        EXPECT_LT(panel().alphaValue(), 1);
        env.advance(0.002);
        EXPECT_EQ(panel().alphaValue(), 1);
        EXPECT_FALSE(s.panelWindows().isPresentAnimating());
    }
}

// The queued rebuild reads the selection when it runs, not when it was queued: index 3, chosen
// after open(), is what the content shows once the queue has drained.
TEST_F(SwitcherPanelPresentationTest, SettlingRebuildsTheContentOnlyWhileItIsStillTheSwitchersPanel)
{
    open(7, 0);
    s.session().select(3);
    env.settle();
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().selectedIndex, 3);
    s.session().select(4);
    env.advance(0.01);
    EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().selectedIndex, 4);

    // The session went before the queued steps ran: nothing of the old panel is rebuilt, and the end
    // of the fade neither reloads nor confirms.
    open(7, 0);
    std::shared_ptr<SwitcherPanel> old = s.switcherWindow();
    const QPointer<WindowSwitcherHostingView> oldHosting = s.panelWindows().switcherHostingView();
    // Takes the panel and its view away from the switcher while the local shared pointer keeps the
    // panel alive, so the queued steps still find a live window that is no longer the switcher's
    // own.
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
    s.panelWindows().forgetHostingView();
    // Sets up what looks like a released trigger, with Command required and not pressed in this
    // test, so that a confirmation at the end of the fade would show up in entries.
    s.triggerKeys().setTriggerModifiersForTesting(events::kCommandFlag);
    s.session().select(5);
    env.advance(1);
    // The old content still shows index 0, from before select(5), which proves that the queued
    // rebuild passed it by.
    EXPECT_EQ(oldHosting->rootView().selectedIndex, 0);
    EXPECT_EQ(old->window().alphaValue(), 1); // the fade needs only the panel itself
    EXPECT_FALSE(s.panelWindows().isPresentAnimating());
    EXPECT_THAT(entries, IsEmpty());
}

// The decision falls when the fade ends. The trigger counts as released once one of its modifiers
// is up, and confirming also needs auto-confirm on and a trigger with at least one modifier;
// otherwise the content is reloaded and the panel stays.
TEST_F(SwitcherPanelPresentationTest, EndOfTheFadeConfirmsAQuickPressAndReloadsOtherwise)
{
    struct Case {
        const char* what;
        events::ModifierFlags trigger;
        events::ModifierFlags held;
        bool autoConfirm;
        bool confirms;
    };
    // With Command and Shift as trigger, holding Command alone is a release. With Command as
    // trigger, an extra Shift does not matter, since only the trigger's own modifiers are
    // compared.
    const Case cases[] = {
        {"released before the fade ended", events::kCommandFlag, 0, true, true},
        {"one of two released", events::kCommandFlag | events::kShiftFlag, events::kCommandFlag, true, true},
        {"still held", events::kCommandFlag, events::kCommandFlag | events::kShiftFlag, true, false},
        {"auto-confirm off", events::kCommandFlag, 0, false, false},
        {"a trigger without modifiers", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("switcher.autoConfirmOnRelease", platform::Value(c.autoConfirm));
        // Set before the panel opens, so the confirmation cannot come from a modifier change
        // reaching the panel; the check at the end of the fade has to find it.
        sim.events().setModifiers(c.held);
        open(7, 2);
        s.triggerKeys().setTriggerModifiersForTesting(c.trigger);
        entries.clear();
        env.advance(0.45);
        // Moved before the fade ends at 0.46 s: a reload shows it, a confirmation names it.
        s.session().select(4);
        env.advance(0.05);
        const bool logged = env.hasLog(QStringLiteral("[AppWindowSwitcher] 进入动画结束时修饰键已松开，快按直切高亮 idx=4"));
        EXPECT_EQ(logged, c.confirms);
        if (c.confirms) {
            // The highlight as it was when confirmed; the session is over.
            EXPECT_THAT(entries, ::testing::Contains(QStringLiteral("confirmSelection index=4")));
            EXPECT_FALSE(s.switcherWindow());
        } else {
            EXPECT_THAT(entries, IsEmpty());
            EXPECT_EQ(s.panelWindows().switcherHostingView()->rootView().selectedIndex, 4);
        }
        // Without this the confirmation line of one case would still be found by hasLog() in the
        // next. The modifiers are cleared as well, because the case that holds them leaves them
        // down.
        env.log.clear();
        sim.events().setModifiers(0);
        env.settle();
    }
}

TEST_F(SwitcherPanelPresentationTest, PanelHandsModifierChangesAndKeysToTheSwitcherOnce)
{
    // The panel stays open across both releases.
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    sim.events().pressModifiers(events::kCommandFlag | events::kOptionFlag);
    env.settle();
    open(3);
    s.triggerKeys().setTriggerModifiersForTesting(events::kCommandFlag | events::kOptionFlag);
    EXPECT_FALSE(s.triggerKeys().triggerReleaseHandled());
    // The first key up already releases the trigger, and the second belongs to the same release.
    // Together they give one handleTriggerReleased; the second entry expected below comes from
    // pressing both again and clearing them.
    sim.events().releaseModifiers(events::kOptionFlag);
    sim.events().releaseModifiers(events::kCommandFlag);
    env.settle();
    EXPECT_TRUE(s.triggerKeys().triggerReleaseHandled());
    // Held again, then released again: a new release.
    sim.events().pressModifiers(events::kCommandFlag | events::kOptionFlag);
    sim.events().setModifiers(0);
    // The key goes down and up, but one entry is expected: the key-up is not handed on as a key
    // press.
    sim.events().keyDown(events::key::kA);
    sim.events().keyUp(events::key::kA);
    env.settle();
    EXPECT_THAT(entries, ElementsAre(QStringLiteral("handleTriggerReleased"), QStringLiteral("handleTriggerReleased"),
                                     QStringLiteral("handlePanelKeyDown keyCode=0 modifiers=0")));
    EXPECT_EQ(sim.frontmostPid(), 501);
}

// A click on a card confirms it, and a click outside the panel lands on an overlay and dismisses.
// Both end the session, so each part opens a new one and waits 0.5 s, past the end of the fade.
TEST_F(SwitcherPanelPresentationTest, ClicksConfirmACardUnlessTheRadialPopupIsOpenAndOverlaysDismiss)
{
    open(7);
    env.advance(0.5);
    // Card 1 at the panel's (282…526, 24…249); the panel's top is at server y 1080 − 782.5.
    const platform::ServerPoint card1{296 + 400, 1080 - 782.5 + 100};
    sim.events().click(card1);
    env.settle();
    EXPECT_THAT(entries, ::testing::Contains(QStringLiteral("confirmSelection index=1")));
    open(7);
    env.advance(0.5);
    entries.clear();
    // The panel spans x 296 to 1624, so x = 1800 is beside it and the overlay gets the click.
    sim.events().click({1800, 1000});
    env.settle();
    EXPECT_THAT(entries, ::testing::Contains(QStringLiteral("dismissSwitcher")));
    open(7);
    env.advance(0.5);
    entries.clear();
    // A popup with neither centre nor selection is enough: its mere presence keeps the click on
    // card 1 from confirming.
    s.split().setRadialPopupForTesting(std::make_unique<screens::Panel>(QStringLiteral("radial")), std::nullopt, nullptr);
    sim.events().click(card1);
    env.settle();
    EXPECT_THAT(entries, ::testing::Not(::testing::Contains(QStringLiteral("confirmSelection index=1"))));
}

// Three ways to lose the overlays: showing again replaces the old window at once, removing empties
// the list but leaves the window up until the next turn of main, and hiding destroys it at once.
// Window numbers are noted first because the list no longer leads to the old window afterwards.
TEST_F(SwitcherPanelPresentationTest, OverlaysGoAtOnceOrOnTheNextTurn)
{
    open(3);
    ASSERT_EQ(s.panelWindows().overlayWindows().size(), 1u);
    const uint32_t first = s.panelWindows().overlayWindows()[0].panel->windowNumber();
    s.panelWindows().showOverlayWindows();
    ASSERT_EQ(s.panelWindows().overlayWindows().size(), 1u);
    EXPECT_FALSE(sim.windowing().window(first).has_value());

    const uint32_t second = s.panelWindows().overlayWindows()[0].panel->windowNumber();
    s.panelWindows().removeOverlayWindows();
    EXPECT_THAT(s.panelWindows().overlayWindows(), IsEmpty());
    // The list is already empty while the window is still on screen, so an empty list does not
    // prove that the overlays are gone.
    EXPECT_TRUE(sim.windowing().window(second)->isVisible);
    env.settle();
    EXPECT_FALSE(sim.windowing().window(second).has_value());

    s.panelWindows().showOverlayWindows();
    const uint32_t third = s.panelWindows().overlayWindows()[0].panel->windowNumber();
    s.panelWindows().hideOverlayWindows();
    EXPECT_THAT(s.panelWindows().overlayWindows(), IsEmpty());
    EXPECT_FALSE(sim.windowing().window(third).has_value());
}

// Goes through three moves in order, each starting from the frame the last one left: a jump, an
// animated resize that holds the top-left corner, and a glide to the placed frame. The completion
// must run after each, even with no panel to move.
TEST_F(SwitcherPanelPresentationTest, ApplyingTheFrameMovesPanelDotsAndSplitPopupAtOnceOrFromTheTopLeftCorner)
{
    open(16);
    env.advance(0.5);
    const ScreenRect start = panel().frame();
    auto popup = std::make_unique<screens::Panel>(QStringLiteral("splitPopup"));
    popup->setFrame({0, 0, 300, 100});
    s.split().setLayoutPopupForTesting(std::move(popup), nullptr);

    // Offsets changed: at once, everything follows.
    set("switcher.offsetY", platform::Value(100));
    bool done = false;
    s.panelWindows().applyPanelFrame(false, std::nullopt, [&] { done = true; });
    EXPECT_TRUE(done);
    const ScreenRect moved{start.x, start.y + 100, start.width, start.height};
    EXPECT_EQ(panel().frame(), moved);
    // The dots window is 27 wide and centred under the panel, hence half of it, 13.5, left of the
    // middle. Its origin is 16 below the panel's bottom and it is 11 high, which leaves a gap of
    // 5.
    EXPECT_EQ(s.panelWindows().pageDotsWindow()->frame(), (ScreenRect{moved.midX() - 13.5, moved.minY() - 16, 27, 11}));
    EXPECT_EQ(s.split().layoutPopupPanel()->frame(), s.split().splitLayoutPopupFrame(moved));

    // Fewer cards, animated: the size changes with the top-left corner fixed over the resize law.
    s.session().cardsForTesting().resize(3);
    // This is the placed frame for three cards, with the offset of 100 still in force. The resize
    // does not end here but at the anchored frame below; the glide later covers the difference.
    const ScreenRect target = s.panelWindows().switcherPanelFrame(3, 165);
    const double duration = PanelWindows::panelResizeDuration(target.width - moved.width, target.height - moved.height);
    done = false;
    s.panelWindows().applyPanelFrame(true, std::nullopt, [&] { done = true; });
    // With y pointing upwards, holding the top edge means moving the origin: the new bottom is the
    // old top minus the new height.
    const ScreenRect anchored{moved.minX(), moved.maxY() - target.height, target.width, target.height};
    env.advance(duration / 2);
    EXPECT_NE(panel().frame(), anchored);
    // Checked halfway through, since dots that moved on their own timing could still end in the
    // right place.
    EXPECT_NEAR(panel().frame().midX(), s.panelWindows().pageDotsWindow()->frame().midX(), 1e-9);
    EXPECT_FALSE(done);
    env.advance(duration);
    EXPECT_TRUE(done);
    EXPECT_EQ(panel().frame(), anchored);
    // The popup glided with the panel to its place by the highlighted card of that moment.
    EXPECT_EQ(s.split().layoutPopupPanel()->frame().size(), s.split().splitLayoutPopupFrame(anchored).size());
    EXPECT_FALSE(s.split().layoutPopupPanel()->state().frameAnimation);

    // The glide to the placed frame.
    done = false;
    // The glide's length depends on how far the centre travels, from the anchored frame to the
    // placed one, so the test asks for it rather than fixing a number.
    const double glide = PanelWindows::panelShrinkDuration(target.midX() - anchored.midX(), target.midY() - anchored.midY());
    s.panelWindows().applyPanelFrameForShrink(std::nullopt, [&] { done = true; });
    env.advance(glide - 0.001);
    EXPECT_FALSE(done);
    env.advance(0.002);
    EXPECT_TRUE(done);
    EXPECT_EQ(panel().frame(), target);

    // No panel: only the completion.
    s.panelWindows().setSwitcherWindowForTesting(nullptr);
    // Counted without advancing time: with no panel both calls must run their completion before
    // they return, or a caller waiting for it would hang.
    int completions = 0;
    s.panelWindows().applyPanelFrame(true, 0.3, [&] { ++completions; });
    s.panelWindows().applyPanelFrameForShrink(0.3, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

} // namespace
} // namespace velmor::test
