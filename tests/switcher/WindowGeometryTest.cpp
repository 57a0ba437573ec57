/*
 * Exercises closing a window, toggling full screen, reading window information and moving windows
 * to split frames, all against simulated displays and a simulated Mail window. The split tests go
 * through applySplitFrame: a small move is written at once, a far one is animated, and a later
 * check compares the real frame with the target and may start one correction. The animator held by
 * the window commands shows whether a move is in flight, while recorded writes and log lines show
 * what was done. Faults and app behaviours stay in force until they are cleared or replaced, so
 * the order of setup steps matters.
 */
#include "actions/WindowFrames.h"
#include "inventory/SkyLight.h"
#include "platform/ax/Accessibility.h"
#include "platform/windowserver/Constants.h"
#include "split/SplitFrameAnimator.h"
#include "support/SimEnvironment.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/WindowCommands.h"
#include "switcher/WindowCards.h"
#include "switcher/WindowCloser.h"

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using platform::ServerRect;

// Display 1 (1440 × 900, 60 Hz) and display 2 to its right (1280 × 800, 120 Hz); Mail (501) with 101
// at (100, 100, 800, 600) on display 1.
class WindowGeometryTest : public SimTest {
protected:
    static constexpr int32_t kMail = 501;

    WindowGeometryTest()
    {
        ensureQtApplication();
        // The displays share an edge at x = 1440, so a frame can start on the first and have its
        // centre on the second.
        sim.addDisplay({.id = 1, .frame = {0, 0, 1440, 900}})
            .addDisplay({.id = 2, .frame = {1440, 0, 1280, 800}, .hz = 120});
        sim.launchApp({.pid = kMail, .bundleId = QStringLiteral("com.example.mail"), .name = QStringLiteral("Mail")});
        sim.openWindow({.wid = 101, .pid = kMail, .frame = {100, 100, 800, 600}});
        env.settle();
    }

    AppWindowSwitcher& switcher() { return AppWindowSwitcher::shared(); }
    WindowCommands& commands() { return switcher().windowCommands(); }
    // Builds a new element from the window's current identity on each call. Window 101 must exist,
    // since both results are dereferenced unchecked.
    ax::Element element() { return *ax::createWithRemoteToken(ax::remoteToken(kMail, sim.window(101)->elementId)); }

    // Changes a copy of the current behaviour and writes it back whole, so settings the callback
    // leaves alone carry over from earlier calls.
    void setBehaviour(const std::function<void(sim::AppBehaviour&)>& change)
    {
        sim::AppBehaviour behaviour = sim.app(kMail)->behaviour;
        change(behaviour);
        sim.setBehaviour(kMail, behaviour);
    }
    void setEnhancedUserInterface(bool on)
    {
        ax::setAttribute(ax::createApplication(kMail), ax::kAXEnhancedUserInterfaceAttribute, platform::Value(on));
        // Drops the write just made, so that enhancedInterfaceWrites() starts with what the code
        // under test does. The other recorded calls go with it, which also restarts frameWrites().
        sim.recorder().clear();
    }
    // The values written to the app's "AXEnhancedUserInterface", in order.
    std::vector<bool> enhancedInterfaceWrites() const
    {
        std::vector<bool> out;
        for (const sim::CallRecord& call : sim.recorder().calls(QStringLiteral("ax"), QStringLiteral("setAttribute")))
            if (call.arg(QStringLiteral("attribute")).asString() == ax::kAXEnhancedUserInterfaceAttribute)
                out.push_back(call.arg(QStringLiteral("value")).asBool().value_or(false));
        return out;
    }
    int frameWrites() const
    {
        // Counts size and position writes to window 101 alone. One immediate move makes three of
        // them: size, position, then size again.
        int n = 0;
        for (const sim::CallRecord& call : sim.recorder().axWrites(101)) {
            const auto attribute = call.arg(QStringLiteral("attribute")).asString();
            if (attribute == ax::kAXSizeAttribute || attribute == ax::kAXPositionAttribute) ++n;
        }
        return n;
    }
    // A fault stays active until sim.faults().clear(), so faults added one after another in a test
    // add up.
    void fault(const QString& service, const QString& call, const QString& detail, sim::FaultAnswer answer)
    {
        sim.faults().add({.service = service, .call = call, .detail = detail, .answer = std::move(answer)});
    }
};

