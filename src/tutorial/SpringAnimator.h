#pragma once
// One animated number driven by a damped spring on the dispatch clock (a display link at 60 Hz):
// the key caps and app cards of the tutorial spring between their unlit (0) and lit (1) looks with
// it. A new target restarts the spring from the value and velocity shown at that moment, so a quick
// press and release reverses smoothly; once settled the value is exactly the last target and the
// display link is gone. Owned by its view; main thread.

#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace velmor {

class SpringAnimator {
public:
    // Response: the period of the undamped oscillation, in seconds. Damping fraction: 1 stops
    // without overshoot, less overshoots (the views use 0.7 and 0.78). Values at or above 1 move as
    // a critically damped spring.
    struct Parameters {
        double response = 0.5;
        double dampingFraction = 0.825;
    };
    struct State {
        double value = 0;
        double velocity = 0;
        bool operator==(const State&) const = default;
    };

    // `onFrame` runs after each change of the value (each frame, and the settling one).
    SpringAnimator(Parameters parameters, double initial, std::function<void()> onFrame);
    ~SpringAnimator();
    SpringAnimator(const SpringAnimator&) = delete;
    SpringAnimator& operator=(const SpringAnimator&) = delete;

    double value() const { return shown.value; }
    double target() const { return goal; }
    bool isAnimating() const { return link != nullptr; }
    // Springs to `target` from what shows now; the same target again changes nothing.
    void setTarget(double target);
    // Shows `value` at once, without motion.
    void jumpTo(double value);

    // Where a spring released at `from` stands after `elapsed` seconds toward `target`.
    static State evaluate(State from, double target, Parameters parameters, double elapsed);

private:
    void frame();
    State stateNow() const;

    Parameters parameters;
    std::function<void()> onFrame;
    double goal = 0;
    State start;             // the state the current motion began from
    dispatch::Seconds startTime = 0;
    State shown;             // the state drawn at the last frame
    std::unique_ptr<dispatch::DisplayLink> link;
};

} // namespace velmor
