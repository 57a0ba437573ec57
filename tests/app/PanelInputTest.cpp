/*
 * Simulated mouse and key input is fed into a desktop that holds Mail and panels of ours, and the
 * tests check who receives it and in what order. Input enters through input(), the simulated
 * backend, which keeps a fate for what it delivered. Whatever reaches one of our windows passes
 * its Recorded receiver into the fixture's single log, which monitors and the activation notice
 * also write to, so one comparison covers order across all of them. Clicks are given in server
 * coordinates (y down) and logged relative to the window's lower-left corner (y up). The last test
 * needs no desktop and sends key events straight to a receiver.
 */
#include "platform/events/EventMonitor.h"
#include "platform/events/Events.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Panel.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using namespace events;
using ::testing::ElementsAre;
using Button = sim::EventsBackend::MouseButton;

// One window of ours that writes down every event it receives, by handler and location.
struct Recorded : screens::EventReceiver {
    // The log is the caller's and is held by reference: it must outlive this object, and several
    // windows can share it.
    Recorded(const QString& role, screens::WindowState state, std::vector<std::string>& log)
        : panel(role, std::move(state)), role(role), log(log)
    {
        panel.setEventReceiver(this);
    }
    void note(const char* what, const AppEvent& e)
    {
        // Role and handler name go in through one call, so a percent sign in either is not taken
        // as a placeholder. Whole coordinates print without decimals, which is why the tests can
        // expect "50,50".
        log.push_back(QStringLiteral("%1 %2 %3,%4")
                          .arg(role, QString::fromLatin1(what))
                          .arg(e.locationInWindow.x)
                          .arg(e.locationInWindow.y)
                          .toStdString());
    }
    // Only the handlers overridden here leave a trace. A right or other button's release and a
    // plain mouse move add no line, so expected logs leave them out.
    void keyDown(const AppEvent& e) override { note("keyDown", e); }
    void keyUp(const AppEvent& e) override { note("keyUp", e); }
    void flagsChanged(const AppEvent& e) override { note("flagsChanged", e); }
    void mouseDown(const AppEvent& e) override { note("mouseDown", e); }
    void mouseDragged(const AppEvent& e) override { note("mouseDragged", e); }
    void mouseUp(const AppEvent& e) override { note("mouseUp", e); }
    void rightMouseDown(const AppEvent& e) override { note("rightMouseDown", e); }
    void otherMouseDown(const AppEvent& e) override { note("otherMouseDown", e); }
    void scrollWheel(const AppEvent& e) override { note("scrollWheel", e); }

    screens::Panel panel;
    QString role;
    std::vector<std::string>& log;
};

// Our panels are non-activating: a click on one leaves the active app in front.
screens::WindowState stateAt(platform::ScreenRect frame, int level, uint64_t style = screens::kStyleNonactivatingPanel)
{
    screens::WindowState s;
    s.frame = frame;
    s.level = level;
    s.styleMask = style;
    // Permits key status but does not give it: a test that wants keys sent to its panel still
    // calls makeKeyAndOrderFront().
    s.canBecomeKey = true;
    return s;
}

// One 1440 × 900 display (screen y = 900 − server y); Mail (501) with a window at server
// (600, 100, 400, 300) is active unless a test activates us.
class PanelInputTest : public SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}}).addSpace();
        sim.launchApp({.pid = 501, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail"),
                       .frontmost = true});
        sim.openWindow({.wid = 101, .pid = 501, .frame = {600, 100, 400, 300}});
        env.settle();
        // Observed only after the desktop has settled, so that nothing from the set-up itself
        // lands in the log.
        becameActive = notifications::Observation(
            notifications::defaultCenter(),
            notifications::defaultCenter().addObserver(notifications::kApplicationDidBecomeActive,
                                                       [this](const auto&) { log.push_back("didBecomeActive"); }));
    }
    sim::EventsBackend& input() { return sim.events(); }
    // Needs at least one input event before it, since back() on an empty list is undefined.
    sim::EventsBackend::Fate lastFate() { return input().fates().back(); }

    std::vector<std::string> log;
    // Declared after log so that it is destroyed first: its callback writes to log.
    notifications::Observation becameActive;
};