TEST_F(WindowGeometryTest, CloseButtonPressFallsBackToTheCloseAction)
{
    struct Case {
        const char* name;
        bool hasCloseButton;
        bool supportsCloseAction;
        bool pressFails;
        bool result;
        bool closed;
    };
    // The third row has both ways out: the button exists but pressing it fails, and the close
    // action still closes the window. With neither, the call reports false and the window stays
    // open.
    const Case cases[] = {
        {"button", true, false, false, true, true},
        {"no button, close action", false, true, false, true, true},
        {"failing press, close action", true, true, true, true, true},
        {"neither", false, false, false, false, false},
    };
    // Each case opens its own window, 201 to 204, because most of them end with the window gone.
    uint32_t wid = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.openWindow({.wid = ++wid, .pid = kMail, .hasCloseButton = c.hasCloseButton});
        setBehaviour([&](sim::AppBehaviour& b) { b.supportsCloseAction = c.supportsCloseAction; });
        // Removes the failing press of the third case, which would otherwise still apply in the
        // fourth.
        sim.faults().clear();
        if (c.pressFails) fault("ax", "performAction", ax::kAXPressAction, sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete));
        env.settle();
        const ax::Element window = *ax::createWithRemoteToken(ax::remoteToken(kMail, sim.window(wid)->elementId));
        EXPECT_EQ(WindowCloser::pressCloseButton(window), c.result);
        env.settle();
        // The outcome is read from the simulator as well, so a true result without a closed window
        // would be caught.
        EXPECT_EQ(!sim.window(wid).has_value(), c.closed);
    }
}

TEST_F(WindowGeometryTest, FullScreenWriteNegatesAReadableStateElseWritesTheTarget)
{
    struct Case {
        const char* name;
        bool unreadable;
        bool target;
        bool writeFails;
        bool written;
        QString log;
    };
    // In the first row the window reads as not full screen, so true is written although the target
    // is false; the target counts only when the state cannot be read. The log's target is the
    // value written, not the argument. In the last row that value is still sent, but the failed
    // write leaves the caller without a result.
    const Case cases[] = {
        {"readable false, target false", false, false, false, true,
         "[AppWindowSwitcher] AXFullScreen 写入成功 wid=101 target=true"},
        {"unreadable, target true", true, true, false, true,
         "[AppWindowSwitcher] AXFullScreen 写入成功 wid=101 target=true"},
        {"unreadable, target false", true, false, false, false,
         "[AppWindowSwitcher] AXFullScreen 写入成功 wid=101 target=false"},
        {"write fails", false, false, true, true,
         "[AppWindowSwitcher] AXFullScreen 写入失败 status=-25204 wid=101 target=true"},
    };
    uint32_t wid = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.faults().clear();
        // A fresh window starts outside full screen and has no earlier writes, which the single
        // write expected below depends on.
        sim.openWindow({.wid = ++wid, .pid = kMail});
        env.settle();
        if (c.unreadable)
            fault("ax", "copyAttribute", ax::kAXFullScreenAttribute, sim::FaultAnswer::ofStatus(ax::kAXErrorNoValue));
        if (c.writeFails)
            fault("ax", "setAttribute", ax::kAXFullScreenAttribute, sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete));
        const ax::Element window = *ax::createWithRemoteToken(ax::remoteToken(kMail, sim.window(wid)->elementId));
        const std::optional<bool> result = WindowCommands::writeFullScreenAttribute(window, wid, c.target);
        EXPECT_EQ(result.has_value(), !c.writeFails);
        if (result) {
            EXPECT_EQ(*result, c.written); // the value written, which the cards take
        }
        const auto writes = sim.recorder().axWrites(wid);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].arg(QStringLiteral("value")).asBool(), c.written);
        // The table spells its messages with wid=101; the real number is put in here, so the first
        // case looks for wid=301.
        EXPECT_TRUE(env.hasLog(QString(c.log).replace(QStringLiteral("wid=101"), QStringLiteral("wid=%1").arg(wid))));
    }
}

