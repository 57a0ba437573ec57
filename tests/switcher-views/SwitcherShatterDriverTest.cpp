/*
 * Runs the shatter driver on a simulated clock and display, and checks when it runs delayed works,
 * when it draws renderers and how long it keeps its display link. A test adds a display, hands
 * works or started renderers to the shared driver, advances the clock and then reads the driver's
 * inspect() and the live link count. FrameLog gathers the frame and link events sent on the way.
 * The display has to come first, because without a screen the driver turns both works and
 * renderers away.
 */
#include "switcher-views/SwitcherShatterDriver.h"

#include "switcher-views/CloseEffectTestSupport.h"
#include "switcher-views/SwitcherCloseEffectEvent.h"
#include "switcher-views/SwitcherShatterRenderer.h"

#include <cmath>

namespace velmor {
namespace {

using Mode = SwitcherShatterRenderer::Mode;
using test::EffectGeometry;

// The frames renderers draw, with the media time of each.
struct FrameLog {
    // `at` is the dispatch clock when the event arrived, `time` the position in the animation that
    // the event reports. The pointer only tells renderers apart and does not keep one alive.
    struct Frame {
        const SwitcherShatterRenderer* renderer;
        double at;
        double time;
    };
    FrameLog()
    {
        // The observer captures `this`, so the destructor must take it out by its token before the
        // lists it fills are destroyed.
        token = addCloseEffectObserver([this](const SwitcherCloseEffectEvent& e) {
            if (e.event == u"frame")
                frames.push_back({e.renderer, dispatch::uptime(), e.fields.at(QStringLiteral("time")).asDouble().value_or(0)});
            if (e.event == u"link") links << e.fields.at(QStringLiteral("state")).asString().value_or(QString());
        });
    }
    ~FrameLog() { removeCloseEffectObserver(token); }
    std::vector<Frame> frames;
    QStringList links;
    int token = 0;
};

class SwitcherShatterDriverTest : public test::SimTest {
protected:
    void addDisplay(double hz) { sim.addDisplay({.id = 1, .hz = hz}); }

    // A renderer started now, as the player starts one.
    std::shared_ptr<SwitcherShatterRenderer> startedRenderer()
    {
        auto renderer = test::prepareRenderer(env, test::closeSnapshot(60, 40, 1), Mode::shatter(SwitcherCloseDirection::left),
                                              EffectGeometry::of(60, 40, 150, 110, 110), 1);
        EXPECT_TRUE(renderer);
        renderer->started = true;
        // The same clock FrameLog reads for `at`, so a frame's moment can be compared with
        // startTime plus a duration.
        renderer->startTime = dispatch::uptime();
        return renderer;
    }