TEST_F(PanelInputTest, AClickGoesToOurTopmostPanelUnderThePointerByLevel)
{
    Recorded low(QStringLiteral("low"), stateAt({100, 500, 300, 200}, 101), log);
    Recorded high(QStringLiteral("high"), stateAt({200, 550, 300, 200}, 102), log);
    screens::WindowState clickThrough = stateAt({0, 0, 1440, 900}, 103);
    // The overlay has the highest level and covers the display, so it would take every click below
    // if this flag were not honoured.
    clickThrough.ignoresMouseEvents = true;
    Recorded overlay(QStringLiteral("overlay"), clickThrough, log);
    // The higher level wins even when the lower panel came to the front later.
    high.panel.orderFrontRegardless();
    low.panel.orderFrontRegardless();
    overlay.panel.orderFrontRegardless();

    // Screen (250, 600) less the high panel's origin (200, 550) gives the logged 50,50.
    input().click({250, 300});       // screen (250, 600): both panels
    // Screen x 150 lies left of the high panel, which starts at 200. Less the low panel's origin
    // (100, 500), the point is 50,100.
    input().click({150, 300}, Button::right); // only the low one
    input().click({150, 300}, Button::other);
    // A scroll carries no position of its own: it lands where the last click left the pointer, on
    // the low panel.
    input().scroll(-3);
    env.settle();
    EXPECT_THAT(log, ElementsAre("high mouseDown 50,50", "high mouseUp 50,50", "low rightMouseDown 50,100",
                                 "low otherMouseDown 50,100", "low scrollWheel 50,100"));
    EXPECT_EQ(lastFate().pid, sim.ownPid());
    EXPECT_EQ(lastFate().windowRole, QStringLiteral("low"));
}

TEST_F(PanelInputTest, ADragAndItsReleaseStayWithThePanelThatTookTheDown)
{
    Recorded panel(QStringLiteral("panel"), stateAt({100, 500, 300, 200}, 101), log);
    panel.panel.orderFrontRegardless();
    input().mouseDown({150, 300});
    input().moveMouse({900, 800}); // far outside it
    // Server (900, 800) is screen (900, 100), which less the origin (100, 500) gives 800,-400.
    // Coordinates outside the panel are kept as they are, not clamped to its frame.
    input().mouseUp({900, 800});
    input().moveMouse({150, 300});  // a plain move is no drag
    env.settle();
    EXPECT_THAT(log, ElementsAre("panel mouseDown 50,100", "panel mouseDragged 800,-400", "panel mouseUp 800,-400"));
}

TEST_F(PanelInputTest, AClickOnNothingOfOursGoesToTheAppUnderIt)
{
    Recorded panel(QStringLiteral("panel"), stateAt({100, 500, 300, 200}, 101), log);
    panel.panel.orderFrontRegardless();
    int globalCopies = 0;
    // The mask holds the left button's press alone, so the two clicks below count as two copies,
    // not four.
    std::optional<EventMonitor> global = addGlobalMonitor(eventMask(kEventLeftMouseDown), [&](const AppEvent&) { ++globalCopies; });

    input().click({700, 200}); // Mail's window
    EXPECT_EQ(lastFate().pid, 501);
    input().click({50, 500}); // the desktop: Finder's
    // This 101 is a process id. It has nothing to do with Mail's window, whose window id in SetUp
    // is also 101.
    EXPECT_EQ(lastFate().pid, 101);
    env.settle();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(globalCopies, 2);
    // The click on the desktop went to another process, yet Mail stays the frontmost app.
    EXPECT_EQ(sim.frontmostPid(), 501);
}

TEST_F(PanelInputTest, AClickOnOurWindowWhileInactiveActivatesUsFirstThenArrives)
{
    // The style replaces stateAt's default, leaving out the non-activating flag; with it, the
    // click below would not activate us.
    Recorded window(QStringLiteral("window"),
                    stateAt({0, 0, 1440, 875}, screens::kNormalWindowLevel, screens::kStyleFullSizeContentView), log);
    window.panel.orderFrontRegardless();
    std::optional<EventMonitor> local = addLocalMonitor(eventMask(kEventLeftMouseDown), [this](const AppEvent& e) {
        log.push_back("monitor");
        return std::optional<AppEvent>(e);
    });

    // Mail's window lies above our normal window while Mail is active.
    input().click({700, 200});
    EXPECT_EQ(lastFate().pid, 501);
    input().click({100, 200});
    // We are frontmost as soon as the click returns, but the press and release wait until
    // env.settle() has let the activation notice out.
    EXPECT_TRUE(log.empty()) << "delivered before the activation was announced";
    EXPECT_EQ(sim.frontmostPid(), sim.ownPid());
    env.settle();
    // The monitor appears once because its mask covers the press and not the release. It also
    // shows that the earlier click on Mail never reached our local monitor.
    EXPECT_THAT(log, ElementsAre("didBecomeActive", "monitor", "window mouseDown 100,700", "window mouseUp 100,700"));

    // Active now: our window is in front of Mail's.
    log.clear();
    input().click({700, 200});
    // No settle is needed here: with us already active, the events arrive within click() itself.
    EXPECT_THAT(log, ElementsAre("monitor", "window mouseDown 700,700", "window mouseUp 700,700"));
}