TEST_F(WindowGeometryTest, WindowInfoComesFromTheSnapshotThenTheListThenTheDescription)
{
    SkyLight::GlobalWindowSnapshot snapshot;
    // A made-up entry that the window server would not return, so finding it proves the snapshot
    // was used.
    snapshot.infoByWid[101] = platform::ValueDict{{QStringLiteral("from"), QStringLiteral("snapshot")}};
    auto info = WindowCards::windowInfoDictionary(101, &snapshot);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info).at(QStringLiteral("from")).asString(), QStringLiteral("snapshot"));

    // A snapshot without the window falls through to the window server.
    snapshot.infoByWid.clear();
    info = WindowCards::windowInfoDictionary(101, &snapshot);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info).at(windowserver::kCGWindowNumber).asUInt32(), 101u);

    fault("windowserver", "copyWindowInfo", {}, sim::FaultAnswer::none());
    // Asks the recorder to keep this read, so that the count below can show the second lookup was
    // made once.
    sim.recorder().traceReadsOf({QStringLiteral("windowserver.createDescriptionFromArray")});
    info = WindowCards::windowInfoDictionary(101, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ((*info).at(windowserver::kCGWindowNumber).asUInt32(), 101u);
    EXPECT_EQ(sim.recorder().count(QStringLiteral("windowserver"), QStringLiteral("createDescriptionFromArray")), 1);

    // The fault on the window list is still active, so now both lookups fail and no information is
    // left to return.
    fault("windowserver", "createDescriptionFromArray", {}, sim::FaultAnswer::none());
    EXPECT_FALSE(WindowCards::windowInfoDictionary(101, nullptr));
}

TEST_F(WindowGeometryTest, FrameReadsNeedBothAttributesAndWritersRefuseUnbuildableValues)
{
    EXPECT_EQ(axWindowFrame(element()), (ServerRect{100, 100, 800, 600}));
    // The position can still be read, but half a frame is no frame: the result is empty rather
    // than partly filled.
    fault("ax", "copyAttribute", ax::kAXSizeAttribute, sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete));
    EXPECT_FALSE(axWindowFrame(element()));
    sim.faults().clear();

    // When the value itself cannot be built, the writers return a general failure and log it
    // without sending anything to the window, hence the zero writes.
    fault("ax", "valueCreate", {}, sim::FaultAnswer::none());
    sim.recorder().clear();
    EXPECT_EQ(writeWindowSize(element(), 101, {500, 400}), ax::kAXErrorFailure);
    EXPECT_EQ(writeWindowPosition(element(), 101, {5, 40}), ax::kAXErrorFailure);
    EXPECT_EQ(frameWrites(), 0);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] AXSize 值构造失败 wid=101"));
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] AXPosition 值构造失败 wid=101"));
    sim.faults().clear();

    // Here the value is built and the write is refused, so the caller gets the status of the write
    // itself.
    fault("ax", "setAttribute", ax::kAXPositionAttribute, sim::FaultAnswer::ofStatus(ax::kAXErrorCannotComplete));
    EXPECT_EQ(writeWindowPosition(element(), 101, {5, 40}), ax::kAXErrorCannotComplete);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] AXPosition 写入失败 status=-25204 wid=101"));
}

