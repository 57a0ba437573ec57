/*
 * Moves one number to a target by the closed-form solution of a damped spring instead of adding up
 * frame steps, so a late frame changes only when the curve is sampled. setTarget() fixes a start
 * state and time, and frame() evaluates from there until the motion settles. The existence of the
 * display link is what marks a motion as running.
 */
#include "tutorial/SpringAnimator.h"

#include <cmath>
#include <numbers>

namespace velmor {

namespace {

// Closer than this (and this slow) the motion is invisible: it ends on the target.
constexpr double kSettledDistance = 0.0005;
constexpr double kSettledVelocity = 0.005;
constexpr double kFramesPerSecond = 60;

} // namespace

SpringAnimator::SpringAnimator(Parameters parameters, double initial, std::function<void()> onFrame)
    : parameters(parameters), onFrame(std::move(onFrame)), goal(initial), start{initial, 0}, shown{initial, 0}
{
}

SpringAnimator::~SpringAnimator() = default;

SpringAnimator::State SpringAnimator::evaluate(State from, double target, Parameters p, double elapsed)
{
    // The undamped angular frequency: a response of 0.18 s gives about 34.9 rad/s. The 1 ms floor
    // avoids dividing by zero.
    const double omega = 2 * std::numbers::pi / std::max(p.response, 1e-3);
    const double zeta = std::max(p.dampingFraction, 0.0);
    const double a = from.value - target;
    const double t = std::max(elapsed, 0.0);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        // Chosen so that the velocity at t = 0 equals from.velocity.
        const double b = (from.velocity + zeta * omega * a) / omegaD;
        const double decay = std::exp(-zeta * omega * t);
        const double c = std::cos(omegaD * t), s = std::sin(omegaD * t);
        const double offset = decay * (a * c + b * s);
        const double velocity = decay * ((b * omegaD - zeta * omega * a) * c - (a * omegaD + zeta * omega * b) * s);
        return {target + offset, velocity};
    }
    const double b = from.velocity + omega * a;
    const double decay = std::exp(-omega * t);
    return {target + (a + b * t) * decay, (b - omega * (a + b * t)) * decay};
}

SpringAnimator::State SpringAnimator::stateNow() const
{
    if (!link) return shown;
    return evaluate(start, goal, parameters, dispatch::uptime() - startTime);
}

void SpringAnimator::setTarget(double target)
{
    if (target == goal) return;
    // Must come before startTime and goal change, since stateNow() evaluates the running motion
    // with both.
    start = stateNow();
    shown = start;
    startTime = dispatch::uptime();
    goal = target;
    if (!link) link = std::make_unique<dispatch::DisplayLink>(kFramesPerSecond, [this](dispatch::Seconds) { frame(); });
}

void SpringAnimator::jumpTo(double value)
{
    link.reset();
    goal = value;
    start = shown = State{value, 0};
    if (onFrame) onFrame();
}

void SpringAnimator::frame()
{
    shown = stateNow();
    // Both tests are needed: an underdamped spring crosses its target at speed, where distance
    // alone would end it early.
    if (std::abs(shown.value - goal) < kSettledDistance && std::abs(shown.velocity) < kSettledVelocity) {
        shown = State{goal, 0};
        start = shown;
        // A link may be destroyed from inside its own handler.
        link.reset();
        if (onFrame) onFrame();
        return;
    }
    if (onFrame) onFrame();
}

} // namespace velmor
