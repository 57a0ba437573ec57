#include "platform/screens/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace velmor::screens {

double TimingCurve::coordinate(double s, double c1, double c2)
{
    const double u = 1 - s;
    return 3 * u * u * s * c1 + 3 * u * s * s * c2 + s * s * s;
}

double TimingCurve::slope(double s, double c1, double c2)
{
    const double u = 1 - s;
    return 3 * u * u * c1 + 6 * u * s * (c2 - c1) + 3 * s * s * (1 - c2);
}

double TimingCurve::progress(double t) const
{
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // A curve whose control points lie on the diagonal is the identity.
    if (x1 == y1 && x2 == y2) return t;
    // x(s) is monotonic for control x values in 0…1: Newton's steps, then bisection if they stall.
    double s = t;
    for (int i = 0; i < 12; ++i) {
        const double error = coordinate(s, x1, x2) - t;
        if (std::abs(error) < 1e-12) return coordinate(s, y1, y2);
        const double slope = TimingCurve::slope(s, x1, x2);
        if (std::abs(slope) < 1e-6) break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 64; ++i) {
        const double x = coordinate(s, x1, x2);
        if (std::abs(x - t) < 1e-12) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return coordinate(s, y1, y2);
}

} // namespace velmor::screens
