/*
 * Checks the animator that moves a window from one frame to another along a timing curve. The
 * easing test compares the curve's solver with an independent bisection. The fixture tests build
 * an animator whose size and origin setters record frames instead of touching a window, then drive
 * it on the simulated clock. Some advance time and let the display link call it, others call tick
 * or step by hand to catch a single state. A run is expected to end through the finish handler or
 * the cancel handler, not both, and through neither once the animator is released.
 */
#include "split/SplitFrameAnimator.h"

#include "split/SplitTrace.h"
#include "support/SimEnvironment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

namespace velmor::test {
namespace {

using platform::ServerPoint;
using platform::ServerRect;
using platform::Size;

// The curve's value found by bisection alone, far finer than the animator's own search.
double referenceEased(double t, const screens::TimingCurve& c)
{
    // Both coordinates are cubic Béziers running from 0 to 1, so only the two inner control values
    // are needed. The loop looks for the parameter s whose x equals t and returns y there. With
    // controls (0.42, 0, 0.58, 1) and t = 0.5, s is 0.5: x = 0.1575 + 0.2175 + 0.125 = 0.5 and y =
    // 0.375 + 0.125 = 0.5.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const auto at = [](double s, double c1, double c2) {
        return 3 * c1 * s * (1 - s) * (1 - s) + 3 * c2 * s * s * (1 - s) + s * s * s;
    };
    double low = 0;
    double high = 1;
    // Halving works because x does not fall as s grows while the x controls lie in 0…1, as they do
    // for the curves listed here. 200 rounds are far more than a double can resolve, so the
    // interval ends as narrow as it can get.
    for (int i = 0; i < 200; ++i) {
        const double m = (low + high) / 2;
        (at(m, c.x1, c.x2) < t ? low : high) = m;
    }
    return at((low + high) / 2, c.y1, c.y2);
}

TEST(SplitFrameAnimatorEasing, FollowsTheCurveWithinAMillionthOverTheWholeRange)
{
    struct Curve {
        const char* name;
        screens::TimingCurve controls;
    };
    // The second curve is flat at its ends, where Newton's method gives up and bisection answers.
    const Curve curves[] = {{"split", SplitFrameAnimator::kEaseControls}, {"flat ends", {0.0, 0.0, 1.0, 1.0}},
                            {"ease in out", {0.42, 0.0, 0.58, 1.0}}};
    // Values outside 0…1 check the clamping. Those next to 0 and 1 check the stretch where the
    // slope can nearly vanish and a small error in x becomes a large one in s.
    const double ts[] = {-0.5, 0, 1e-9, 0.001, 0.01, 0.05, 0.1, 0.2, 0.25, 0.33, 0.5, 0.6, 0.75, 0.9, 0.99, 0.999999, 1, 2};
    for (const Curve& curve : curves) {
        for (double t : ts) {
            SCOPED_TRACE(std::string(curve.name) + " t=" + std::to_string(t));
            EXPECT_NEAR(SplitFrameAnimator::easedProgress(t, curve.controls), referenceEased(t, curve.controls), 1e-6);
        }
    }
    EXPECT_EQ(SplitFrameAnimator::easedProgress(-0.1), 0.0);
    EXPECT_EQ(SplitFrameAnimator::easedProgress(1.0), 1.0);
}

class SplitFrameAnimatorTest : public SimTest {
protected:
    struct Write {
        double at = 0;
        ServerRect frame;
    };

    // The size setter only remembers its value; the origin setter records the whole frame. One
    // entry in writes therefore stands for one size-and-origin pair, and its size is right only if
    // the animator sets the size first. The shared pointer lets both callbacks see the same size
    // after they are copied. A writeCost is spent in each setter, so a frame costs twice that
    // time. The callbacks point into the fixture, so an animator must not outlive its test.
    std::shared_ptr<SplitFrameAnimator> make(const ServerRect& start, const ServerRect& target, double hz = 60,
                                             double writeCost = 0)
    {
        screens::Screen screen;
        screen.maximumFramesPerSecond = hz;
        auto sizes = std::make_shared<Size>();
        return std::make_shared<SplitFrameAnimator>(
            ax::Element(), 7, start, target, screen,
            [writeCost, sizes](Size size) {
                if (writeCost > 0) dispatch::consume(writeCost);
                *sizes = size;
                return ax::kAXErrorSuccess;
            },
            [this, writeCost, sizes](ServerPoint origin) {
                if (writeCost > 0) dispatch::consume(writeCost);
                writes.push_back({dispatch::uptime(), {origin.x, origin.y, sizes->width, sizes->height}});
                return ax::kAXErrorSuccess;
            },
            [this] {
                ++finishes;
                finishedAt = dispatch::uptime();
            },
            [this] { ++cancels; });
    }

