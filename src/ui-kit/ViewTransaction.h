#pragma once
// The animation of a change to hosted view values: a change made inside withAnimation reaches the
// views with that animation, so they move from what they show to the new value along its curve
// over its duration; a change made outside any transaction shows at once. Scoped like the window
// animation groups, innermost first. Main thread.

#include "platform/screens/TimingCurve.h"

#include <functional>
#include <optional>

namespace velmor {

struct ViewAnimation {
    screens::TimingCurve curve;
    double duration = 0;
    bool operator==(const ViewAnimation&) const = default;
};

class ViewTransaction {
public:
    ViewTransaction() = delete;

    static void withAnimation(const ViewAnimation& animation, const std::function<void()>& changes);
    // The animation of the innermost transaction running now; none outside any.
    static std::optional<ViewAnimation> currentAnimation();
};

} // namespace velmor
