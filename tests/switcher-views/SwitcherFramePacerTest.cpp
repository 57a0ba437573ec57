/*
 * Runs the frame pacer on simulated displays and time, so that tick counts are exact, and checks
 * the store that keeps one shared image box per id. Starting a pacer gives it an interval in
 * frames and a callback, and its display link then drives the ticks until it is stopped or
 * destroyed. The pacer tests add their displays and settle the environment before starting, then
 * advance the clock and compare counts.
 */
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherFramePacer.h"

#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

class SwitcherFramePacerTest : public test::SimTest {};

TEST_F(SwitcherFramePacerTest, TicksEveryIntervalFramesOfTheMainScreen)
{
    sim.addDisplay({.id = 1, .hz = 60}).addDisplay({.id = 2, .hz = 120});
    // The faster display is made main so that the counts tell the two apart: at 60 Hz an interval
    // of 30 would tick twice a second, not four times.
    sim.setMainDisplay(2);
    env.settle();
    struct Case {
        const char* what;
        int interval;
        double seconds;
        int ticks;
    };
    // The main screen runs at 120 Hz: 30 frames are a quarter second.
    const Case cases[] = {
        {"interval 30 over one second", 30, 1.0, 4},
        {"interval 0 ticks every frame", 0, 0.1, 12},
        {"a negative interval ticks every frame", -5, 0.1, 12},
        {"the first tick comes interval frames after the start", 120, 0.99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitcherFramePacer pacer;
        int ticks = 0;
        pacer.start(c.interval, [&] { ++ticks; });
        // Zero and negative intervals are raised to 1, which means a tick on each frame.
        EXPECT_EQ(pacer.interval, std::max(c.interval, 1));
        // The extra millisecond steps just past the last expected frame and is far shorter than a
        // 120 Hz frame of 8.3 ms, so it adds no tick. In the last case 0.991 s holds 118 whole
        // frames, short of the 120 needed.
        env.advance(c.seconds + 0.001);
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST_F(SwitcherFramePacerTest, TheLinkWakesMainOnlyOnTheFramesThatTickAndCountsTheOthersOffItsGrid)
{
    sim.addDisplay({.id = 1, .hz = 60});
    env.settle();
    SwitcherFramePacer pacer;
    std::vector<double> ticks;
    const double start = dispatch::uptime();
    pacer.start(15, [&] { ticks.push_back(dispatch::uptime() - start); });
    ASSERT_TRUE(pacer.link);
    // The link itself gets the interval, so it fires four times a second here; the frames in
    // between must be worked out from the time when frameCount() is asked.
    EXPECT_EQ(pacer.link->frameInterval(), 15);
    EXPECT_EQ(pacer.link->framesPerSecond(), 60);
    struct Step {
        double to;   // seconds after the start
        int counted; // frames since the last tick
        size_t ticks;
    };
    // The half frames keep the later checks clear of a tick's own instant. The last step is 63.5
    // frames in: the fourth tick came at frame 60, so 3 whole frames are counted.
    for (const Step step : {Step{7.0 / 60, 7, 0}, Step{14.0 / 60, 14, 0}, Step{15.5 / 60, 0, 1}, Step{60.5 / 60, 0, 4},
                            Step{1.0 + 3.5 / 60, 3, 4}}) {
        SCOPED_TRACE(step.to);
        // The steps are absolute times from the start while advance takes a duration, so the time
        // already passed is subtracted.
        env.advance(start + step.to - dispatch::uptime());
        EXPECT_EQ(pacer.frameCount(), step.counted);
        EXPECT_EQ(ticks.size(), step.ticks);
    }
    // Ticks stay on the grid of 15 / 60 = 0.25 s without drift, whenever the count was read in
    // between.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], double(i + 1) / 4, 1e-9);
    pacer.stop();
    EXPECT_EQ(pacer.frameCount(), 3) << "kept until the next start";
}

TEST_F(SwitcherFramePacerTest, TwoStartsLeaveOneLinkAndRestartTheCountAndStopIsHarmlessTwice)
{
    sim.addDisplay({.id = 1, .hz = 60});
    env.settle();
    // Links are compared with this baseline, not with zero, so links that already exist do not
    // matter.
    const int linksBefore = dispatch::liveCounts().displayLinks;
    auto pacer = std::make_unique<SwitcherFramePacer>();
    pacer->stop(); // never started

    int first = 0, second = 0;
    pacer->start(10, [&] { ++first; });
    env.advance(5.0 / 60 + 0.001);
    EXPECT_EQ(pacer->frameCount(), 5);
    // Restarting halfway replaces the callback and drops the 5 frames counted. Had the first run
    // gone on, it would have ticked within the next 10 frames.
    pacer->start(10, [&] { ++second; });
    EXPECT_EQ(pacer->frameCount(), 0);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, linksBefore + 1);
    env.advance(10.0 / 60 + 0.001);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    pacer->stop();
    pacer->stop();
    EXPECT_FALSE(pacer->isRunning());
    EXPECT_FALSE(pacer->tick);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, linksBefore);
    EXPECT_EQ(pacer->interval, 10); // kept until the next start

    // A pacer released while running stops its link.
    pacer->start(1, [&] { ++first; });
    // With an interval of 1, a link that outlived its pacer would call back several times in the
    // 0.1 s that follow.
    pacer.reset();
    EXPECT_EQ(dispatch::liveCounts().displayLinks, linksBefore);
    env.advance(0.1);
    EXPECT_EQ(first, 0);
}

TEST_F(SwitcherFramePacerTest, ATickMayStopThePacer)
{
    sim.addDisplay({.id = 1, .hz = 60});
    env.settle();
    SwitcherFramePacer pacer;
    int ticks = 0;
    // Stopping empties the pacer's tick while that same callback is still running, so the pacer
    // has to survive losing it in mid-call. At interval 2 the second would otherwise bring 30
    // ticks.
    pacer.start(2, [&] {
        ++ticks;
        pacer.stop();
    });
    env.advance(1);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(pacer.isRunning());
}

TEST_F(SwitcherFramePacerTest, WithoutAScreenLogsAndStaysStopped)
{
    // No display has been added, so there is no screen to make a link for.
    env.settle();
    SwitcherFramePacer pacer;
    int ticks = 0;
    pacer.start(1, [&] { ++ticks; });
    EXPECT_TRUE(env.hasLog(QStringLiteral("[实时缩略图] DisplayLink 创建失败")));
    EXPECT_FALSE(pacer.isRunning());
    EXPECT_FALSE(pacer.tick);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
    // A screen that turns up later does not revive the failed start; the caller has to start the
    // pacer again.
    sim.addDisplay({.id = 1});
    env.advance(1); // no retry
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(pacer.isRunning());
}

TEST(LiveThumbnailFrameStoreTest, BoxesAreMadeOnlyOnRequestAndLiveUntilTheStoreIsCleared)
{
    LiveThumbnailFrameStore store;
    // Asking for a frame must not create a box, or mere lookups would fill the store.
    EXPECT_FALSE(store.hasFrame(7));
    EXPECT_EQ(store.frame(7), std::nullopt);
    EXPECT_EQ(store.boxCount(), 0u);
    store.removeAll(); // empty: nothing happens

    const auto box = store.box(7);
    EXPECT_EQ(store.box(7), box);
    EXPECT_EQ(store.boxCount(), 1u);
    EXPECT_FALSE(box->image());
    EXPECT_FALSE(box->sourceFadeClaimed);
    // A box without an image does not count as a frame.
    EXPECT_FALSE(store.hasFrame(7));

    QImage frame(4, 3, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    int changes = 0;
    auto observation = box->observe([&] { ++changes; });
    box->setImage(frame);
    box->sourceFadeClaimed = true;
    EXPECT_TRUE(store.hasFrame(7));
    // Equal cache keys mean that the image shares its pixel data with the one set, with no deep
    // copy.
    EXPECT_EQ(store.frame(7)->cacheKey(), frame.cacheKey());
    EXPECT_EQ(changes, 1);

    // The boxes are emptied before they are dropped, so a holder of an old box sees its image
    // vanish instead of keeping a stale one. The same id gets a new box afterwards.
    store.removeAll();
    EXPECT_EQ(changes, 2); // the observer of the old box hears its image go
    EXPECT_FALSE(box->image());
    EXPECT_TRUE(box->sourceFadeClaimed); // left as it was
    EXPECT_FALSE(store.hasFrame(7));
    EXPECT_EQ(store.boxCount(), 0u);
    const auto fresh = store.box(7);
    EXPECT_NE(fresh, box);
    EXPECT_FALSE(fresh->sourceFadeClaimed);
    EXPECT_FALSE(fresh->image());

    // Releasing the observation ends the callbacks, so the next image leaves the count at 2.
    observation.reset();
    box->setImage(frame);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace velmor
