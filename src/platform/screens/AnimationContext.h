#pragma once
#include "platform/screens/TimingCurve.h"

#include <functional>
#include <optional>

namespace velmor::screens {

// A group of animated changes to our windows, run on the dispatch clock so that tests can move
// through a fade or a resize in virtual time. Changes made through a window's animator while a
// group with a duration above 0 is being built animate from the value shown now to the value set,
// with the group's duration and timing curve; with no such group they are set at once.
//
// The group's completion runs on main once its duration has passed (on the next main turn for a
// group of duration 0), also when a later change took over one of its properties or its window is
// gone. Main thread.
//
// A group counts from the moment it is built, or from `beginTime` (uptime) when that is set: a
// group built late for a moment already past (its delayed start waited behind other work on main)
// shows at once the values of its curve as if it had begun on time, and ends on time.
class AnimationContext {
public:
    double duration = 0;
    TimingCurve timingFunction = TimingCurve::linear();
    std::optional<double> beginTime;

    // When the group's changes count from.
    double begins() const;

    // Builds a group: `changes` sets the duration and curve on the context it is given, then makes
    // its changes through animators.
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                  std::function<void()> completion = {});
    // The group being built now (the innermost one); outside any group a context of duration 0.
    static const AnimationContext& current();
};

} // namespace velmor::screens
