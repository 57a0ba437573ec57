/*
 * Animates panel alpha and frame on simulated time and compares the values shown partway, at the
 * end and after interruptions with ones worked out by hand. A test starts an animation group,
 * whose body sets the duration and perhaps a curve before it calls the panel's animator; then
 * env.advance moves the clock and env.settle runs waiting work without using up an animation's
 * time. Values are read from the panel itself and from the simulated windowing backend, so the two
 * must agree. The first test needs no panel and checks the timing curve on its own.
 */
#include "platform/screens/AnimationContext.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Screens.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

using screens::AnimationContext;
using screens::TimingCurve;

TEST(TimingCurveTest, EndsAreExactAndTheCurveFollowsItsControlPoints)
{
    const TimingCurve curve{0.32, 0.72, 0, 1};
    EXPECT_EQ(curve.progress(0), 0);
    EXPECT_EQ(curve.progress(1), 1);
    // Input outside 0 to 1 is held at the nearer end, so a clock that overshoots the duration
    // cannot push a value past its target.
    EXPECT_EQ(curve.progress(-3), 0);
    EXPECT_EQ(curve.progress(7), 1);
    // A fast start that settles slowly: well past half way at a quarter of the time.
    EXPECT_GT(curve.progress(0.25), 0.6);
    double last = 0;
    // A hundred steps check that the curve never runs backwards; equal neighbours are allowed, as
    // a slow end may look flat.
    for (int i = 1; i <= 100; ++i) {
        const double p = curve.progress(i / 100.0);
        EXPECT_GE(p, last) << i;
        last = p;
    }
    for (double t : {0.1, 0.37, 0.5, 0.9}) EXPECT_NEAR(TimingCurve::linear().progress(t), t, 1e-6);
    // The standard ease-in-out is symmetric.
    const TimingCurve easeInOut{0.42, 0, 0.58, 1};
    EXPECT_NEAR(easeInOut.progress(0.5), 0.5, 1e-6);
    // Symmetry means progress(t) + progress(1 - t) = 1, so the values at 0.2 and 0.8 must add up
    // to one.
    EXPECT_NEAR(easeInOut.progress(0.2) + easeInOut.progress(0.8), 1, 1e-6);
}

class PanelAnimationTest : public SimTest {
protected:
    void SetUp() override
    {
        sim.addDisplay({});
        env.settle();
    }
    // What the window model answers for the panel now.
    screens::WindowState modelState(const screens::Panel& panel)
    {
        // The lookup goes by window number through the simulated backend, not through the panel's
        // own getters, so it catches a panel whose value never reached its window.
        for (const auto& w : sim.windowing().windows())
            if (w.windowNumber == panel.windowNumber()) return w;
        // ADD_FAILURE marks the test as failed but does not leave the function, so a default state
        // is returned and the caller carries on.
        ADD_FAILURE() << "window not in the model";
        return {};
    }
    // Fades with a linear curve, so the expected alpha is plain arithmetic: the share of the
    // duration that has passed, times the distance.
    void fade(screens::Panel& panel, double to, double duration, std::function<void()> done = {})
    {
        // The body runs before this call returns, so it may capture locals by reference. The
        // completion runs later, so whatever it captures must live until then.
        AnimationContext::runAnimationGroup(
            [&](AnimationContext& group) {
                // Duration comes before the animator call: a group starts with duration 0, and
                // with that the animator would set the value at once.
                group.duration = duration;
                group.timingFunction = TimingCurve::linear();
                panel.animator().setAlphaValue(to);
            },
            std::move(done));
    }
};

