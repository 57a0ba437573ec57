#pragma once
#include "platform/Geometry.h"
#include "platform/screens/TimingCurve.h"

namespace velmor::screens {

// One running change of a window property (its alpha or its frame) on the dispatch clock: from the
// value shown when it started to the value set, over a duration, along a timing curve. The window
// model keeps it with the window and answers the value for any moment, so a read in the middle of
// a fade sees the alpha shown then.
template <class T>
struct PropertyAnimation {
    T from{};
    T to{};
    double startTime = 0; // uptime
    double duration = 0;
    TimingCurve curve;

    bool isFinished(double now) const { return !(now < startTime + duration); }
    double progress(double now) const
    {
        if (isFinished(now)) return 1;
        return curve.progress((now - startTime) / duration);
    }
    T valueAt(double now) const { return interpolate(from, to, progress(now)); }

    bool operator==(const PropertyAnimation&) const = default;

private:
    static double interpolate(double a, double b, double p) { return p >= 1 ? b : a + (b - a) * p; }
    static platform::ScreenRect interpolate(const platform::ScreenRect& a, const platform::ScreenRect& b, double p)
    {
        if (p >= 1) return b;
        return {interpolate(a.x, b.x, p), interpolate(a.y, b.y, p), interpolate(a.width, b.width, p),
                interpolate(a.height, b.height, p)};
    }
};

using AlphaAnimation = PropertyAnimation<double>;
using FrameAnimation = PropertyAnimation<platform::ScreenRect>;

} // namespace velmor::screens