TEST_F(PanelInputTest, ANonActivatingPanelTakesClicksAndKeysWithoutActivatingUs)
{
    Recorded panel(QStringLiteral("panel"), stateAt({100, 500, 300, 200}, 101), log);
    panel.panel.makeKeyAndOrderFront();
    input().click({150, 300});
    // Shift changes the flags once before the key goes down and once after it comes up, hence two
    // flagsChanged lines. Key events carry the pointer's place, still 50,100 from the click.
    input().pressKey({key::kEscape, kShiftFlag});
    env.settle();
    EXPECT_EQ(sim.frontmostPid(), 501);
    EXPECT_THAT(log, ElementsAre("panel mouseDown 50,100", "panel mouseUp 50,100", "panel flagsChanged 50,100",
                                 "panel keyDown 50,100", "panel keyUp 50,100", "panel flagsChanged 50,100"));

    // Not key: the keys go to the active app.
    log.clear();
    // The panel stays on the screen; losing key status alone sends the next key to Mail.
    panel.panel.resignKey();
    input().pressKey({key::kA, 0});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(lastFate().pid, 501);
}

TEST_F(PanelInputTest, KeysReachOurKeyWindowAfterOurLocalMonitorsUnlessOneSwallows)
{
    sim.activateSelf();
    env.settle();
    // Drops the notice of our own activation, so the log starts with the keys.
    log.clear();
    Recorded window(QStringLiteral("window"), stateAt({0, 0, 1440, 875}, screens::kNormalWindowLevel), log);
    Recorded other(QStringLiteral("other"), stateAt({0, 0, 100, 100}, screens::kNormalWindowLevel), log);
    // Ordered in but never made key, so it must log nothing.
    other.panel.orderFrontRegardless();
    window.panel.makeKeyAndOrderFront();
    bool swallow = false;
    std::optional<EventMonitor> first = addLocalMonitor(eventMask(kEventKeyDown), [&](const AppEvent& e) {
        log.push_back("first");
        // Returning no event swallows it: later monitors and the key window do not see it. The
        // flag is captured by reference, so setting it between the two keys changes what this
        // monitor does.
        return swallow ? std::nullopt : std::optional<AppEvent>(e);
    });
    std::optional<EventMonitor> second = addLocalMonitor(eventMask(kEventKeyDown), [&](const AppEvent& e) {
        log.push_back("second");
        return std::optional<AppEvent>(e);
    });

    input().keyDown(key::kA);
    swallow = true;
    input().keyDown(key::kB);
    // The pointer is at server (0, 0), screen (0, 900), above the window's top edge at 875. The
    // key arrives all the same, because keys follow key status and not position.
    EXPECT_THAT(log, ElementsAre("first", "second", "window keyDown 0,900", "first"));
    EXPECT_EQ(lastFate().to, sim::EventsBackend::Fate::To::monitor);
}

// The standard commands the keys of a window turn into.
struct Commands : screens::EventReceiver {
    // Only the resulting commands are overridden, so sendEvent() and the translation from keys
    // stay those of EventReceiver.
    void cancelOperation() override { ++cancels; }
    void performClose() override { ++closes; }
    int cancels = 0;
    int closes = 0;
};

TEST(EventReceiverTest, EscCancelsAndCommandWCloses)
{
    struct Case {
        KeyCode key;
        ModifierFlags flags;
        int cancels;
        int closes;
    };
    // Shift does not stop Esc from cancelling, and Caps Lock does not stop Command-W, but Shift
    // with Command-W makes it a different shortcut that closes nothing.
    const Case cases[] = {
        {key::kEscape, 0, 1, 0},
        {key::kEscape, kShiftFlag, 1, 0},
        {key::kW, kCommandFlag, 0, 1},
        {key::kW, kCommandFlag | kCapsLockFlag, 0, 1},
        {key::kW, kCommandFlag | kShiftFlag, 0, 0},
        {key::kW, 0, 0, 0},
        {key::kA, kCommandFlag, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.flags);
        Commands commands;
        AppEvent e;
        e.type = kEventKeyDown;
        e.keyCode = c.key;
        e.modifierFlags = c.flags;
        commands.sendEvent(e);
        // The release is sent too, so a command that ran on both press and release would count 2.
        e.type = kEventKeyUp;
        commands.sendEvent(e);
        EXPECT_EQ(commands.cancels, c.cancels);
        EXPECT_EQ(commands.closes, c.closes);
    }
}

} // namespace
} // namespace velmor::test