TEST_F(PanelAnimationTest, AGroupAnimatesAlphaOnTheDispatchClockAndCompletesOnMainAtItsEnd)
{
    screens::Panel panel(QStringLiteral("p"));
    panel.setAlphaValue(0);
    int completions = 0;
    fade(panel, 1, 0.4, [&] {
        EXPECT_TRUE(dispatch::isMainThread());
        ++completions;
    });
    // No time has passed yet, so the start value is still shown.
    EXPECT_EQ(panel.alphaValue(), 0);
    // 0.1 s of 0.4 s gives 0.25; the next 0.2 s brings the total to 0.3 s and the value to 0.75.
    env.advance(0.1);
    EXPECT_NEAR(panel.alphaValue(), 0.25, 1e-9);
    EXPECT_NEAR(modelState(panel).alphaValue, 0.25, 1e-9);
    env.advance(0.2);
    EXPECT_NEAR(modelState(panel).alphaValue, 0.75, 1e-9);
    // This stops at 0.3999 s, just short of the end, so a completion that comes early is caught;
    // the last 0.0001 s must then bring it.
    env.advance(0.0999);
    EXPECT_EQ(completions, 0);
    env.advance(0.0001);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(panel.alphaValue(), 1);
    EXPECT_FALSE(modelState(panel).isAnimating());
}

// A group built after the moment it was due (its delayed start waited behind other work on main)
// and told so shows at once the value its curve has reached since then, and ends when it would have.
TEST_F(PanelAnimationTest, AGroupBuiltLateForItsBeginTimeCatchesUpAndEndsOnTime)
{
    struct Case {
        const char* name;
        double late;      // how long before the group is built it was due
        double shownNow;  // linear over 0.4 s
    };
    // Due 0.1 s ago, the fade has covered 0.1 / 0.4 = 0.25 of its way. Due 0.5 s ago, it is past
    // its 0.4 s and is held at 1.
    for (const Case c : {Case{"a tenth of a second late", 0.1, 0.25}, Case{"later than its whole duration", 0.5, 1}}) {
        SCOPED_TRACE(c.name);
        screens::Panel panel(QStringLiteral("p"));
        panel.setAlphaValue(0);
        int completions = 0;
        AnimationContext::runAnimationGroup(
            [&](AnimationContext& group) {
                group.duration = 0.4;
                group.timingFunction = TimingCurve::linear();
                // The begin time is on the dispatch clock, the same one that env.advance moves, so
                // subtracting the delay puts it in the past.
                group.beginTime = dispatch::uptime() - c.late;
                panel.animator().setAlphaValue(1);
            },
            [&] { ++completions; });
        EXPECT_NEAR(panel.alphaValue(), c.shownNow, 1e-9);
        EXPECT_NEAR(modelState(panel).alphaValue, c.shownNow, 1e-9);
        // The first case has 0.3 s left. The second has -0.1 s, so its completion needs a settle
        // and no further time.
        const double left = 0.4 - c.late;
        if (left > 0) {
            env.advance(left - 0.0001);
            EXPECT_EQ(completions, 0);
            EXPECT_LT(panel.alphaValue(), 1);
            env.advance(0.0001);
        } else {
            env.settle();
        }
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(panel.alphaValue(), 1);
        EXPECT_EQ(modelState(panel).alphaValue, 1);
    }
}

TEST_F(PanelAnimationTest, FrameAnimatesAlongTheGroupCurveFromWhatIsShownNow)
{
    screens::Panel panel(QStringLiteral("p"));
    panel.setFrame({0, 0, 100, 100});
    const TimingCurve curve{0.32, 0.72, 0, 1};
    AnimationContext::runAnimationGroup([&](AnimationContext& group) {
        group.duration = 1;
        group.timingFunction = curve;
        panel.animator().setFrame({100, 200, 300, 100});
    });
    env.advance(0.25);
    // The curve gives the share of the way covered: x runs from 0 to 100, and width from 100 to
    // 300, hence 100 + 200 * p.
    const double p = curve.progress(0.25);
    EXPECT_NEAR(panel.frame().x, 100 * p, 1e-9);
    EXPECT_NEAR(modelState(panel).frame.width, 100 + 200 * p, 1e-9);
    // A new animation takes over from the frame of the moment, not from the old start.
    const platform::ScreenRect shown = panel.frame();
    AnimationContext::runAnimationGroup([&](AnimationContext& group) {
        group.duration = 0.5;
        panel.animator().setFrame({0, 0, 100, 100});
    });
    // Starting the second group must not make the panel jump. It sets no curve, so just its start
    // and its end are checked.
    EXPECT_EQ(panel.frame(), shown);
    env.advance(0.5);
    EXPECT_EQ(panel.frame(), (platform::ScreenRect{0, 0, 100, 100}));
}

