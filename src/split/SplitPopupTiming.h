#pragma once
#include "platform/screens/TimingCurve.h"

namespace velmor {

// The curves of the split popups and the preview: fades in and out, and the preview's moves and the
// classic highlight.
struct SplitPopupTiming {
    static constexpr screens::TimingCurve kFadeCurve{0.32, 0.72, 0.0, 1.0};
    static constexpr screens::TimingCurve kMoveCurve{0.22, 1.0, 0.47, 1.0};
    static constexpr double kMoveDuration = 0.25;
};

} // namespace velmor