    // Runs the animator's queue synchronously, as the owner cancels it.
    static void cancelOnQueue(const std::shared_ptr<SplitFrameAnimator>& animator)
    {
        animator->queue.sync([&] { animator->cancel(); });
    }

    std::vector<Write> writes;
    int finishes = 0;
    int cancels = 0;
    double finishedAt = -1;
};

TEST_F(SplitFrameAnimatorTest, HalfTheDurationWritesTheCurvesValueAtOneHalf)
{
    const ServerRect start{0, 0, 100, 100};
    const ServerRect target{100, 200, 300, 500};
    auto animator = make(start, target);
    animator->start();
    // Half of the 0.25-second duration. Only the clock moves here, so the single recorded write
    // comes from the explicit step below. Each component is start + (target − start) × e, for
    // instance 100 + (300 − 100) × e for the width.
    env.time.advanceClock(0.125);
    animator->step();
    ASSERT_EQ(writes.size(), 1u);
    const double e = SplitFrameAnimator::easedProgress(0.5);
    EXPECT_NEAR(writes[0].frame.x, 100 * e, 1e-9);
    EXPECT_NEAR(writes[0].frame.y, 200 * e, 1e-9);
    EXPECT_NEAR(writes[0].frame.width, 100 + 200 * e, 1e-9);
    EXPECT_NEAR(writes[0].frame.height, 100 + 400 * e, 1e-9);

    // At the duration the step finishes without writing.
    env.time.advanceClock(0.125);
    animator->step();
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(animator->isFinished());
    EXPECT_FALSE(animator->hasLink());
}

TEST_F(SplitFrameAnimatorTest, ARunEndsAtTheDurationPacedByTheScreensRefreshRate)
{
    struct Case {
        double hz;
        double writeCost;
        int minFrames;
        int maxFrames;
    };
    // Slow writes drop refreshes, but each frame comes from the clock, so the end does not move.
    const Case cases[] = {{60, 0, 14, 15}, {120, 0, 29, 30}, {60, 0.03, 3, 5}};
    // At 60 Hz a quarter of a second holds 15 refreshes and at 120 Hz 30; the refresh that reaches
    // the end may finish instead of writing, hence one fewer is allowed. With 0.03 seconds per
    // setter a frame takes 0.06 seconds, and 0.25 / 0.06 is about 4.
    for (const Case& c : cases) {
        SCOPED_TRACE("hz=" + std::to_string(c.hz) + " cost=" + std::to_string(c.writeCost));
        writes.clear();
        finishes = 0;
        auto animator = make({0, 0, 100, 100}, {400, 0, 100, 100}, c.hz, c.writeCost);
        const double started = dispatch::uptime();
        animator->start();
        env.advance(0.5);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(cancels, 0);
        EXPECT_GE(int(writes.size()), c.minFrames);
        EXPECT_LE(int(writes.size()), c.maxFrames);
        EXPECT_GE(finishedAt - started, 0.25);
        // The end may come late by one refresh interval plus the two setter calls of a frame under
        // way. At 60 Hz with slow writes that is 0.25 + 0.0167 + 0.06, about 0.327 seconds.
        EXPECT_LT(finishedAt - started, 0.25 + 1.0 / c.hz + 2 * c.writeCost + 1e-9);
        for (size_t i = 1; i < writes.size(); ++i) EXPECT_GT(writes[i].frame.x, writes[i - 1].frame.x);
        // The last frame written is still short of the target, since the finishing step does not
        // write.
        EXPECT_LT(writes.back().frame.x, 400);
        // The display link must be gone although the test still holds the animator.
        EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);
    }
}