TEST_F(WindowGeometryTest, ScreensAreFoundByTheFramesCentreInCocoaCoordinates)
{
    // The primary display's height, 900, is what the conversion between top-left and bottom-left
    // coordinates turns on.
    EXPECT_EQ(primaryScreenMaxY(), 900);
    struct Case {
        const char* name;
        ServerRect frame;
        uint32_t display;
    };
    // The second frame starts on display 1, but its centre is at x = 1300 + 400 = 1700, past the
    // edge at 1440, so display 2 is chosen. The third has its centre at (5005, 5005), on no
    // display, and falls back to the main screen.
    const Case cases[] = {
        {"on display 1", {100, 100, 800, 600}, 1},
        {"centre on display 2", {1300, 0, 800, 600}, 2},
        {"nowhere: the main screen", {5000, 5000, 10, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = screenForAXFrame(c.frame);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->displayID, c.display);
    }
    // With no display left there is no main screen to fall back to either, so the lookup comes
    // back empty.
    sim.removeDisplay(2).removeDisplay(1);
    env.settle();
    EXPECT_EQ(primaryScreenMaxY(), 0);
    EXPECT_FALSE(screenForAXFrame({100, 100, 800, 600}));
}

TEST_F(WindowGeometryTest, ASmallMoveIsWrittenAtOnceAndCheckedAfter400Ms)
{
    // The left edge moves 1.5 points and the height grows by 1, too little to animate, so no
    // animator is created. The log cuts 101.5 down to 101.
    EXPECT_TRUE(commands().applySplitFrame(element(), 101, kMail, {101.5, 100, 800, 601}));
    EXPECT_FALSE(commands().splitFrameAnimator());
    EXPECT_EQ(frameWrites(), 3);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏瞬时写 wid=101 size1=0 pos=0 size2=0 nowX=101 nowY=100 nowW=800 nowH=601"));
    // Stops one millisecond short of the check, then steps one past it, which pins the delay to
    // 0.4 s.
    env.advance(0.399);
    EXPECT_FALSE(env.hasLog("分屏收敛复核"));
    env.advance(0.002);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏收敛复核 wid=101 result=达标 actualX=101 actualY=100 actualW=800 actualH=601"));
}

TEST_F(WindowGeometryTest, AFarMoveAnimatesLandsExactlyAndRestoresTheEnhancedInterface)
{
    setEnhancedUserInterface(true);
    // Left edge, top, width and height all change by far more than 2 points, so this move is
    // animated.
    const ServerRect target{0, 25, 719, 875};
    EXPECT_TRUE(commands().applySplitFrame(element(), 101, kMail, target));
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏动画起始 wid=101 startX=100 startY=100 startW=800 startH=600 "
                           "targetX=0 targetY=25 targetW=719 targetH=875"));
    ASSERT_TRUE(commands().splitFrameAnimator());
    EXPECT_EQ(commands().splitFrameAnimator()->screen.displayID, 1u);
    // The enhanced interface is already off while the animation runs; the write that turns it back
    // on comes with the landing.
    EXPECT_THAT(enhancedInterfaceWrites(), ::testing::ElementsAre(false));
    env.advance(0.3);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏动画落地 wid=101 size1=0 pos=0 size2=0"));
    EXPECT_FALSE(commands().splitFrameAnimator());
    // The last step writes the target itself, so the frame is compared for equality, not nearness.
    EXPECT_EQ(sim.window(101)->frame, target);
    EXPECT_THAT(enhancedInterfaceWrites(), ::testing::ElementsAre(false, true));
    env.advance(0.2);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏收敛复核 wid=101 result=达标"));
    EXPECT_FALSE(env.hasLog("分屏偏差"));
}

