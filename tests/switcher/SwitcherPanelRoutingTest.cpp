/*
 * Sends simulated clicks, drags and modifier changes to an open switcher and checks which part of
 * it acts: a card, the panel's empty area, an overlay or the radial ring. Results are read from
 * three records, the calls in entries, the grid events in traced and the filtered log, next to the
 * state of the session itself. openPanel() must come before openRadial(), because it waits out the
 * fade and empties the records so that a case sees its own events alone. Points are written with y
 * upwards and go through server() before they reach the simulated mouse.
 */
#include "switcher/OpenSession.h"
#include "switcher/SwitcherPanelFixture.h"
#include "support/KeyNames.h"

#include "platform/events/Events.h"
#include "platform/screens/Screens.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/workspace/Workspace.h"
#include "split/RadialSplitSelection.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher/SplitController.h"
#include "switcher/TriggerKeys.h"

#include <algorithm>

namespace velmor::test {
namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::ServerPoint;
using Button = sim::EventsBackend::MouseButton;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


// Seven cards on the 1920 × 1080 display; a second 1280 × 800 display to its right. The radial
// popup, when a case opens it, is the bare popup state: its panel, a selection and a centre.
class SwitcherPanelRoutingTest : public SwitcherPanelFixture {
protected:
    // Adds the second display and lets the change settle before a panel opens, so that overlays
    // cover both screens.
    SwitcherPanelRoutingTest()
    {
        sim.addDisplay({.id = 2, .frame = {1920, 0, 1280, 800}});
        env.settle();
        // Turns three kinds of grid event into short strings that can be compared in order, such
        // as "overlayClick left 1" for a left click on screen 1. A missing field becomes an empty
        // string, −1 or false rather than an error, so it shows up as a mismatch.
        observer = addGridObserver([this](const SwitcherGridEvent& e) {
            if (e.event == u"radial") traced.push_back(QStringLiteral("radial ") + e.fields.at(QStringLiteral("call")).asString().value_or(QString()));
            if (e.event == u"overlayClick")
                traced.push_back(QStringLiteral("overlayClick %1 %2")
                                     .arg(e.fields.at(QStringLiteral("button")).asString().value_or(QString()))
                                     .arg(e.fields.at(QStringLiteral("screen")).asInt64().value_or(-1)));
            if (e.event == u"release")
                traced.push_back(e.fields.at(QStringLiteral("acted")).asBool().value_or(false) ? QStringLiteral("release acted")
                                                                                         : QStringLiteral("release skipped"));
        });
    }
    // The observer captures this, so it has to be removed before the fixture goes; a later event
    // would otherwise call into a destroyed object.
    ~SwitcherPanelRoutingTest() override { removeGridObserver(observer); }

    void openPanel()
    {
        open(7);
        // Half a second is past the end of the fade at 0.46 s, so its check of the modifiers is
        // over before the records are cleared and cannot add to a case.
        env.advance(0.5);
        entries.clear();
        traced.clear();
        env.log.clear();
    }
    // The popup is a square of 168, so its origin lies 84 left of and 84 below the centre. It gets
    // a fresh selection with no scale mode chosen, which is why the first left step leads to
    // height and the first right step to width.
    void openRadial(ScreenPoint centre)
    {
        auto ring = std::make_unique<screens::Panel>(QStringLiteral("radialSplitPopup"));
        ring->setFrame({centre.x - 84, centre.y - 84, 168, 168});
        s.split().setRadialPopupForTesting(std::move(ring), centre, std::make_shared<RadialSplitSelection>());
    }
    // The log lines of the overlays and of the ring, in order.
    QStringList clickLog() const
    {
        QStringList out;
        for (const QString& line : env.logLines())
            if (line.contains(u"遮罩") || line.contains(u"圆环")) out << line;
        return out;
    }
    // Flips y between the two coordinate systems; a point passed to the mouse without it would
    // land mirrored on the screen.
    static ServerPoint server(ScreenPoint p) { return screens::toServer(p); }
    // A point of the panel beside every card: 10 points in from its top-left corner.
    ScreenPoint besideTheCards() { return {panel().frame().minX() + 10, panel().frame().maxY() - 10}; }