    SwitcherShatterDriver& driver = SwitcherShatterDriver::shared();
};

TEST(SwitcherShatterDriverWaitTest, WaitersWaitTheRefreshesCoveringTheDelayAndAtLeastTwo)
{
    struct Case {
        double hz;
        double delay;
        int refreshes;
    };
    // The delay is rounded up to whole refreshes, with two as the floor: 1/15 s at 144 Hz is 9.6
    // refreshes, so 10, while 0.001 s at 60 Hz is 0.06 of one and still waits 2.
    for (const Case& c : std::vector<Case>{{60, 1.0 / 15, 4}, {120, 1.0 / 15, 8}, {144, 1.0 / 15, 10}, {60, 0.001, 2}, {60, 0, 2}}) {
        SCOPED_TRACE(QStringLiteral("%1 Hz, %2 s").arg(c.hz).arg(c.delay).toStdString());
        test::SimEnvironment env;
        env.sim.addDisplay({.id = 1, .hz = c.hz});
        std::optional<double> ranAt;
        ASSERT_TRUE(SwitcherShatterDriver::shared().runAfter(c.delay, [&] { ranAt = dispatch::uptime(); }));
        const double due = c.refreshes / c.hz;
        // Stops a microsecond before the due refresh and then steps a microsecond past it, so
        // running one refresh early or late fails.
        env.advance(due - 1e-6);
        EXPECT_FALSE(ranAt);
        env.advance(2e-6);
        ASSERT_TRUE(ranAt);
        EXPECT_NEAR(*ranAt, due, 1e-6);
    }
}

// At 60 Hz a delay of 1/15 s falls on the fourth refresh and a delay of 0 on the second, so
// "early" overtakes "first". The nested work is added during the fourth refresh and waits two
// more, which puts it after "third".
TEST_F(SwitcherShatterDriverTest, WorksDueInOneRefreshRunInTheOrderAdded)
{
    addDisplay(60);
    QStringList ran;
    driver.runAfter(1.0 / 15, [&] { ran << "first"; });
    driver.runAfter(0, [&] { ran << "early"; });
    driver.runAfter(1.0 / 15, [&] {
        ran << "second";
        // A work may call back into the driver.
        driver.runAfter(0, [&] { ran << "nested"; });
    });
    driver.runAfter(1.0 / 15, [&] { ran << "third"; });
    env.advance(0.2);
    EXPECT_EQ(ran, (QStringList{"early", "first", "second", "third", "nested"}));
}

TEST_F(SwitcherShatterDriverTest, AnExpiredRendererGetsOneLastFrameAtItsFullDurationAndGoes)
{
    addDisplay(60);
    FrameLog log;
    auto renderer = startedRenderer();
    ASSERT_TRUE(driver.registerRenderer(renderer));
    ASSERT_TRUE(driver.registerRenderer(renderer)); // once only
    // Registering the same renderer again succeeds but adds no second entry, so it is not drawn
    // twice per frame.
    EXPECT_EQ(driver.inspect().renderers.size(), 1u);
    env.advance(2);

    // 0.75 s at 60 Hz is 45 frames; the bound leaves a little room.
    ASSERT_GE(log.frames.size(), 40u);
    EXPECT_FLOAT_EQ(float(log.frames.back().time), 0.75f);
    // Exactly one frame may reach the full duration: none would leave the picture short of its
    // end, and more would mean the renderer stayed registered after its last frame.
    int atFullDuration = 0;
    for (const auto& f : log.frames) atFullDuration += f.time >= 0.75 - 1e-6;
    EXPECT_EQ(atFullDuration, 1);
    // The last frame comes no later than one refresh after the end.
    EXPECT_LE(log.frames.back().at, renderer->startTime + 0.75 + 1.0 / 60);
    EXPECT_TRUE(driver.inspect().renderers.empty());
    EXPECT_FALSE(driver.inspect().displayLink);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
    EXPECT_EQ(log.links, (QStringList{"created", "invalidated"}));
}

TEST_F(SwitcherShatterDriverTest, FramesComeAtMostEverySixtiethOfASecondEvenAt120Hz)
{
    addDisplay(120);
    FrameLog log;
    auto renderer = startedRenderer();
    driver.registerRenderer(renderer);
    env.advance(0.5);
    // Half a second holds 30 frames at 60 per second, give or take one at the ends; drawing at
    // each refresh of this display would give about 60.
    ASSERT_GE(log.frames.size(), 29u);
    EXPECT_LE(log.frames.size(), 31u);
    for (size_t i = 1; i < log.frames.size(); ++i) EXPECT_NEAR(log.frames[i].at - log.frames[i - 1].at, 1.0 / 60, 1e-6);
}

TEST_F(SwitcherShatterDriverTest, ACancelledRendererIsNotDrawn)
{
    addDisplay(60);
    FrameLog log;
    auto renderer = startedRenderer();
    driver.registerRenderer(renderer);
    env.advance(0.1);
    const size_t drawn = log.frames.size();
    EXPECT_GT(drawn, 0u);
    // The renderer is not removed here: the flag alone must stop its frames.
    renderer->isCancelled = true;
    env.advance(0.1);
    EXPECT_EQ(log.frames.size(), drawn);
}

TEST_F(SwitcherShatterDriverTest, AtMostOneFrameBlockIsQueued)
{
    addDisplay(60);
    auto renderer = startedRenderer();
    driver.registerRenderer(renderer);
    // Works run in the block queued before the refresh's frame block.
    std::vector<bool> scheduledWhileWorking;
    // The delays are 0.05, 0.1 and 0.15 s, all within the renderer's 0.75 s, so a frame is still
    // wanted at each of those refreshes.
    for (int i = 0; i < 3; ++i)
        driver.runAfter(0.05 * (i + 1), [&] { scheduledWhileWorking.push_back(driver.inspect().mainBlockScheduled); });
    env.advance(0.3);
    EXPECT_EQ(scheduledWhileWorking, (std::vector<bool>{true, true, true}));
    // Once the queue has drained the flag must be down again, although the renderer is still
    // running at 0.3 s.
    EXPECT_FALSE(driver.inspect().mainBlockScheduled);
}

TEST(SwitcherShatterDriverLinkTest, TheLinkGoesWhenIdleAndANewOneLogsItsFramePeriod)
{
    struct Case {
        double hz;
        const char* log;
        double period;
    };
    // The logged period is rounded to whole milliseconds: 1/144 s is 6.94 ms and shows as 7. A
    // rate of 0.5 Hz is not taken as it stands; the driver falls back to 60 Hz.
    for (const Case& c : std::vector<Case>{{60, "[关闭特效] 显示链接名义帧时长=17ms（60Hz）", 1.0 / 60},
                                           {120, "[关闭特效] 显示链接名义帧时长=8ms（120Hz）", 1.0 / 120},
                                           {144, "[关闭特效] 显示链接名义帧时长=7ms（144Hz）", 1.0 / 144},
                                           {0.5, "[关闭特效] 显示链接名义帧时长=17ms（60Hz）", 1.0 / 60}}) {
        SCOPED_TRACE(c.hz);
        test::SimEnvironment env;
        env.sim.addDisplay({.id = 1, .hz = c.hz});
        SwitcherShatterDriver& driver = SwitcherShatterDriver::shared();
        bool ran = false;
        driver.runAfter(0, [&] { ran = true; });
        EXPECT_EQ(driver.inspect().nominalFramePeriod, c.period);
        EXPECT_EQ(dispatch::liveCounts().displayLinks, 1);
        env.advance(0.1);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(driver.inspect().displayLink);
        EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
        // The first link went when its only work had run, so this work needs a new one, which logs
        // the same line a second time.
        driver.runAfter(0, [] {});
        EXPECT_EQ(env.log.matching(QStringLiteral("显示链接")), (QStringList{c.log, c.log}));
    }
}

TEST_F(SwitcherShatterDriverTest, WithoutAScreenNothingIsKept)
{
    auto renderer = startedRenderer();
    bool ran = false;
    // A refused work is dropped rather than kept for later: advancing a whole second does not run
    // it.
    EXPECT_FALSE(driver.runAfter(0.1, [&] { ran = true; }));
    EXPECT_FALSE(driver.registerRenderer(renderer));
    env.advance(1);
    EXPECT_FALSE(ran);
    const SwitcherShatterDriver::Inspection state = driver.inspect();
    EXPECT_FALSE(state.displayLink);
    EXPECT_TRUE(state.renderers.empty());
    EXPECT_TRUE(state.vsyncWaiters.empty());
    EXPECT_TRUE(env.log.matching(QStringLiteral("显示链接")).isEmpty());
}

// The lock is not recursive and a running renderer's destruction removes it from the driver, so
// renderers the driver lets go are released only after it unlocks.
TEST_F(SwitcherShatterDriverTest, RenderersTheDriverDropsAreReleasedAfterItUnlocks)
{
    addDisplay(60);
    std::weak_ptr<SwitcherShatterRenderer> removed;
    std::weak_ptr<SwitcherShatterRenderer> expired;
    {
        auto first = startedRenderer();
        auto second = startedRenderer();
        driver.registerRenderer(first);
        driver.registerRenderer(second);
        removed = first;
        expired = second;
    }
    // The temporary from lock() ends with this statement. Holding it in a variable would keep the
    // renderer alive and the expired() check below would fail.
    const SwitcherShatterRenderer* raw = removed.lock().get();
    driver.remove(raw);
    EXPECT_TRUE(removed.expired());
    // The second renderer is let go by the other path, its own expiry at 0.75 s.
    env.advance(2);
    EXPECT_TRUE(expired.expired());
    EXPECT_TRUE(env.log.matching(QStringLiteral("VELMOR_CHECK")).isEmpty());
    EXPECT_TRUE(driver.inspect().renderers.empty());
}

} // namespace
} // namespace velmor