// The enhanced interface is turned off for a move and back on after it only when the app had it on.
TEST_F(WindowGeometryTest, TheEnhancedInterfaceIsWrittenOnlyWhenItWasOn)
{
    const struct {
        const char* name;
        bool on;
        std::vector<bool> writes;
    } cases[] = {
        {"on", true, {false, true, false, true}},
        {"off", false, {}},
    };
    // The second target is the starting frame, so both moves are far ones. With the setting on,
    // each contributes one false and one true.
    const ServerRect targets[] = {{0, 25, 719, 875}, {100, 100, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.moveWindow(101, {100, 100, 800, 600});
        env.settle();
        // Comes after the window is put back, because it clears the recorder and the writes are
        // compared as a whole list.
        setEnhancedUserInterface(c.on);
        for (const ServerRect& target : targets) {
            commands().applySplitFrame(element(), 101, kMail, target);
            env.advance(1);
            EXPECT_EQ(sim.window(101)->frame, target);
        }
        EXPECT_EQ(enhancedInterfaceWrites(), c.writes);
    }
}

TEST_F(WindowGeometryTest, ADeviationGetsOneCorrectionThenALastCheckThatOnlyLogs)
{
    struct Case {
        const char* name;
        double frameError;
        ServerRect target;
        std::vector<QString> logs;
        std::vector<QString> absent;
        qsizetype checks;
    };
    // In the first row the window lands at 101.5, logged as 101: enough for the check to report a
    // deviation but too little to animate a correction. In the second it lands at (5, 30) instead
    // of (0, 25), and the correction starts from there. The app's error is still in force, so the
    // window is off again afterwards; the second check logs that and stops, which keeps an app
    // that refuses its frame from being corrected without end.
    const Case cases[] = {
        {"1.5 points off after an immediate write",
         1.5,
         {100, 100, 800, 600},
         {"分屏收敛复核 wid=101 result=偏差 targetX=100 targetY=100 targetW=800 targetH=600 actualX=101 actualY=101",
          "[AppWindowSwitcher] 分屏偏差纠正跳过，偏差已不可见 wid=101"},
         {"分屏偏差平滑纠正起始", "分屏偏差末次复核不再纠正"},
         1},
        {"5 points off after an animation",
         5,
         {0, 25, 719, 875},
         {"[AppWindowSwitcher] 分屏动画落地 wid=101", "result=偏差",
          "[AppWindowSwitcher] 分屏偏差平滑纠正起始 wid=101 startX=5 startY=30 startW=719 startH=875",
          "[AppWindowSwitcher] 分屏偏差纠正落地 wid=101 size1=0 pos=0 size2=0",
          "[AppWindowSwitcher] 分屏偏差末次复核不再纠正 wid=101"},
         {"偏差已不可见"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.log.clear();
        sim.moveWindow(101, {100, 100, 800, 600});
        setBehaviour([&](sim::AppBehaviour& b) { b.frameError = c.frameError; });
        env.settle();
        commands().applySplitFrame(element(), 101, kMail, c.target);
        env.advance(2);
        for (const QString& log : c.logs) EXPECT_TRUE(env.hasLog(log)) << log.toStdString();
        for (const QString& log : c.absent) EXPECT_FALSE(env.hasLog(log)) << log.toStdString();
        EXPECT_FALSE(commands().splitFrameAnimator());
        // One check when the correction is skipped, two when it ran: the first one and the last
        // one after it.
        EXPECT_EQ(env.logLines().filter(QStringLiteral("分屏收敛复核")).size(), c.checks);
    }
}

TEST_F(WindowGeometryTest, ASecondFrameCancelsTheAnimationInFlightFirst)
{
    setEnhancedUserInterface(true);
    commands().applySplitFrame(element(), 101, kMail, {0, 25, 719, 875});
    env.advance(0.1);
    // Holding the first animator here keeps it alive after the commands replace it, so its
    // finished state can still be asked.
    const std::shared_ptr<SplitFrameAnimator> first = commands().splitFrameAnimator();
    const ServerRect second{721, 25, 719, 875};
    commands().applySplitFrame(element(), 101, kMail, second);
    EXPECT_TRUE(first->isFinished());
    EXPECT_NE(commands().splitFrameAnimator(), first);
    // The cancel restores before the second write switches the interface off again.
    EXPECT_THAT(enhancedInterfaceWrites(), ::testing::ElementsAre(false, true, false));
    env.advance(1);
    EXPECT_EQ(sim.window(101)->frame, second);
    // The cancelled animation logs no landing, so the one line found belongs to the second move.
    EXPECT_EQ(env.logLines().filter(QStringLiteral("分屏动画落地")).size(), 1);
    EXPECT_THAT(enhancedInterfaceWrites(), ::testing::ElementsAre(false, true, false, true));
}

TEST_F(WindowGeometryTest, ACorrectionDueWhileAnotherAnimationRunsIsSkipped)
{
    // The error has to be in place before the first move, since the missed landing is what makes a
    // correction due.
    setBehaviour([](sim::AppBehaviour& b) { b.frameError = 5; });
    env.settle();
    // Within 2 points: written at once, lands 5 points off, checked at 0.4 s.
    commands().applySplitFrame(element(), 101, kMail, {99, 99, 800, 600});
    // The first move's check is due at 0.4 s. The second move starts at 0.3 s, so at 0.41 s it has
    // run for 0.11 s and is still in flight when the check arrives.
    env.advance(0.3);
    commands().applySplitFrame(element(), 101, kMail, {721, 25, 719, 875});
    env.advance(0.11);
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏偏差纠正跳过，新动画在飞 wid=101"));
    ASSERT_TRUE(commands().splitFrameAnimator());
    // The newer target is untouched. Starting the correction would have drawn the window back
    // towards the outdated frame at (99, 99).
    EXPECT_EQ(commands().splitFrameAnimator()->targetFrame, (ServerRect{721, 25, 719, 875}));
}

TEST_F(WindowGeometryTest, WithoutAnyScreenTheSplitWriteFails)
{
    setEnhancedUserInterface(true);
    sim.removeDisplay(2).removeDisplay(1);
    env.settle();
    EXPECT_FALSE(commands().applySplitFrame(element(), 101, kMail, {0, 25, 719, 875}));
    EXPECT_FALSE(commands().splitFrameAnimator());
    EXPECT_EQ(frameWrites(), 0);
    // The interface is switched off before the screen lookup fails, so the failing path has to
    // switch it back on as well.
    EXPECT_THAT(enhancedInterfaceWrites(), ::testing::ElementsAre(false, true));
    EXPECT_TRUE(env.hasLog("[AppWindowSwitcher] 分屏动画无可用屏幕，放弃写入 wid=101"));
}

} // namespace
} // namespace velmor::test