    std::vector<QString> traced;
    int observer = 0;
};

// The button decides as much as the place. With the ring open, left and right step its scale mode
// and the switcher stays; the middle button dismisses either way, without a log line.
TEST_F(SwitcherPanelRoutingTest, OverlayClicksDismissWithTheirLogUnlessTheRadialPopupTakesTheButton)
{
    const QString left = QStringLiteral("[AppWindowSwitcher] 点击遮罩区域，关闭切换器");
    const QString right = QStringLiteral("[AppWindowSwitcher] 右键点击遮罩区域，关闭切换器");
    struct Case {
        const char* what;
        Button button;
        bool radial;
        ScreenPoint at;
        QStringList log;
        bool dismisses;
        std::vector<QString> traced;
    };
    // The first point is on the main display, right of the panel's edge at 1624. The second is on
    // the other display, which spans x 1920 to 3200 and y 280 to 1080.
    const ScreenPoint first{1800, 80}, second{3000, 700};
    // A left click with the ring open tries a drag first, so begin and end are traced even though
    // the press is too far from the centre to grab; the step follows on release. A right click
    // steps without trying a drag.
    const Case cases[] = {
        {"left", Button::left, false, first, {left}, true, {"overlayClick left 1"}},
        {"right", Button::right, false, first, {right}, true, {"overlayClick right 1"}},
        {"middle: no log", Button::other, false, first, {}, true, {"overlayClick other 1"}},
        {"middle with the ring open still dismisses", Button::other, true, first, {}, true, {"overlayClick other 1"}},
        {"left on the second screen", Button::left, false, second, {left}, true, {"overlayClick left 2"}},
        {"left with the ring open steps its scale mode",
         Button::left,
         true,
         second,
         {QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=left mode=height")},
         false,
         {"radial beginRadialCenterDrag", "radial endRadialCenterDrag", "radial toggleRadialScaleMode"}},
        {"right with the ring open steps it the other way",
         Button::right,
         true,
         first,
         {QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=right mode=width")},
         false,
         {"radial toggleRadialScaleMode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openPanel();
        if (c.radial) openRadial({960, 540});
        sim.events().click(server(c.at), c.button);
        env.settle();
        EXPECT_EQ(clickLog(), c.log);
        EXPECT_EQ(s.switcherWindow() == nullptr, c.dismisses);
        // Counted exactly, so that a click handled by both the overlay and another route would
        // fail as two dismissals.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), QStringLiteral("dismissSwitcher")), c.dismisses ? 1 : 0);
        EXPECT_EQ(traced, c.traced);
        EXPECT_EQ(sim.frontmostPid(), 501);
        // The ring cases leave the switcher open, so it is closed here; the wait lets the removal
        // of the overlays finish before the next case opens its own.
        s.closeSwitcher();
        env.advance(0.5);
    }
}

TEST_F(SwitcherPanelRoutingTest, WithTheRingOpenTheCentreDragsOnPanelAndOverlaysAndAClickAwaySteps)
{
    openPanel();
    const ScreenPoint centre = besideTheCards();
    // The centre lies 20 right of and 20 below the press, about 28 points away and so within
    // reach. That offset is kept for the whole drag.
    openRadial({centre.x + 20, centre.y - 20});
    // A press 28 points from the centre grabs it; the drag goes on over the overlay.
    sim.events().mouseDown(server(centre));
    sim.events().moveMouse(server({1000, 100}));
    sim.events().moveMouse(server({1100, 50}));
    // Let go at (1100, 50), the centre would be (1120, 30) with the offset of (20, −20). The ring
    // needs 84 points plus a margin of 2 below its centre, so y is raised to 86 and the frame
    // starts at (1036, 2).
    sim.events().mouseUp(server({1100, 50}));
    env.settle();
    // Letting go re-evaluates the pointer, which now rests in the ring's lower sector.
    EXPECT_EQ(clickLog(), (QStringList{QStringLiteral("[AppWindowSwitcher] 分屏圆环开始中心拖拽 grabX=306 grabY=772"),
                                       QStringLiteral("[AppWindowSwitcher] 圆环命中变化 size=quarter"),
                                       QStringLiteral("[AppWindowSwitcher] 分屏圆环结束中心拖拽 centerX=1120 centerY=86")}));
    // The ring keeps the grab's offset, held 2 points inside the visible frame (the Dock-free 1920 × 1055).
    EXPECT_EQ(s.split().ringPanel()->frame(), (ScreenRect{1036, 2, 168, 168}));
    EXPECT_EQ(s.split().ringCenter(), (ScreenPoint{1120, 86}));
    EXPECT_FALSE(s.split().ringDragOffset());
    EXPECT_TRUE(s.switcherWindow());

    // A press away from the centre grabs nothing; its release steps the mode, on the panel as on
    // an overlay, and a right press on the panel steps it back.
    env.log.clear();
    // The ring has moved to (1120, 86), so the point beside the cards is now far from its centre
    // and the press starts no drag.
    sim.events().click(server(besideTheCards()));
    sim.events().click(server({1800, 1000}));
    sim.events().click(server(besideTheCards()), Button::right);
    env.settle();
    // The mode carries over between clicks: left goes from none to height, left again to width,
    // and right from width back to height.
    EXPECT_EQ(clickLog(), (QStringList{QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=left mode=height"),
                                       QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=left mode=width"),
                                       QStringLiteral("[AppWindowSwitcher] 圆环点击切换缩放模式 button=right mode=height")}));
    EXPECT_TRUE(s.switcherWindow());
    EXPECT_THAT(entries, IsEmpty());
}

// The panel's empty area takes the click and does nothing, so it does not pass through to the
// overlay behind, which would dismiss the switcher.
TEST_F(SwitcherPanelRoutingTest, WithTheRingClosedAClickBesideTheCardsIsSwallowedAndACardIsStillConfirmed)
{
    openPanel();
    sim.events().click(server(besideTheCards()));
    sim.events().click(server(besideTheCards()), Button::right);
    env.settle();
    EXPECT_THAT(entries, IsEmpty());
    EXPECT_THAT(clickLog(), IsEmpty());
    ASSERT_TRUE(s.switcherWindow());

    // With the ring open a press on a card belongs to the card, which confirms nothing then.
    const QRectF card = s.session().cardFrames().at(1);
    // Card frames count y downwards from the panel's top, so the card's y is subtracted from the
    // panel's upper edge to get a screen point.
    const ScreenPoint onCard{panel().frame().minX() + card.center().x(), panel().frame().maxY() - card.center().y()};
    // Centred at the panel's corner, the ring's square ends at x = 390, while card 1 starts at 296
    // + 282 = 578. The click therefore reaches the card itself and not the ring.
    openRadial(besideTheCards());
    sim.events().click(server(onCard));
    env.settle();
    EXPECT_THAT(traced, IsEmpty());
    EXPECT_THAT(entries, IsEmpty());
    // The same click on the same card confirms once the popup is closed, which shows that the open
    // ring was what held it back.
    s.split().closeSplitLayoutPopup(true);
    sim.events().click(server(onCard));
    env.settle();
    EXPECT_THAT(entries, ::testing::Contains(QStringLiteral("confirmSelection index=1")));
}

// Calls the handlers directly, without mouse events, to pin down their edges: what a missing
// centre does, how far the grab reaches, where the drag stops and how the modes cycle.
TEST_F(SwitcherPanelRoutingTest, TheRingsFourHandlersOnTheBarePopupState)
{
    openPanel();
    // Without a centre nothing is grabbed.
    s.split().setRadialPopupForTesting(std::make_unique<screens::Panel>(QStringLiteral("radialSplitPopup")), std::nullopt,
                                       nullptr);
    EXPECT_FALSE(s.beginRadialCenterDrag({100, 100}));
    EXPECT_FALSE(s.endRadialCenterDrag());
    s.split().setRadialCenterForTesting(ScreenPoint{500, 500});
    // The limit is exclusive: exactly 32 points away grabs nothing, while (31.5, 0.5) is about
    // 31.504 away and does.
    EXPECT_FALSE(s.beginRadialCenterDrag({532, 500})) << "32 points away is outside the grab radius";
    EXPECT_TRUE(s.beginRadialCenterDrag({531.5, 500.5}));
    // The offset is the centre minus the pointer, 500 − 531.5 = −31.5 and 500 − 500.5 = −0.5.
    // Adding it to later pointer positions keeps the ring from jumping to the pointer.
    EXPECT_EQ(s.split().ringDragOffset(), (ScreenPoint{-31.5, -0.5}));
    // Off every screen the drag keeps to the nearest one, 2 points inside its visible frame.
    const ScreenRect v = SplitController::splitScreen({5000, 5000})->visibleFrame;
    s.dragRadialCenter({5000, 5000});
    EXPECT_EQ(s.split().ringPanel()->frame(), (ScreenRect{v.maxX() - 2 - 168, v.maxY() - 2 - 168, 168, 168}));
    // The centre that goes with the clamped frame, half of 168 in from the upper right limit.
    const ScreenPoint held{v.maxX() - 2 - 84, v.maxY() - 2 - 84};
    EXPECT_EQ(s.split().ringCenter(), held);
    EXPECT_TRUE(s.endRadialCenterDrag());
    // Ending the drag clears it, so a second end reports that there was nothing to end, and the
    // drag call below is ignored.
    EXPECT_FALSE(s.endRadialCenterDrag());
    s.dragRadialCenter({0, 0});
    EXPECT_EQ(s.split().ringCenter(), held) << "no drag in progress: nothing moves";

    // The scale mode in each button's order; a left click in the centre area is no step.
    struct Step {
        bool right;
        ScreenPoint at;
        // The mode expected after this step; empty means none is chosen.
        std::optional<RadialSplitAxis> axis;
    };
    s.split().setRadialCenterForTesting(ScreenPoint{500, 500});
    // Left runs none, height, width, none; right runs none, width, height, none. The selection
    // carries over from row to row, so the order matters. At (510, 510), about 14 points from the
    // centre, a left click changes nothing while a right click still steps.
    const Step steps[] = {
        {false, {600, 500}, RadialSplitAxis::height}, {false, {600, 500}, RadialSplitAxis::width},
        {false, {600, 500}, std::nullopt},            {false, {510, 510}, std::nullopt},
        {true, {510, 510}, RadialSplitAxis::width},   {true, {600, 500}, RadialSplitAxis::height},
        {true, {600, 500}, std::nullopt},
    };
    for (const Step& step : steps) {
        s.toggleRadialScaleMode(step.right, step.at);
        EXPECT_EQ(s.split().ringSelection()->axis(), step.axis);
    }
}

// A release is counted when the trigger's combination breaks and not again until the whole
// combination has been held once more. Auto-confirm is off so that the panel lives through all the
// steps.
TEST_F(SwitcherPanelRoutingTest, ReleaseActsOncePerReleaseOfTheTrigger)
{
    set("switcher.autoConfirmOnRelease", platform::Value(false));
    sim.events().pressModifiers(kCmd | kOpt);
    env.settle();
    openPanel();
    s.triggerKeys().setTriggerModifiersForTesting(kCmd | kOpt);
    const auto releases = [this] {
        return std::count(entries.begin(), entries.end(), QStringLiteral("handleTriggerReleased"));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        // The running total after the step, not the number the step adds.
        long released;
    };
    // Shift changes the modifiers while the trigger is up, which sends further events to the panel
    // but must not count. Pressing both again adds nothing by itself; it makes the next release
    // count, so the total goes from 1 to 2.
    const Step steps[] = {
        {"one of the two up", [this] { sim.events().releaseModifiers(kOpt); }, 1},
        {"the other up too", [this] { sim.events().releaseModifiers(kCmd); }, 1},
        {"Shift comes and goes", [this] {
             sim.events().pressModifiers(events::kShiftFlag);
             sim.events().releaseModifiers(events::kShiftFlag);
         }, 1},
        {"both held again", [this] { sim.events().pressModifiers(kCmd | kOpt); }, 1},
        {"and let go", [this] { sim.events().setModifiers(0); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        env.settle();
        EXPECT_EQ(releases(), step.released);
    }
    EXPECT_EQ(std::count(traced.begin(), traced.end(), QStringLiteral("release acted")), 2);
}

// Opens the session through its regular entry point with the trigger held, so that more than one
// mechanism may notice the release; together they must produce one release and one confirmation.
TEST_F(SwitcherPanelRoutingTest, PanelMonitorAndWatchdogConfirmOneRelease)
{
    sim.openWindow({.wid = 101, .pid = 501, .title = QStringLiteral("Window 1")});
    sim.openWindow({.wid = 102, .pid = 501, .title = QStringLiteral("Window 2")});
    env.settle();
    // Held before the session opens and through the fade. If they were up when the fade ends, the
    // quick-press check would confirm before the release this test is about.
    sim.events().setModifiers(kCmd | kOpt);
    s.openSwitcherSession(workspace::runningApplication(501), cards(2), 48, kCmd | kOpt);
    env.advance(0.5);
    entries.clear();
    // One of the two keys is enough to release the trigger. The half second that follows gives a
    // slower observer time to report the same release again.
    sim.events().releaseModifiers(kOpt);
    env.advance(0.5);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), QStringLiteral("handleTriggerReleased")), 1);
    // Matches the start of the entry, since what matters is the number of confirmations and not
    // the index they name.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const QString& e) { return e.startsWith(u"confirmSelection"); }), 1);
}

// Uses a switcher of its own in place of the fixture's, so that it can be destroyed while its
// windows are still there to receive events.
TEST_F(SwitcherPanelRoutingTest, EventsAfterTheSwitcherIsGoneAreDropped)
{
    auto own = std::make_unique<AppWindowSwitcher>();
    own->session().cardsForTesting() = cards(3);
    // One empty thumbnail for each of the three cards, so that the two lists have the same length
    // before the panel is shown.
    own->session().thumbnailsForTesting().assign(3, std::nullopt);
    own->panelWindows().showSwitcherPanel();
    const std::shared_ptr<SwitcherPanel> kept = own->switcherWindow();
    // The overlays leave on the next main turn; the panel lives on in our hand.
    own->closeSwitcher();
    // No turn of main runs between closing and this reset, so the overlays are still up when their
    // switcher is gone. Settling in between would remove them, and the clicks below would test
    // nothing.
    own.reset();
    env.log.clear();
    entries.clear();
    sim.events().click(server({1800, 80}));
    sim.events().click(server({1800, 80}), Button::right);
    sim.events().click(server({1800, 80}), Button::other);
    // Goes straight to the kept panel, which is no longer on a path from the simulated keyboard or
    // mouse. One event object is reused with a new type for a key, a modifier change and a press;
    // the panel has to drop all three without reaching for the destroyed switcher.
    events::AppEvent key;
    key.type = events::kEventKeyDown;
    key.keyCode = events::key::kEscape;
    kept->sendEvent(key);
    key.type = events::kEventFlagsChanged;
    kept->sendEvent(key);
    key.type = events::kEventLeftMouseDown;
    kept->sendEvent(key);
    env.settle();
    EXPECT_THAT(clickLog(), IsEmpty());
    EXPECT_THAT(entries, IsEmpty());
}

} // namespace
} // namespace velmor::test
