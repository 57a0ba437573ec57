/*
 * Evaluates a damped spring in closed form from the elapsed time, so no state is kept between
 * frames and times can be asked for in any order.
 */
#include "main-window/SpringCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor {

namespace {
// The floor on the response keeps a zero from dividing.
double naturalFrequency(double response) { return 2 * std::numbers::pi / std::max(response, 1e-3); }
} // namespace

double SpringCurve::value(double t) const
{
    if (t <= 0) return 0;
    const double w0 = naturalFrequency(response);
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    // Critical damping needs its own formula: wd would be 0 below and the sine term would divide
    // by it.
    if (zeta >= 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
}

double SpringCurve::settlingDuration() const
{
    // The damping floor of 0.05 keeps the duration finite for an undamped spring. The defaults
    // give a decay of about 9.42 and, with ln 1000 ≈ 6.91, a duration of about 0.73 s.
    const double decay = naturalFrequency(response) * std::clamp(dampingFraction, 0.05, 1.0);
    return std::log(1000.0) / decay;
}

double SpringCurve::autoreversed(double t) const
{
    if (t <= 0) return 0;
    const double leg = settlingDuration();
    const double legs = std::floor(t / leg);
    const double within = t - legs * leg;
    const double v = value(within);
    // With the defaults, t = 1 falls 0.27 s into leg 1, an odd one, so the result is 1 minus the
    // spring's value there.
    return std::fmod(legs, 2.0) == 0 ? v : 1 - v;
}

} // namespace velmor