TEST_F(SplitFrameAnimatorTest, CancelCallsItsHandlerOnceAndStopsTheFrames)
{
    auto animator = make({0, 0, 100, 100}, {400, 0, 100, 100});
    animator->start();
    env.advance(0.05);
    const size_t written = writes.size();
    ASSERT_GT(written, 0u);
    cancelOnQueue(animator);
    cancelOnQueue(animator);
    env.advance(0.5);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(writes.size(), written);
    EXPECT_EQ(dispatch::liveCounts().displayLinks, 0);

    // A finished animator ignores a cancel.
    auto finished = make({0, 0, 100, 100}, {400, 0, 100, 100});
    finished->start();
    env.advance(0.5);
    cancelOnQueue(finished);
    // The counters belong to the fixture, so the single cancel is the one from the first animator.
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(cancels, 1);
}

TEST_F(SplitFrameAnimatorTest, AStepQueuedBeforeTheCancelWritesNothing)
{
    auto animator = make({0, 0, 100, 100}, {400, 0, 100, 100});
    animator->start();
    env.time.advanceClock(0.05);
    animator->tick();
    EXPECT_TRUE(animator->isFrameInFlight());
    animator->tick(); // dropped: one frame in flight at most
    // Called directly and not through the queue, so it takes effect ahead of the step that tick
    // has already queued. That step must notice the cancel when it runs, write nothing and still
    // clear the in-flight mark.
    animator->cancel();
    env.settle();
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(animator->isFrameInFlight());
    EXPECT_EQ(cancels, 1);
}

TEST_F(SplitFrameAnimatorTest, EqualFramesWriteTheSameFrameEveryRefresh)
{
    const ServerRect frame{10, 20, 300, 400};
    auto animator = make(frame, frame);
    animator->start();
    env.advance(0.5);
    // Equal start and target are no shortcut: the run lasts its full time and holds the window in
    // place.
    EXPECT_GE(writes.size(), 14u);
    for (const Write& w : writes) EXPECT_EQ(w.frame, frame);
    EXPECT_EQ(finishes, 1);
}

TEST_F(SplitFrameAnimatorTest, AnAnimatorNobodyKeepsStopsWriting)
{
    auto animator = make({0, 0, 100, 100}, {400, 0, 100, 100});
    animator->start();
    env.advance(0.05);
    const size_t written = writes.size();
    // Drops the only strong reference in the middle of a run. A pending display link must not keep
    // the animator alive, and letting go of it is neither a finish nor a cancel, so both handlers
    // stay silent.
    animator.reset();
    env.advance(0.5);
    EXPECT_EQ(writes.size(), written);
    EXPECT_EQ(finishes + cancels, 0);
}

TEST_F(SplitFrameAnimatorTest, EachWrittenFrameIsTraced)
{
    struct Traced {
        int64_t wid = 0;
        double t = 0;
    };
    std::vector<Traced> traced;
    // The trace is shared by the whole process and the sink refers to a local vector. It is taken
    // out again before the first ASSERT, which could leave the test early with the sink still
    // installed.
    SplitTrace::shared().setSink([&](const QString& event, const platform::ValueDict& fields) {
        if (event == QStringLiteral("animatorFrame"))
            traced.push_back({*fields.at(QStringLiteral("wid")).asInt64(), *fields.at(QStringLiteral("t")).asDouble()});
    });
    auto animator = make({0, 0, 100, 100}, {400, 0, 100, 100});
    animator->start();
    env.advance(0.5);
    SplitTrace::shared().setSink(nullptr);
    ASSERT_EQ(finishes, 1);
    ASSERT_GE(writes.size(), 10u); // a quarter of a second at 60 Hz
    ASSERT_EQ(traced.size(), writes.size());
    // Each line names the window and the progress of the frame written with it.
    for (size_t i = 0; i < traced.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(traced[i].wid, 7);
        EXPECT_GT(traced[i].t, 0);
        EXPECT_LT(traced[i].t, 1);
        // The traced t is the plain share of time elapsed, before easing; applying the curve to it
        // must give the x that was written.
        EXPECT_NEAR(writes[i].frame.x, 400 * SplitFrameAnimator::easedProgress(traced[i].t), 1e-6);
    }
}

} // namespace
} // namespace velmor::test