TEST_F(PanelAnimationTest, OutsideAGroupOrWithDurationZeroTheAnimatorSetsAtOnce)
{
    screens::Panel panel(QStringLiteral("p"));
    EXPECT_EQ(AnimationContext::current().duration, 0);
    panel.animator().setAlphaValue(0.3);
    EXPECT_EQ(modelState(panel).alphaValue, 0.3);
    bool nestedSawDuration = false;
    bool done = false;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& group) {
            group.duration = 0.4;
            nestedSawDuration = AnimationContext::current().duration == 0.4;
            // The inner group starts with its own duration of 0 instead of taking over the outer
            // 0.4 s, so 0.9 is set at once. The outer settings must be back when it ends.
            AnimationContext::runAnimationGroup([&](AnimationContext&) { panel.animator().setAlphaValue(0.9); });
            EXPECT_EQ(AnimationContext::current().duration, 0.4);
        },
        [&] { done = true; });
    EXPECT_TRUE(nestedSawDuration);
    EXPECT_EQ(AnimationContext::current().duration, 0);
    EXPECT_EQ(modelState(panel).alphaValue, 0.9);
    EXPECT_FALSE(done);
    env.settle();
    EXPECT_FALSE(done); // the outer group's completion waits for its 0.4 s
    env.advance(0.4);
    EXPECT_TRUE(done);

    bool zeroDone = false;
    AnimationContext::runAnimationGroup([](AnimationContext&) {}, [&] { zeroDone = true; });
    EXPECT_FALSE(zeroDone); // never inline
    env.settle();
    EXPECT_TRUE(zeroDone);
}

TEST_F(PanelAnimationTest, ADirectSetEndsTheRunningAnimationAndTheCompletionStillRuns)
{
    // Held by pointer so that the panel can be destroyed while its group is still running.
    auto panel = std::make_unique<screens::Panel>(QStringLiteral("p"));
    panel->setAlphaValue(0);
    int completions = 0;
    fade(*panel, 1, 0.4, [&] { ++completions; });
    env.advance(0.1);
    // Were the fade still running, it would show 0.5 at 0.2 s; staying at 0 proves that the direct
    // set ended it.
    panel->setAlphaValue(0);
    env.advance(0.1);
    EXPECT_EQ(panel->alphaValue(), 0);
    // Its window gone, the group still completes.
    panel.reset();
    // 0.1 + 0.1 + 0.2 s reaches the group's 0.4 s, counted from its start and not from the direct
    // set.
    env.advance(0.2);
    EXPECT_EQ(completions, 1);
}

// Input finds a window where it is shown in the middle of a move, not where it will end.
TEST_F(PanelAnimationTest, AClickHitsAPanelWhereItIsShownNow)
{
    struct Receiver : screens::EventReceiver {
        int clicks = 0;
        void mouseDown(const events::AppEvent&) override { ++clicks; }
    } receiver;
    screens::WindowState state;
    state.level = 101;
    state.styleMask = screens::kStyleNonactivatingPanel;
    state.frame = {0, 0, 100, 100};
    screens::Panel panel(QStringLiteral("p"), state);
    panel.setEventReceiver(&receiver);
    panel.orderFrontRegardless();
    AnimationContext::runAnimationGroup([&](AnimationContext& group) {
        group.duration = 1;
        panel.animator().setFrame({1000, 0, 100, 100});
    });
    env.advance(0.5); // shown at x 500…600
    // Clicks measure y down from the top of the primary display while frames measure it up from
    // the bottom, so top - 50 is the middle of a panel 100 high at y 0.
    const double top = screens::primaryMaxY();
    sim.events().click({550, top - 50});
    // This is where the panel will be at the end, x 1000 to 1100. It must miss now and hit after
    // the second half second, when the same point is clicked again.
    sim.events().click({1050, top - 50});
    env.settle();
    EXPECT_EQ(receiver.clicks, 1);
    env.advance(0.5);
    sim.events().click({1050, top - 50});
    env.settle();
    EXPECT_EQ(receiver.clicks, 2);
    panel.setEventReceiver(nullptr);
}

} // namespace
} // namespace velmor::test
