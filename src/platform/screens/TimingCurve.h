#pragma once

namespace velmor::screens {

// An animation's timing function: the cubic Bézier curve from (0, 0) to (1, 1) through the control
// points (x1, y1) and (x2, y2), mapping the elapsed share of the duration to the share of the change.
struct TimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    static constexpr TimingCurve linear() { return {0, 0, 1, 1}; }

    // The share of the change at an elapsed share t (clamped to 0…1); exact at both ends.
    double progress(double t) const;

    // One coordinate of the curve at parameter s (0…1), with end points 0 and 1 and the control
    // values c1 and c2, and its derivative in s.
    static double coordinate(double s, double c1, double c2);
    static double slope(double s, double c1, double c2);

    bool operator==(const TimingCurve&) const = default;
};

} // namespace velmor::screens
